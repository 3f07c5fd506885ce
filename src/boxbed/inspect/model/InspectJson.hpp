// InspectJson: one pair's report as one JSON object on one line, the form the
// batch mode writes. Numbers are the shortest decimals that read back as the
// same single (or double); values that are not finite are the strings "nan",
// "inf" and "-inf".
#pragma once

#include <cstdint>
#include <string>

#include <boxbed/inspect/model/InspectCases.hpp>
#include <boxbed/inspect/model/PairReport.hpp>

namespace boxbed {

std::string JsonNumber(float v);
std::string JsonNumber(double v);

// {"line": .., "a": .., "b": .., "count": .., "axis": .., "faces": ..,
//  "contacts": [..], "exact": .., "peer": .., "recorded": ..}
// "exact" and "peer" are null when their library is missing, and
// {"skipped": "REASON"} when the program declined the pair.
std::string ReportJson(std::int64_t line, const PairReport& report, CaseVerdict recorded);

}  // namespace boxbed
