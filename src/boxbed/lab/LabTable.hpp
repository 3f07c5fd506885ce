// LabTable: the summaries as a table of plain text, one row per family and
// contender, a column per metric of the lab's one list; and the numbers for
// people, formatted in one place for the table, the report and the panel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boxbed/lab/LabSummary.hpp>

namespace boxbed {

std::string LabTable(const std::vector<LabSummary>& summaries);

// A number for people, formatted here alone for the table, the report and
// the panel: three significant digits, exponents without padding ("0.0123",
// "1.5e-7"); "inf" or "nan" when not finite.
std::string LabShown(double v);
// A metric's cell: the count, the p99, the percentage or the time; "-" where
// there is nothing to show (no values, or the metric does not apply to the
// contender).
std::string LabMetricCell(const LabSummary& s, const LabMetricInfo& metric);

}  // namespace boxbed
