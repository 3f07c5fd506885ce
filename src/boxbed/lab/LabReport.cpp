/*
 * Builds the lab's HTML report from the run's summaries, one per family and contender. MakeLayout
 * indexes them by family and contender in the order each first appears, and every section reads
 * through that Layout. The page runs headline, settings, results table, then one section per count
 * or distribution metric (bar or cumulative-curve charts plus cards of its worst pairs), then
 * provenance. Worst-pair pictures are rebuilt from each pair's case line, the contacts the run
 * kept and a fresh referee verdict, and are cached in one map shared by all metric sections.
 * WriteLabReport builds the page and hands it to WriteFileAtomically.
 */
#include <boxbed/lab/LabReport.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabSummary.hpp>
#include <boxbed/lab/LabTable.hpp>
#include <boxbed/physics/BoxCorners.hpp>
#include <boxbed/platform/AtomicFile.hpp>
#include <boxbed/view/Axis.hpp>
#include <boxbed/view/SceneSvg.hpp>

namespace boxbed {

namespace {

// ---------------------------------------------------------------- text

// Everything that comes from the run (a case file's path, a family's name, a
// case line) goes through here, in text and in attributes alike: made safe
// (control bytes and bytes that are not UTF-8 as \xHH), then escaped.
std::string Escape(std::string_view raw) { return SvgEscape(raw); }

// A number for people, as the table and the panel show it.
std::string Show(double v) { return LabShown(v); }

// A name cut to its last `keep` bytes behind "…" (a case file's path in a
// chart's title, which cannot wrap), never inside a UTF-8 sequence.
std::string Shortened(const std::string& text, std::size_t keep) {
    // A text that already fits is returned whole, with no ellipsis.
    if (text.size() <= keep) return text;
    // Start at the last `keep` bytes, then step forward over UTF-8 continuation bytes (10xxxxxx)
    // so the cut lands on a lead byte; a cut inside a three-byte character skips one or two bytes
    // and keeps fewer than `keep`.
    std::size_t from = text.size() - keep;
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    // The ellipsis is three bytes itself, so the result can run to keep + 3 bytes.
    return "…" + text.substr(from);
}

// Part of whole as a percentage; a zero or negative whole shows a dash instead of dividing by it.
std::string ShowPercent(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return "–";
    return Show(100.0 * double(part) / double(whole)) + "%";
}

// SVG coordinates: pixels to a tenth.
std::string Px(double v) { return SvgNumber(v); }

// ---------------------------------------------------------------- what the page shows

// The metrics the page has sections for: those with worst pairs.
bool HasSection(const LabMetricInfo& m) {
    // Only counts and distributions get a metric section, a nav link and a linked column header;
    // shares and times appear in the results table alone.
    return m.kind == LabMetricInfo::Count || m.kind == LabMetricInfo::Distribution;
}

// A name LabFamilyFromName knows gets its family's description; any other name is taken to be a
// case file's.
std::string FamilyDescription(const std::string& family) {
    if (const auto f = LabFamilyFromName(family)) return LabFamilyDescription(*f);
    return "the pairs of a case file";
}

// The families and contenders of the summaries, each in the order it first
// appears, the record of each contender, and the summary of each pair of them.
struct Layout {
    // Each in first-seen order; these orders set the rows, bars, panels and cards everywhere on
    // the page.
    std::vector<std::string> families;
    std::vector<std::string> contenders;
    // Filled from the first summary seen for each contender.
    std::map<std::string, LabContenderRecord> records;  // contender -> its record as the summaries give it
    // Points into the summaries vector MakeLayout was given, so a Layout must not outlive that
    // vector or see it resized.
    std::map<std::pair<std::string, std::string>, const LabSummary*> cell;

    // Null when that contender has no summary for the family; every caller skips such a cell.
    const LabSummary* At(const std::string& family, const std::string& contender) const {
        const auto it = cell.find({family, contender});
        return it == cell.end() ? nullptr : it->second;
    }
    // records.at throws for an unknown name, so only names taken from `contenders` may be passed.
    std::string Colour(const std::string& contender) const { return LabColourHex(records.at(contender).colour); }
};

// Linear searches keep first-appearance order; the lists are as short as the numbers of families
// and contenders.
Layout MakeLayout(const std::vector<LabSummary>& summaries) {
    Layout l;
    for (const LabSummary& s : summaries) {
        if (std::find(l.families.begin(), l.families.end(), s.family) == l.families.end())
            l.families.push_back(s.family);
        if (std::find(l.contenders.begin(), l.contenders.end(), s.contender.name) == l.contenders.end()) {
            l.contenders.push_back(s.contender.name);
            l.records[s.contender.name] = s.contender;
        }
        // emplace does not overwrite, so a repeated family and contender keeps pointing at the
        // first summary.
        l.cell.emplace(std::make_pair(s.family, s.contender.name), &s);  // the first, should one repeat
    }
    return l;
}

// ---------------------------------------------------------------- charts

constexpr int kPanelW = 372, kPanelH = 210;
// Margins inside a 372 × 210 panel: the plot spans x 44 to 360 and y 26 to 180.
constexpr int kPlotLeft = 44, kPlotRight = 12, kPlotTop = 26, kPlotBottom = 30;

// The x axis shared by one metric's panels: log10 of the values when they
// span two decades or more, else linear from 0.
struct Axis {
    bool log = false;
    double lo = 0, hi = 1;  // in log10 units when log
    bool allAtZero = false;  // nothing above kLabBinLow anywhere

