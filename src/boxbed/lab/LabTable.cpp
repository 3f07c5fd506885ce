/*
 * Formats lab summaries as an aligned plain-text table. LabShown turns one number into three
 * significant digits with a short exponent. LabMetricCell chooses, by the metric's kind, what to
 * show (a count, a p99, a percentage or a median time) and formats it through LabShown. LabTable
 * builds a header row plus one row per summary, measures each column's widest cell and pads every
 * cell to it.
 */
#include <boxbed/lab/LabTable.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/lab/LabStats.hpp>

namespace boxbed {

// Non-finite values and zero are caught before snprintf, so they always read "nan", "inf", "-inf"
// or "0" whatever %g would print.
std::string LabShown(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (v == 0) return "0";
    char buf[64];
    // %.3g keeps three significant digits: 0.012345 becomes "0.0123", and 0.000015 becomes
    // "1.5e-05", which the steps below shorten.
    std::snprintf(buf, sizeof buf, "%.3g", v);
    std::string s = buf;
    // Exponents without padding: "1.5e-05" reads as "1.5e-5".
    const auto e = s.find('e');
    if (e == std::string::npos) return s;
    // Trace of "1.5e-05": mantissa "1.5", exponent "-05", then sign "-" and exponent "05", then
    // "5", giving "1.5e-5". "1e+10" gives "1e10", since a plus sign is dropped.
    std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        if (exponent[0] == '-') sign = "-";
        exponent.erase(0, 1);
    }
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    return mantissa + "e" + sign + exponent;
}

std::string LabMetricCell(const LabSummary& s, const LabMetricInfo& metric) {
    // The applicability check comes first, so a metric the contender's record cannot be judged on
    // shows "-" even when its numbers are zero.
    if (!LabMetricApplies(s.contender, metric)) return "-";
    switch (metric.kind) {
        case LabMetricInfo::Count: return std::to_string(LabMetricCount(s, metric));
        case LabMetricInfo::Distribution: {
            // Relies on LabMetricDistribution giving the summary's distribution for a Distribution
            // metric. The p99 is shown only once at least one value has been binned.
            const LabDistribution& d = *LabMetricDistribution(s, metric);
            return d.n > 0 ? LabShown(LabDistributionQuantile(d, 0.99)) : "-";
        }
        case LabMetricInfo::Share: {
            const auto [part, whole] = LabMetricShare(s, metric);
            // Part 3 of a whole of 200 gives 1.5, shown as "1.5%". A whole of zero shows "-"
            // rather than dividing by zero.
            return whole > 0 ? LabShown(100.0 * double(part) / double(whole)) + "%" : "-";
        }
        // Only the median is shown; the fastest and slowest rounds (nsLow, nsHigh) are not.
        case LabMetricInfo::Time: return s.timedPairs > 0 ? LabShown(s.nsPerPair) : "-";
    }
    return "-";
}

std::string LabTable(const std::vector<LabSummary>& summaries) {
    std::vector<std::string> head = {"family", "contender", "rules", "pairs", "overlapping"};
    for (const LabMetricInfo& m : kLabMetrics) head.push_back(m.column);
    std::vector<std::vector<std::string>> rows{head};
    for (const LabSummary& s : summaries) {
        // Names pass through SafeText, and empty options show as "-", so the rules column is never
        // blank.
        std::vector<std::string> row = {SafeText(s.family), SafeText(s.contender.name),
                                        s.contender.options.empty() ? "-" : SafeText(s.contender.options),
                                        std::to_string(s.pairs), std::to_string(s.overlapping)};
        for (const LabMetricInfo& m : kLabMetrics) row.push_back(LabMetricCell(s, m));
        rows.push_back(std::move(row));
    }
    // Every row has head.size() cells: five fixed columns plus one per metric, so width indexes
    // every row safely.
    std::vector<std::size_t> width(head.size(), 0);
    for (const auto& r : rows)
        for (std::size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
    std::string out;
    for (const auto& r : rows) {
        std::string line;
        for (std::size_t c = 0; c < r.size(); ++c) {
            // Names to the left, numbers to the right.
            const std::string pad(width[c] - r[c].size(), ' ');
            // Columns 0 to 2 (family, contender, rules) are left-aligned; pairs, overlapping and
            // the metrics are right-aligned.
            line += c < 3 ? r[c] + pad : pad + r[c];
            if (c + 1 < r.size()) line += "  ";
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace boxbed
