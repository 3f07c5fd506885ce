// LabReport: a lab run as one self-contained HTML page (no scripts or files
// from outside): the settings, the table, an SVG chart per metric of each
// generator's distribution per family, and per metric the worst pairs, each
// drawn small with its contacts and the referee's axis, and its case line.
#pragma once

#include <string>
#include <vector>

#include <boxbed/lab/LabRun.hpp>

namespace boxbed {

std::string LabReportHtml(const LabSettings& settings, const std::vector<LabSummary>& summaries);

// Writes the page as the file `path`, whole or not at all; "" or the reason.
std::string WriteLabReport(const std::string& path, const LabSettings& settings,
                           const std::vector<LabSummary>& summaries);

}  // namespace boxbed