    // Used for curve points only; the ticks place themselves in axis units directly.
    double Map(double v) const {  // 0..1 along the axis, clamped
        double t;
        if (log) {
            // On a log axis a value at or below zero has no logarithm and is put at the left edge.
            t = v > 0 ? (std::log10(v) - lo) / (hi - lo) : 0.0;
        } else {
            t = (v - lo) / (hi - lo);
        }
        // std::clamp passes nan through unchanged, so a nan is put at the right edge here instead
        // of reaching the path.
        if (std::isnan(t)) return 1;  // only nan at infinity here
        return std::clamp(t, 0.0, 1.0);
    }
};

// One axis per metric, built from every summary's distribution so all that metric's panels share a
// scale.
Axis MakeAxis(const std::vector<const LabDistribution*>& ds) {
    // low starts at infinity so any qualifying value lowers it; high starts at 0.
    double low = std::numeric_limits<double>::infinity(), high = 0;
    for (const LabDistribution* d : ds) {
        // Empty distributions give no curve and cannot widen the range.
        if (d->n <= 0) continue;
        const auto curve = LabCumulativeCurve(*d);
        for (const LabCurvePoint& p : curve) {
            // Values at or below kLabBinLow are left out of low so zeros do not drag a log axis
            // down through many empty decades.
            if (p.value > kLabBinLow && std::isfinite(p.value)) low = std::min(low, p.value);
            if (std::isfinite(p.value)) high = std::max(high, p.value);
        }
        // An infinite maximum still gets room up to kLabBinHigh, where Map puts it at the right
        // edge.
        if (std::isinf(d->max)) high = std::max(high, kLabBinHigh);
    }
    Axis a;
    // Written as a negation so a nan high also counts as nothing above kLabBinLow.
    if (!(high > kLabBinLow)) {
        a.allAtZero = true;
        return a;
    }
    // Possible when the only value above kLabBinLow is kLabBinHigh taken from an infinite maximum.
    if (!std::isfinite(low)) low = high;
    // A ratio of 100 or more is two decades. Example: low 0.003, high 4 gives 1333, so log, with
    // lo = floor(-2.52) = -3 and hi = ceil(0.60) = 1.
    if (high / low >= 100) {
        a.log = true;
        // The 1e-9 nudges keep a value that is a power of ten up to round-off, such as 0.01, in
        // its own decade instead of adding an empty one.
        a.lo = std::floor(std::log10(low) + 1e-9);
        a.hi = std::ceil(std::log10(high) - 1e-9);
        // Keeps the axis at least one decade wide so Map never divides by zero.
        if (a.hi <= a.lo) a.hi = a.lo + 1;
    } else {
        a.lo = 0;
        // A round top: 1, 2 or 5 times a power of ten.
        const double p = std::pow(10.0, std::floor(std::log10(high)));
        double top = p;
        for (const double m : {1.0, 2.0, 5.0, 10.0})
            if (m * p >= high * (1 - 1e-12)) {
                top = m * p;
                break;
            }
        a.hi = top;
    }
    return a;
}

// The x axis's ticks, by the view's axis rules (the inspector's plots use
// them too): round steps over the range; on a log axis whole decades only,
// labelled as powers of ten.
std::vector<AxisTick> XTicks(const Axis& a) {
    // The linear axis takes AxisTicks' steps as they come.
    if (!a.log) return AxisTicks(a.lo, a.hi, 6);
    std::vector<AxisTick> out;
    for (const AxisTick& t : AxisTicks(a.lo, a.hi, 9)) {
        // On a log axis only whole exponents survive, so ticks fall on decades.
        if (t.value != std::round(t.value)) continue;
        const int e = int(std::lround(t.value));
        // Exponent 0 shows as "1", 1 as "10", any other as "1e" and the exponent, such as "1e-3".
        out.push_back({t.value, e == 0 ? "1" : e == 1 ? "10" : "1e" + std::to_string(e)});
    }
    return out;
}

// One family's panel: each contender's cumulative curve.
std::string DistributionPanel(const Layout& l, const std::string& family, const LabMetricInfo& m, const Axis& axis) {
    // y0 is the bottom edge (fraction 0) and y1 the top (fraction 1), so shares rise upward.
    const double x0 = kPlotLeft, x1 = kPanelW - kPlotRight, y0 = kPanelH - kPlotBottom, y1 = kPlotTop;
    std::string s;
    s += "<svg class=\"panel\" width=\"" + std::to_string(kPanelW) + "\" height=\"" + std::to_string(kPanelH) +
         "\" viewBox=\"0 0 " + std::to_string(kPanelW) + " " + std::to_string(kPanelH) + "\" role=\"img\">";
    s += "<title>" + Escape(family) + ": " + m.json + "</title>";
    s += "<text class=\"ptitle\" x=\"" + Px(x0) + "\" y=\"16\">" + Escape(Shortened(family, 48)) + "</text>";

    // Counts the family's pairs over every contender, to tell a family with nothing measured from
    // one whose values are all at zero.
    std::int64_t shown = 0;
    for (const std::string& g : l.contenders)
        if (const LabSummary* c = l.At(family, g)) shown += LabMetricDistribution(*c, m)->n;
    // Either way the panel is a bare frame with a note in its middle.
    if (shown == 0 || axis.allAtZero) {
        s += "<rect class=\"frame\" x=\"" + Px(x0) + "\" y=\"" + Px(y1) + "\" width=\"" + Px(x1 - x0) +
             "\" height=\"" + Px(y0 - y1) + "\"/>";
        s += "<text class=\"note\" x=\"" + Px((x0 + x1) / 2) + "\" y=\"" + Px((y0 + y1) / 2) +
             "\" text-anchor=\"middle\">" +
             (shown == 0 ? std::string("no pairs to measure") : std::string("every value is 0 (at most 1e-12)")) +
             "</text></svg>";
        return s;
    }

    // Grid and axes.
    for (const double f : {0.0, 0.25, 0.5, 0.75, 0.9, 1.0}) {
        // Grid lines at the listed fractions, each labelled on the left.
        const double y = y0 + (y1 - y0) * f;
        s += "<line class=\"grid\" x1=\"" + Px(x0) + "\" y1=\"" + Px(y) + "\" x2=\"" + Px(x1) + "\" y2=\"" + Px(y) +
             "\"/>";
        s += "<text class=\"tick\" x=\"" + Px(x0 - 4) + "\" y=\"" + Px(y + 3.5) + "\" text-anchor=\"end\">" +
             Show(f) + "</text>";
    }
    for (const AxisTick& t : XTicks(axis)) {
        // Tick values are in axis units (log10 on a log axis), the same units Map works in.
        const double x = x0 + (x1 - x0) * (t.value - axis.lo) / (axis.hi - axis.lo);
        s += "<line class=\"grid\" x1=\"" + Px(x) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x) + "\" y2=\"" + Px(y0) +
             "\"/>";
        s += "<text class=\"tick\" x=\"" + Px(x) + "\" y=\"" + Px(y0 + 14) + "\" text-anchor=\"middle\">" + t.label +
             "</text>";
    }
    s += "<rect class=\"frame\" x=\"" + Px(x0) + "\" y=\"" + Px(y1) + "\" width=\"" + Px(x1 - x0) + "\" height=\"" +
         Px(y0 - y1) + "\"/>";
    if (axis.log)
        s += "<text class=\"tick\" x=\"" + Px(x1) + "\" y=\"" + Px(y0 + 26) + "\" text-anchor=\"end\">log scale</text>";

