// LabReport: a lab run as one self-contained HTML page (no scripts or files
// from outside): the settings, the table, an SVG chart per metric of each
// contender's distribution per family, and per metric the worst pairs, each
// drawn small with its contacts and the referee's axis, and its case line.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabReferee.hpp>
#include <boxbed/lab/LabRun.hpp>
#include <boxbed/lab/LabStats.hpp>

namespace boxbed {

std::string LabReportHtml(const LabSettings& settings, const std::vector<LabSummary>& summaries);

// Writes the page as the file `path`, whole or not at all; "" or the reason.
std::string WriteLabReport(const std::string& path, const LabSettings& settings,
                           const std::vector<LabSummary>& summaries);

// A corner of a distribution's cumulative curve: the fraction of the values
// at or below `value`.
struct LabCurvePoint {
    double value;
    double fraction;
};

// The cumulative curve the charts draw, read from the bins alone: it rises
// linearly (on the log axis) across each bin from its lower edge to its upper
// edge — to the largest value, in the bin that holds it — and stays flat over
// empty bins. The first corner sits at the lower edge of the first bin above
// kLabBinLow, at the fraction of the values at or below kLabBinLow; when every
// value is there, the curve is the one corner (max, 1). Empty when n is 0.
std::vector<LabCurvePoint> LabCumulativeCurve(const LabDistribution& d);

// A contender's colour as the page writes it: "#rrggbb".
std::string LabColourHex(const LabColour& colour);

// One pair drawn small as an <svg> element: box A blue, box B orange, their
// exact overlap, the contender's contacts with their normals and reference
// face (when `contacts` is given), and the referee's axis from A towards B
// (when the verdict is judged). Zoomed on the smaller box when the other
// dwarfs it; a pair that cannot be drawn (not finite) says so instead.
std::string LabPairSvg(const std::array<Body, 2>& pair, const LabContacts* contacts, const RefereeVerdict& verdict);

}  // namespace boxbed