    // The curves, each ending in a dot at its largest value.
    for (const std::string& g : l.contenders) {
        const LabSummary* c = l.At(family, g);
        if (!c) continue;
        const LabDistribution& dist = *LabMetricDistribution(*c, m);
        const auto curve = LabCumulativeCurve(dist);
        if (curve.empty()) continue;
        const std::string colour = l.Colour(g);
        std::string d;
        // A curve point in pixels: x through the axis, y by its fraction of the pairs.
        auto at = [&](const LabCurvePoint& p) {
            return std::make_pair(x0 + (x1 - x0) * axis.Map(p.value), y0 + (y1 - y0) * p.fraction);
        };
        auto first = at(curve.front());
        // The path starts at the bottom-left corner and runs along the bottom to the first point,
        // so every curve begins at a share of 0.
        d += "M" + Px(x0) + " " + Px(y0) + "L" + Px(first.first) + " " + Px(y0);
        for (const LabCurvePoint& p : curve) {
            const auto [x, y] = at(p);
            d += "L" + Px(x) + " " + Px(y);
        }
        const auto last = at(curve.back());
        // Runs flat from the last point to the right edge; the dot marks where the data end.
        d += "L" + Px(x1) + " " + Px(last.second);
        s += "<path class=\"curve\" stroke=\"" + colour + "\" d=\"" + d + "\"><title>" + Escape(g) + ": n " +
             std::to_string(dist.n) + ", max " + Show(dist.max) + "</title></path>";
        s += "<circle cx=\"" + Px(last.first) + "\" cy=\"" + Px(last.second) + "\" r=\"2.5\" fill=\"" + colour +
             "\"/>";
    }
    s += "</svg>";
    return s;
}

// Shares as horizontal bars, a group per family and a bar per contender.
struct Share {
    // applies is false where the metric does not apply to that contender; its bar is then empty
    // and its text says so.
    std::int64_t part = 0, whole = 0;
    bool applies = true;
};

std::string ShareChart(const Layout& l, const std::string& title, const std::function<Share(const LabSummary&)>& of) {
    constexpr double kLabelW = 120, kBarH = 13, kGap = 3, kGroupGap = 10, kCountW = 170, kWidth = 1100;
    // 1100 - 120 - 170 leaves 810 pixels for the longest bar.
    const double barMax = kWidth - kLabelW - kCountW;
    // Bars are scaled to the largest share, not to 100%. Example: shares 0.02 and 0.05 give top
    // 0.05 and bars of 324 and 810 pixels.
    double top = 0;  // the largest share fills the width
    for (const std::string& f : l.families) {
        for (const std::string& g : l.contenders)
            if (const LabSummary* c = l.At(f, g)) {
                const Share sh = of(*c);
                if (sh.applies && sh.whole > 0) top = std::max(top, double(sh.part) / double(sh.whole));
            }
    }
    // Nothing to compare: one line says so instead of rows of empty bars.
    if (top == 0) return "<p class=\"note\">" + Escape(title) + ": none, for every contender and family.</p>";
    // A 24-pixel header, then per family 16 pixels per contender and a 10-pixel gap. Example: 3
    // families of 2 contenders give 24 + 3 × 42 = 150.
    const double height =
        24 + double(l.families.size()) * (double(l.contenders.size()) * (kBarH + kGap) + kGroupGap);
    std::string s = "<svg class=\"bars\" width=\"" + Px(kWidth) + "\" height=\"" + Px(height) + "\" viewBox=\"0 0 " +
                    Px(kWidth) + " " + Px(height) + "\" role=\"img\"><title>" + Escape(title) + "</title>";
    s += "<text class=\"ptitle\" x=\"0\" y=\"14\">" + Escape(title) + "</text>";
    double y = 24;
    // A contender missing from a family still takes its row, so rows line up with the height
    // above.
    for (const std::string& f : l.families) {
        const double groupTop = y;
        s += "<text class=\"label\" x=\"0\" y=\"" + Px(groupTop + kBarH - 2) + "\">" + Escape(f) + "</text>";
        for (const std::string& g : l.contenders) {
            const LabSummary* c = l.At(f, g);
            if (c) {
                const Share sh = of(*c);
                const double frac = sh.applies && sh.whole > 0 ? double(sh.part) / double(sh.whole) : 0;
                double w = top > 0 ? barMax * frac / top : 0;
                // Without the floor a share far below the top would be too thin to see.
                if (sh.part > 0) w = std::max(w, 1.5);  // a rare miss is still seen
                s += "<rect x=\"" + Px(kLabelW) + "\" y=\"" + Px(y) + "\" width=\"" + Px(w) + "\" height=\"" +
                     Px(kBarH) + "\" fill=\"" + l.Colour(g) + "\"><title>" + Escape(g) + "</title></rect>";
                // Counts are written out with their percentage; a share that does not apply says
                // so instead.
                const std::string text = !sh.applies ? Escape(g) + ": does not apply"
                                                     : Escape(g) + ": " + std::to_string(sh.part) + " of " +
                                                           std::to_string(sh.whole) + " (" +
                                                           ShowPercent(sh.part, sh.whole) + ")";
                s += "<text class=\"count\" x=\"" + Px(kLabelW + w + 5) + "\" y=\"" + Px(y + kBarH - 2.5) + "\">" +
                     text + "</text>";
            }
            y += kBarH + kGap;
        }
        y += kGroupGap;
    }
    s += "<line class=\"axisline\" x1=\"" + Px(kLabelW) + "\" y1=\"20\" x2=\"" + Px(kLabelW) + "\" y2=\"" +
         Px(height - 4) + "\"/></svg>";
    return s;
}

// Each contender's name in its colour, its options in small type and its description as the
// tooltip.
std::string Legend(const Layout& l) {
    std::string s = "<div class=\"legend\">";
    for (const std::string& g : l.contenders) {
        const LabContenderRecord& r = l.records.at(g);
        s += "<span title=\"" + Escape(r.description) + "\"><i style=\"background:" + l.Colour(g) + "\"></i>" +
             Escape(g) + (r.options.empty() ? std::string() : " <small>" + Escape(r.options) + "</small>") + "</span>";
    }
    return s + "</div>";
}

// ---------------------------------------------------------------- a pair drawn

constexpr double kPairPx = 168, kPairMargin = 8;

// ---------------------------------------------------------------- worst pairs

struct WorstEntry {
    // Both pointers are into the summaries, and are valid only while those live.
    const LabWorst* worst;
    const LabSummary* summary;
    std::string metric;
};

// drawn caches each picture by contender and case line (joined by a newline), so a pair that is
// worst on several metrics is drawn once per contender.
std::string WorstCard(const WorstEntry& e, std::map<std::string, std::string>& drawn) {
    std::string s = "<figure class=\"card\">";
    const std::string& contender = e.summary->contender.name;
    const std::string key = contender + "\n" + e.worst->caseLine;
    auto it = drawn.find(key);
    if (it == drawn.end()) {
        std::string picture;
        std::string error;
        if (const auto line = ParseCaseLine(e.worst->caseLine, &error)) {
            const std::array<Body, 2> pair{line->a, line->b};
            // What the contender answered, as the run kept it: nothing is run
            // again, so that any contender's pairs can be drawn anywhere.
            const LabRefereeKind referee = e.summary->referee == "geos" ? LabRefereeKind::Geos : LabRefereeKind::Boxes;
            // Where this build lacks that referee, a default verdict (judged false, no polygon)
            // leaves out the exact overlap and the referee's axis.
            const RefereeVerdict verdict = RefereeAvailable(referee) ? JudgePair(pair, referee) : RefereeVerdict{};
            const LabContacts& contacts = e.worst->contacts;
            picture = LabPairSvg(pair, &contacts, verdict);
            // An invalid answer is reported before a declined one; at most one note is added.
            if (!contacts.invalid.empty())
                picture += "<div class=\"note\">invalid: " + Escape(SafeText(contacts.invalid)) + "</div>";
            else if (!contacts.skipped.empty())
                picture += "<div class=\"note\">declined: " + Escape(SafeText(contacts.skipped)) + "</div>";
        } else {
            // A case line that cannot be read is cached too, so its error shows on every card for
            // it.
            picture = "<div class=\"note\">cannot read the case line: " + Escape(error) + "</div>";
        }
        it = drawn.emplace(key, picture).first;
    }
    s += it->second;
    const LabMetricInfo* metric = LabMetricNamed(e.metric);
    // The pair's own value, named by its metric (not the column's quantile).
    s += "<figcaption><b>" + Escape(metric ? metric->title : e.metric) + " " + Show(e.worst->value) + "</b> · " +
         Escape(SafeText(e.summary->family)) + " · ";
    // A non-negative index names the generated pair; otherwise the case file's line number is
    // shown.
    s += e.worst->index >= 0 ? "pair " + std::to_string(e.worst->index) : "line " + std::to_string(e.worst->line);
    s += "<code title=\"the case line\">" + Escape(e.worst->caseLine) + "</code>";
    // The command that opens it in the inspector with its contender drawn.
    s += "<code class=\"open\" title=\"open it in the inspector\">boxbed-inspect --contender " +
         Escape(SafeText(e.summary->contender.specifier)) + " --case &#39;" + Escape(e.worst->caseLine) +
         "&#39;</code></figcaption></figure>";
    return s;
}

// One group of cards per contender, drawn from every family's worst pairs on this metric.
std::string WorstSection(const Layout& l, const std::string& metric, std::map<std::string, std::string>& drawn) {
    std::string s;
    bool any = false;
    for (const std::string& g : l.contenders) {
        std::vector<WorstEntry> entries;
        for (const std::string& f : l.families) {
            const LabSummary* c = l.At(f, g);
            if (!c) continue;
            // A summary that kept no worst pairs for this metric adds nothing.
            const auto it = c->worst.find(metric);
            if (it == c->worst.end()) continue;
            for (const LabWorst& w : it->second) entries.push_back({&w, c, metric});
        }
        if (entries.empty()) continue;
        any = true;
        // Worst first across the families; nan counts as worst of all.
        std::stable_sort(entries.begin(), entries.end(), [](const WorstEntry& a, const WorstEntry& b) {
            const double x = a.worst->value, y = b.worst->value;
            if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && !std::isnan(y);
            return x > y;
        });
        // The cap applies across all families of the contender, not to each family.
        if (entries.size() > kLabWorstKept) entries.resize(kLabWorstKept);
        s += "<h4><i style=\"background:" + l.Colour(g) + "\"></i>" + Escape(g) + "</h4><div class=\"cards\">";
        for (const WorstEntry& e : entries) s += WorstCard(e, drawn);
        s += "</div>";
    }
    // Shown when no contender kept any worst pair for the metric.
    if (!any) return "<p class=\"note\">No worst pairs were kept for this metric.</p>";
    // The marks in the scene's own colours, on its background.
    const auto swatch = [](const char* shape, Rgba c, const char* what) {
        return std::string("<span><i class=\"") + shape + "\" style=\"background:" + SvgColour(c) +
               ";outline:3px solid " + SvgColour(Palette::Background) + "\"></i>" + what + "</span>";
    };
    // The key goes above all the contenders' cards.
    return "<p class=\"key\">" + swatch("box", Palette::BoxFill[0], "A") + swatch("box", Palette::BoxFill[1], "B") +
           swatch("box", Blend(Palette::ExactFill, Palette::BoxOverlap), "exact overlap") +
           swatch("dot", Palette::Contact, "contacts") + swatch("line", Palette::Normal, "their normals") +
           swatch("line", Palette::Reference, "reference face") +
           swatch("line", Palette::Referee, "referee's axis, A towards B") +
           " · the value, the family, the pair, and its case line (one click selects it)</p>" + s;
}

// ---------------------------------------------------------------- the page's parts

const char* kStyle = R"(
body{font:14px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;color:#1d232b;background:#fbfbfa;margin:0}
main{max-width:1160px;margin:0 auto;padding:18px 20px 60px}
h1{font-size:24px;margin:6px 0 2px}h2{font-size:19px;margin:34px 0 6px;border-bottom:2px solid #d8dde3;padding-bottom:3px}
h3{font-size:15px;margin:18px 0 6px}h4{font-size:14px;margin:14px 0 6px;display:flex;align-items:center;gap:6px}
p{margin:4px 0 8px;max-width:900px}.sub{color:#5b6571;margin:0 0 8px}
nav a{margin-right:12px}a{color:#1f5fa8}
dl.settings{display:grid;grid-template-columns:max-content 1fr;gap:3px 16px;margin:6px 0}
dl.settings dt{color:#5b6571}dl.settings dd{margin:0;overflow-wrap:anywhere}
table{border-collapse:collapse;font-size:12px;font-variant-numeric:tabular-nums;background:#fff}
th,td{border:1px solid #dfe3e8;padding:3px 5px;vertical-align:top}
table.results th{text-align:center;vertical-align:bottom}table.results td:first-child{min-width:7.5em;max-width:150px;overflow-wrap:anywhere}table.results td:nth-child(2){white-space:nowrap}
th{background:#eef1f4;text-align:left;font-weight:600}
td.n{text-align:right;white-space:nowrap}
td.d{white-space:nowrap;text-align:right;line-height:1.3}
td.d span{display:block}td.d .k{color:#8a939d;font-size:10px}
td.bad{background:#fde8e6}
ul.headline{padding-left:18px;margin:4px 0}ul.headline li{margin:3px 0}
figcaption code.open{color:#1f5fa8}
tr.first td{border-top:2px solid #b9c1ca}
.wide{overflow-x:auto}
.legend{display:flex;flex-wrap:wrap;gap:6px 18px;margin:6px 0 8px}
.legend span{display:flex;align-items:center;gap:6px}.legend small{color:#5b6571}
i{display:inline-block;width:16px;height:4px;border-radius:2px}
.grid3{display:grid;grid-template-columns:repeat(3,372px);gap:6px 10px}
svg:not(.pair) text{font:11px system-ui,"DejaVu Sans",sans-serif;fill:#39424c}
svg:not(.pair) .ptitle{font-weight:600;font-size:12px;fill:#1d232b}
svg:not(.pair) .tick{font-size:10px;fill:#6b7580}svg:not(.pair) .note{fill:#8a939d}
svg:not(.pair) .grid{stroke:#e6e9ed;stroke-width:1}svg:not(.pair) .frame{fill:none;stroke:#b9c1ca}
svg:not(.pair) .axisline{stroke:#b9c1ca}
svg:not(.pair) .curve{fill:none;stroke-width:1.8;stroke-linejoin:round}
svg:not(.pair) .count{font-size:11px}svg:not(.pair) .label{font-weight:600}
.cards{display:grid;grid-template-columns:repeat(5,1fr);gap:10px}
figure.card{margin:0;background:#fff;border:1px solid #dfe3e8;border-radius:4px;padding:6px}
figure.card svg{display:block;margin:0 auto}
figcaption{font-size:11px;color:#39424c;margin-top:4px;overflow-wrap:anywhere}
figcaption code{display:block;margin-top:3px;font:10px/1.3 ui-monospace,"DejaVu Sans Mono",monospace;
  color:#4a5560;background:#f3f5f7;padding:3px;word-break:break-all;user-select:all;cursor:text}
.note{color:#8a939d;font-size:12px}
.key span{display:inline-flex;align-items:center;gap:4px;margin-right:8px}
.key i{width:14px;height:10px;border-radius:2px}.key i.dot{width:8px;height:8px;border-radius:4px}.key i.line{height:4px}
details{margin-top:8px}pre{font-size:11px;background:#fff;border:1px solid #dfe3e8;padding:8px;overflow-x:auto}
)";

// Lists what produced the pairs, the contenders, the referee and the rules the run used.
std::string SettingsSection(const LabSettings& settings, const Layout& l, const std::vector<LabSummary>& summaries) {
    std::string s = "<section id=\"settings\"><h2>Settings</h2><dl class=\"settings\">";
    // A case path means the pairs came from a file ("-" for standard input); otherwise the
    // generated count and seed are shown.
    if (!settings.casesPath.empty()) {
        s += "<dt>pairs</dt><dd>from the case file <code>" +
             Escape(settings.casesPath == "-" ? std::string("(standard input)") : settings.casesPath) + "</code></dd>";
    } else {
        s += "<dt>pairs per family</dt><dd>" + std::to_string(settings.count) + "</dd>";
        s += "<dt>seed</dt><dd>" + std::to_string(settings.seed) + "</dd>";
    }
    // The shard is shown counting from 1: shard 0 of 4 reads "slice 1 of 4".
    if (settings.shards > 1)
        s += "<dt>shard</dt><dd>slice " + std::to_string(settings.shard + 1) + " of " +
             std::to_string(settings.shards) + " (every " + std::to_string(settings.shards) + "th pair)</dd>";
    s += "<dt>contenders</dt><dd>";
    for (std::size_t i = 0; i < l.contenders.size(); ++i) {
        const LabContenderRecord& r = l.records.at(l.contenders[i]);
        s += (i ? "<br>" : "") + std::string("<i style=\"background:") + LabColourHex(r.colour) + "\"></i> <b>" +
             Escape(SafeText(r.name)) + "</b>: " + Escape(SafeText(r.description)) +
             (r.options.empty() ? std::string() : " (" + Escape(SafeText(r.options)) + ")");
    }
    // Says "none" rather than leaving the entry blank.
    if (l.contenders.empty()) s += "none";
    s += "</dd>";
    // The referee line follows settings.geos, not the referee named in each summary.
    s += std::string("<dt>referee</dt><dd>") +
         (settings.geos ? "GEOS, general polygon overlay" : "the referee made for two boxes, in double") + "</dd>";
    s += "<dt>size</dt><dd>the smallest of the four side lengths; a pair overlaps when deeper than 1e-3 × size, and "
         "is apart when further than 1e-3 × size</dd>";
    s += "<dt>rules</dt><dd>REL,ABS,SCALE: a later face becomes the reference face when its separation is greater "
         "than REL × the best so far + ABS × a half-extent: the candidate's <code>own</code> (the core's), the "
         "<code>larger</code> or <code>smaller</code> of the two boxes', or <code>none</code></dd>";
    s += "</dl><h3>Families</h3><table><tr><th>family</th><th>pairs</th><th>what it holds</th></tr>";
    for (const std::string& f : l.families) {
        std::int64_t pairs = 0;
        // A family's pair count is the largest any of its summaries reports.
        for (const LabSummary& x : summaries)
            if (x.family == f) pairs = std::max(pairs, x.pairs);
        s += "<tr><td><b>" + Escape(f) + "</b></td><td class=\"n\">" + std::to_string(pairs) + "</td><td>" +
             Escape(FamilyDescription(f)) + "</td></tr>";
    }
    return s + "</table></section>";
}

// p50, p99 and max stacked in one cell with n below; worst shades the cell.
std::string DistributionCell(const LabDistribution& d, bool worst) {
    const std::string open = worst ? "<td class=\"d bad\">" : "<td class=\"d\">";
    // An empty distribution shows only its zero n.
    if (d.n <= 0) return open + "<span class=\"k\">n 0</span></td>";
    return open + "<span>" + Show(LabDistributionQuantile(d, 0.5)) + "</span><span>" +
           Show(LabDistributionQuantile(d, 0.99)) + "</span><span>" + Show(d.max) + "</span><span class=\"k\">n " +
           std::to_string(d.n) + "</span></td>";
}

// How a metric ranks a summary, the larger the worse: a count as its share of
// the pairs it could be counted in, a distribution by its p99, a share as
// itself, a time as the median. Nothing where it does not apply or has no
// values.
std::optional<double> Badness(const LabSummary& c, const LabMetricInfo& m) {
    // A metric that does not apply gives no value, so that contender takes no part in the
    // comparison.
    if (!LabMetricApplies(c.contender, m)) return std::nullopt;
    switch (m.kind) {
        case LabMetricInfo::Count: {
            const std::string_view j = m.json;
            // missed is a share of the overlapping pairs, every other count of all pairs. Example:
            // 3 missed of 40 overlapping gives 0.075.
            const std::int64_t whole = j == "missed" ? c.overlapping : c.pairs;
            if (whole <= 0) return std::nullopt;
            return double(LabMetricCount(c, m)) / double(whole);
        }
        case LabMetricInfo::Distribution: {
            const LabDistribution& d = *LabMetricDistribution(c, m);
            if (d.n <= 0) return std::nullopt;
            // A distribution is ranked by its p99 as read from its bins.
            return LabDistributionQuantile(d, 0.99);
        }
        case LabMetricInfo::Share: {
            const auto [part, whole] = LabMetricShare(c, m);
            if (whole <= 0) return std::nullopt;
            return double(part) / double(whole);
        }
        // A time ranks only when some rounds were timed.
        case LabMetricInfo::Time: return c.timedPairs > 0 ? std::optional<double>(c.nsPerPair) : std::nullopt;
    }
    // Reached only for a kind outside the four above.
    return std::nullopt;
}

// The contender that does worst on a metric in a family, when it does worse
// than the best one there (ties and a lone contender mark nothing).
struct Worst {
    std::string contender;
    double value = 0, best = 0;
};
// Shared by the headline and the table, so both mark the same contender.
std::optional<Worst> WorstOf(const Layout& l, const std::string& family, const LabMetricInfo& m) {
    std::optional<Worst> w;
    double best = std::numeric_limits<double>::infinity();
    // Counts the contenders that gave a value; fewer than two leaves nothing to compare.
    int judged = 0;
    for (const std::string& g : l.contenders) {
        const LabSummary* c = l.At(family, g);
        if (!c) continue;
        const std::optional<double> v = Badness(*c, m);
        if (!v) continue;
        ++judged;
        best = std::min(best, *v);
        // The strict > keeps the earlier contender when two tie for worst.
        if (!w || *v > w->value) w = Worst{g, *v, 0};
    }
    // Worst must be strictly above best. Example: 0.1 and 0.1 give nothing; 0.1 and 0.3 give worst
    // 0.3, best 0.1.
    if (!w || judged < 2 || !(w->value > best)) return std::nullopt;
    w->best = best;
    return w;
}

// For each family, which contender is worst on which metric, and by how much.
std::string HeadlineSection(const Layout& l) {
    // One line per family, listing each metric that has a worst contender there.
    std::string s = "<section id=\"headline\"><h2>Headline</h2>";
    if (l.contenders.size() < 2)
        return s + "<p class=\"note\">One contender: nothing to compare it with.</p></section>";
    s += "<p class=\"sub\">For each family, the contender that does worst on each metric, against the best one "
         "there.</p><ul class=\"headline\">";
    for (const std::string& f : l.families) {
        std::string items;
        for (const LabMetricInfo& m : kLabMetrics) {
            const std::optional<Worst> w = WorstOf(l, f, m);
            if (!w) continue;
            // Counts and shares are fractions from Badness, so they show as percentages.
            const bool share = m.kind == LabMetricInfo::Count || m.kind == LabMetricInfo::Share;
            const auto shown = [&](double v) { return share ? Show(100 * v) + "%" : Show(v); };
            // A ratio when the best is above zero and the worst finite: 0.3 against 0.1 reads "3×
            // the best"; against a best of 0 the best itself is shown.
            std::string by = w->best > 0 && std::isfinite(w->value) ? Show(w->value / w->best) + "× the best"
                                                                    : "against " + shown(w->best);
            items += std::string(items.empty() ? "" : "; ") + "<a href=\"#m-" + m.json + "\">" + Escape(m.column) +
                     "</a>: <i style=\"background:" + l.Colour(w->contender) + "\"></i><b>" +
                     Escape(SafeText(w->contender)) + "</b> " + shown(w->value) + " (" + by + ")";
        }
        s += "<li><b>" + Escape(SafeText(f)) + "</b>: " + (items.empty() ? "no contender does worse than another" : items) +
             "</li>";
    }
    return s + "</ul></section>";
}

// Only the first summary's provenance is shown.
std::string ProvenanceSection(const std::vector<LabSummary>& summaries) {
    std::string s = "<section id=\"provenance\"><h2>Provenance</h2><dl class=\"settings\">";
    if (summaries.empty() || summaries.front().provenance.empty())
        return s + "</dl><p class=\"note\">The summaries carry no provenance.</p></section>";
    for (const auto& [key, value] : summaries.front().provenance)
        s += "<dt>" + Escape(SafeText(key)) + "</dt><dd>" + Escape(SafeText(value)) + "</dd>";
    return s + "</dl></section>";
}

// The table follows the layout's family and contender order, one row per summary.
std::string TableSection(const Layout& l, const std::vector<LabSummary>& summaries) {
    std::string s = "<section id=\"table\"><h2>Results</h2><p class=\"sub\">One row per family and contender. "
                    "Each distribution shows p50, p99 and max over the n pairs it covers (quantiles read from the "
                    "bins: the upper edge of the bin that holds them); a column's name leads to its chart and worst "
                    "pairs; the worst contender of each family is marked in every column; ns per pair is the median "
                    "of the timed rounds, with the fastest and slowest.</p>";
    if (summaries.empty()) return s + "<p class=\"note\">No results.</p></section>";
    s += "<div class=\"wide\"><table class=\"results\"><tr><th>family</th><th>contender</th><th>pairs</th>"
         "<th>over&shy;lapping</th>";
    for (const LabMetricInfo& m : kLabMetrics) {
        const std::string title = Escape(m.title) + ": " + Escape(m.meaning) + " (" + Escape(m.unit) + ")";
        s += HasSection(m) ? "<th title=\"" + title + "\"><a href=\"#m-" + m.json + "\">" + Escape(m.column) + "</a></th>"
                           : "<th title=\"" + title + "\">" + Escape(m.column) + "</th>";
    }
    s += "</tr>";
    for (const std::string& f : l.families) {
        bool first = true;
        // The worst contender for each metric is found once per family, before its rows.
        std::map<std::string, std::string> worst;  // metric -> the contender marked
        for (const LabMetricInfo& m : kLabMetrics)
            if (const auto w = WorstOf(l, f, m)) worst[m.json] = w->contender;
        for (const std::string& g : l.contenders) {
            const LabSummary* c = l.At(f, g);
            if (!c) continue;
            // The first row of each family takes the heavier top border and the family's name.
            s += first ? "<tr class=\"first\">" : "<tr>";
            s += "<td>" + (first ? "<b>" + Escape(SafeText(f)) + "</b>" : std::string()) + "</td>";
            first = false;
            s += "<td><i style=\"background:" + l.Colour(g) + "\"></i> " + Escape(SafeText(g)) + "</td>";
            s += "<td class=\"n\">" + std::to_string(c->pairs) + "</td><td class=\"n\">" +
                 std::to_string(c->overlapping) + "</td>";
            for (const LabMetricInfo& m : kLabMetrics) {
                const auto it = worst.find(m.json);
                const bool bad = it != worst.end() && it->second == g;
                const std::string cls = bad ? " bad" : "";
                // A dash where the metric does not apply to the contender.
                if (!LabMetricApplies(c->contender, m)) {
                    s += "<td class=\"n\">–</td>";
                } else if (m.kind == LabMetricInfo::Distribution) {
                    s += DistributionCell(*LabMetricDistribution(*c, m), bad);
                } else if (m.kind == LabMetricInfo::Count) {
                    s += "<td class=\"n" + cls + "\">" + std::to_string(LabMetricCount(*c, m)) + "</td>";
                } else if (m.kind == LabMetricInfo::Share) {
                    const auto [part, whole] = LabMetricShare(*c, m);
                    s += "<td class=\"n" + cls + "\">" + ShowPercent(part, whole) + "</td>";
                } else {
                    // Time: the median with the fastest and slowest rounds below, or a dash with
                    // no timed pairs.
                    s += c->timedPairs > 0 ? "<td class=\"d" + cls + "\"><span>" + Show(c->nsPerPair) +
                                                 "</span><span class=\"k\">" + Show(c->nsLow) + "–" +
                                                 Show(c->nsHigh) + "</span></td>"
                                           : "<td class=\"n\">–</td>";
                }
            }
            s += "</tr>";
        }
    }
    s += "</table></div>";
    // The text table goes in a collapsible block, only when LabTable returns something.
    const std::string text = LabTable(summaries);
    if (!text.empty())
        s += "<details><summary>The table as text</summary><pre>" + Escape(text) + "</pre></details>";
    return s + "</section>";
}

// A count metric gets a share bar chart; any other gets cumulative panels on a shared axis. Both
// end with worst pairs.
std::string MetricSection(const Layout& l, const LabMetricInfo& m, std::map<std::string, std::string>& drawn) {
    std::string s = std::string("<section id=\"m-") + m.json + "\"><h2>" + Escape(m.title) + " <small>" +
                    Escape(m.json) + ", " + Escape(m.unit) + "</small></h2><p>" + Escape(m.meaning) + ".</p>" +
                    Legend(l);
    const auto applies = [&m](const LabSummary& c) { return LabMetricApplies(c.contender, m); };
    if (m.kind == LabMetricInfo::Count) {
        const bool missed = std::string_view(m.json) == "missed";
        const std::string title = std::string(m.json) + (missed ? ", of the overlapping pairs" : ", of all pairs");
        // The whole for missed is the overlapping pairs, matching Badness.
        s += ShareChart(l, title, [&](const LabSummary& c) {
            return Share{LabMetricCount(c, m), missed ? c.overlapping : c.pairs, applies(c)};
        });
    } else {
        // Every summary of every family is fed to MakeAxis, so this metric's panels are comparable
        // side by side.
        std::vector<const LabDistribution*> all;
        for (const auto& [key, c] : l.cell) all.push_back(LabMetricDistribution(*c, m));
        const Axis axis = MakeAxis(all);
        s += "<h3>Cumulative share of the pairs, per family</h3><div class=\"grid3\">";
        for (const std::string& f : l.families) s += DistributionPanel(l, f, m, axis);
        s += "</div>";
        // The jump section also charts every share metric.
        if (std::string_view(m.json) == "jump") {
            s += "<h3>Reference face and feature keys changed</h3>";
            for (const LabMetricInfo& share : kLabMetrics) {
                if (share.kind != LabMetricInfo::Share) continue;
                s += ShareChart(l, std::string(share.column) + ", of the pairs judged", [&](const LabSummary& c) {
                    const auto [part, whole] = LabMetricShare(c, share);
                    return Share{part, whole, LabMetricApplies(c.contender, share)};
                });
            }
        }
    }
    // drawn comes from LabReportHtml, so pictures cached by earlier metrics are reused here.
    s += "<h3>Worst pairs</h3>" + WorstSection(l, m.json, drawn);
    return s + "</section>";
}

}  // namespace

// ---------------------------------------------------------------- public

std::vector<LabCurvePoint> LabCumulativeCurve(const LabDistribution& d) {
    // Returns points of (value, fraction of the n values at or below it), rising in both, ready to
    // join with straight lines.
    std::vector<LabCurvePoint> out;
    if (d.n <= 0 || d.bins.empty()) return out;
    // Bins beyond kLabBinCount are ignored.
    const int bins = int(std::min<std::size_t>(d.bins.size(), kLabBinCount));
    const double n = double(d.n);
    // The last non-empty bin above bin 0; if there is none, all values lie in bin 0 and the curve
    // is one point at the maximum with fraction 1.
    int last = -1;
    for (int i = 1; i < bins; ++i)
        if (d.bins[std::size_t(i)] > 0) last = i;
    if (last < 0) return {{d.max, 1.0}};
    // Bin 0 counts as already below, so the curve starts at its share rather than at 0.
    std::int64_t below = d.bins[0];
    int previous = -1;  // the last non-empty bin above the first
    for (int i = 1; i <= last; ++i) {
        const std::int64_t count = d.bins[std::size_t(i)];
        if (count == 0) continue;
        // Flat across empty bins: a corner where this bin starts.
        double lower = LabBinUpperEdge(i - 1);
        // The corner is never left of the previous point, so x stays non-decreasing.
        if (!out.empty()) lower = std::max(lower, out.back().value);
        // A corner only when the previous non-empty bin is not adjacent; adjacent bins share that
        // edge already.
        if (previous < 0 || previous != i - 1) out.push_back({std::min(lower, d.max), double(below) / n});
        below += count;
        // Capped at the maximum so the last point lands on the largest value itself, not on its
        // bin's upper edge.
        double upper = std::min(LabBinUpperEdge(i), d.max);
        if (!out.empty()) upper = std::max(upper, out.back().value);
        out.push_back({upper, double(below) / n});
        previous = i;
    }
    return out;
}

// The record's colour as the scene's colour string.
std::string LabColourHex(const LabColour& c) { return SvgColour({c.r, c.g, c.b}); }

// Draws one pair on a small card: the two boxes, the contender's contacts and reference face when
// given, and the referee's overlap and axis when judged.
std::string LabPairSvg(const std::array<Body, 2>& pair, const LabContacts* contacts, const RefereeVerdict& verdict) {
    ViewPair v;
    v.pair = pair;
    if (contacts) {
        // At most two contacts are drawn; a negative count draws none.
        v.count = std::clamp(contacts->count, 0, 2);
        v.contacts = contacts->contacts;
        v.face = FaceFacingOther(pair, contacts->axis);
    }
    // The exact overlap is drawn only as a polygon of three or more points; a touching pair's
    // point or segment is not.
    if (verdict.polygon.size() >= 3) v.exact = verdict.polygon;
    // An unjudged verdict has no axis worth drawing.
    if (verdict.judged) v.refereeAxis = verdict.axis;
    SceneInput in;
    in.canvas = {0, 0, kPairPx, kPairPx};
    // A card is too small for numbers and the compass; the key names the marks.
    in.labels = false;
    in.gridLabels = false;
    in.compass = false;
    // Fits the camera to both boxes with an 8-pixel margin on the 168-pixel canvas.
    in.camera = CameraFit(in.camera, in.canvas, pair, kPairMargin);
    // What cannot be drawn is said on the picture; the rest is drawn.
    for (const Body& box : pair)
        for (const DPoint& p : BoxCorners(box))
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                // The break leaves only this box's corners; the second box can set the same flag
                // again.
                v.flags = {"a value that is not finite"};
                break;
            }
    return SceneSvg(BuildScene(in, v), "pair");
}

// Sections are appended in page order; metric sections come only for counts and distributions, in
// kLabMetrics order.
std::string LabReportHtml(const LabSettings& settings, const std::vector<LabSummary>& summaries) {
    const Layout l = MakeLayout(summaries);
    // Total pairs add each family's largest count over its contenders, so contenders judging the
    // same pairs are counted once.
    std::int64_t pairs = 0;
    for (const std::string& f : l.families) {
        std::int64_t most = 0;
        for (const std::string& g : l.contenders)
            if (const LabSummary* c = l.At(f, g)) most = std::max(most, c->pairs);
        pairs += most;
    }
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                    "<title>boxbed lab</title><style>";
    s += kStyle;
    // Singular or plural for the family and contender counts.
    s += "</style></head><body><main><h1>boxbed lab</h1><p class=\"sub\">" + std::to_string(pairs) + " pairs in " +
         std::to_string(l.families.size()) + (l.families.size() == 1 ? " family" : " families") + ", judged for " +
         std::to_string(l.contenders.size()) + (l.contenders.size() == 1 ? " contender" : " contenders") +
         " against exact geometry.</p><nav><a href=\"#headline\">headline</a><a href=\"#settings\">settings</a>"
         "<a href=\"#table\">results</a>";
    // Nav links only for the metrics that get sections, matching the sections below.
    for (const LabMetricInfo& m : kLabMetrics)
        if (HasSection(m)) s += std::string("<a href=\"#m-") + m.json + "\">" + m.json + "</a>";
    s += "<a href=\"#provenance\">provenance</a></nav>";
    s += HeadlineSection(l);
    s += SettingsSection(settings, l, summaries);
    s += TableSection(l, summaries);
    // Shared by every metric section, so a pair worst on several metrics is drawn once per
    // contender.
    std::map<std::string, std::string> drawn;  // the same pair drawn once per contender
    for (const LabMetricInfo& m : kLabMetrics)
        if (HasSection(m)) s += MetricSection(l, m, drawn);
    s += ProvenanceSection(summaries);
    s += "</main></body></html>\n";
    return s;
}

// Builds the whole page in memory first, then returns what WriteFileAtomically returns for it.
std::string WriteLabReport(const std::string& path, const LabSettings& settings,
                           const std::vector<LabSummary>& summaries) {
    const std::string page = LabReportHtml(settings, summaries);
    return WriteFileAtomically(path, page.data(), page.size());
}

}  // namespace boxbed
