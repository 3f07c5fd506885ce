/*
 * Runs a sweep: RunSweep steps one parameter of one box evenly from `from` to `to`, builds each
 * stepped pair with SweepPair, asks MakePairReport for the core's contacts and trace alone, and
 * keeps the count, deepest separation, reference face and features of each step, marking flips
 * between touching steps. SweepPlots turns the samples into the four plots in SweepPlotKind order.
 * SweepReadout, SweepIndexAt and SweepFraction go between a sample, its words and a place along
 * the plot. Nothing is kept between calls.
 */
#include <boxbed/inspect/model/InspectSweep.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/view/Marks.hpp>

namespace boxbed {

// Each edge takes one decimal digit: in A 1, out A 2, in B 3, out B 4 give 1234.
std::int32_t FeatureCode(const ContactFeature& f) {
    return f.inEdgeA * 1000 + f.outEdgeA * 100 + f.inEdgeB * 10 + f.outEdgeB;
}

// Compares only the contacts both samples have, index by index, so a drop from two contacts to one
// that keeps the first one's edges is no change; a step with no contact never changes.
bool FeaturesChange(const SweepSample& before, const SweepSample& after) {
    if (before.count == 0 || after.count == 0) return false;
    for (std::int32_t k = 0; k < std::min(before.count, after.count); ++k)
        if (FeatureCode(before.features[std::size_t(k)]) != FeatureCode(after.features[std::size_t(k)])) return true;
    return false;
}

// Only box `s.box & 1` changes, so the low bit of any box number picks A or B. Width and height go
// through BodySet with the box's own mass and its other side, while X, Y and the angle are written
// straight in.
std::array<Body, 2> SweepPair(const std::array<Body, 2>& pair, const SweepSettings& s, float value) {
    std::array<Body, 2> out = pair;
    Body& b = out[std::size_t(s.box & 1)];
    switch (s.parameter) {
        case BoxParameter::X: b.position.x = value; break;
        case BoxParameter::Y: b.position.y = value; break;
        case BoxParameter::Angle: b.rotation = value; break;
        case BoxParameter::Width: BodySet(b, Vec2{value, b.width.y}, b.mass); break;
        case BoxParameter::Height: BodySet(b, Vec2{b.width.x, value}, b.mass); break;
    }
    return out;
}

std::vector<SweepSample> RunSweep(const std::array<Body, 2>& pair, const SweepSettings& s) {
    // At least two steps, so the divisor n - 1 below is never zero and both ends are always
    // sampled.
    const std::int32_t n = std::max(s.steps, 2);
    std::vector<SweepSample> out;
    out.reserve(std::size_t(n));
    for (std::int32_t i = 0; i < n; ++i) {
        SweepSample m;
        // Worked in double and then made single: from -1, to 1 and 5 steps give -1, -0.5, 0, 0.5,
        // 1.
        m.value = ToSingle(double(s.from) + (double(s.to) - double(s.from)) * i / (n - 1));
        // The exact overlap and the peer are left out: every one of the n steps builds a report,
        // and the sweep reads only the core's contacts and trace.
        const PairReport r = MakePairReport(SweepPair(pair, s, m.value), {.exact = false, .peer = false});
        m.count = r.count;
        m.axis = ReportAxis(r);
        for (std::int32_t k = 0; k < r.count; ++k) {
            // `deepest` starts at 0, so it ends as the most negative separation, and stays 0 when
            // all separations are positive or there is no contact.
            m.deepest = std::min(m.deepest, r.contacts[std::size_t(k)].separation);
            m.features[std::size_t(k)] = r.contacts[std::size_t(k)].feature;
        }
        if (!out.empty()) {
            const SweepSample& p = out.back();
            // Only between two touching steps: coming into or out of touch is
            // no flip, and a point that stays keeps its warm start.
            if (p.count > 0 && m.count > 0) m.flip = p.axis != m.axis || FeaturesChange(p, m);
        }
        out.push_back(m);
    }
    return out;
}

std::string SweepParameterName(const SweepSettings& s) {
    const char* name = "angle";
    switch (s.parameter) {
        case BoxParameter::X: name = "x"; break;
        case BoxParameter::Y: name = "y"; break;
        case BoxParameter::Angle: name = "angle"; break;
        case BoxParameter::Width: name = "width"; break;
        case BoxParameter::Height: name = "height"; break;
    }
    return std::string(name) + (s.box == 0 ? " of A" : " of B");
}

std::vector<SweepPlot> SweepPlots(const std::vector<SweepSample>& samples) {
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    std::vector<SweepPlot> plots(kSweepPlotCount);
    plots[0].kind = SweepPlotKind::Count;
    plots[0].name = "contacts";
    plots[1].kind = SweepPlotKind::Deepest;
    plots[1].name = "deepest separation";
    plots[2].kind = SweepPlotKind::Face;
    plots[2].name = "reference face";
    plots[3].kind = SweepPlotKind::Features;
    plots[3].name = "feature changes (marks: the contacts' edges change; line: touching)";
    for (SweepPlot& p : plots) p.values.reserve(samples.size());
    for (const SweepSample& m : samples) {
        // Separation and the features line are NaN where the boxes do not touch, so their lines
        // break there; the count and face are plotted at every step.
        plots[0].values.push_back(m.count);
        plots[1].values.push_back(m.count > 0 ? double(m.deepest) : none);
        plots[2].values.push_back(m.axis);
        plots[3].values.push_back(m.count > 0 ? 1.0 : none);
    }
    // Index i marks a change from step i - 1; as FeaturesChange ignores steps with no contact,
    // coming into or out of touch is not marked.
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (FeaturesChange(samples[i - 1], samples[i])) plots[3].changes.push_back(i);
    // The count and the face take a few values each: fixed ranges with every
    // level named, so that a constant count is not a line along the top.
    plots[0].range = {-0.25, 2.25};
    for (int n = 0; n <= 2; ++n) plots[0].levels.push_back({double(n), std::to_string(n)});
    plots[2].range = {-0.4, 4.4};
    plots[2].levels.push_back({0, "apart"});
    for (std::int32_t axis = FaceAX; axis <= FaceBY; ++axis) plots[2].levels.push_back({double(axis), FaceAxisName(axis)});
    // The only plot whose range follows its values.
    plots[1].range = AxisRangeOf(plots[1].values, true);
    // The touching line sits at height 1, halfway up its 0 to 2 range.
    plots[3].range = {0, 2};
    plots[3].levels.push_back({1, "touching"});
    return plots;
}

std::string SweepReadout(SweepPlotKind kind, const SweepSample& m) {
    switch (kind) {
        case SweepPlotKind::Count: return std::to_string(m.count);
        case SweepPlotKind::Deepest: return m.count > 0 ? ShownSingle(m.deepest) : "no contact";
        case SweepPlotKind::Face: return m.axis == 0 ? "apart" : FaceAxisName(m.axis);
        case SweepPlotKind::Features: {
            if (m.count == 0) return "no contact";
            // Only the first contact's edges are read out, in the same order as FeatureCode's
            // digits.
            const ContactFeature& f = m.features[0];
            return "edges " + std::to_string(f.inEdgeA) + " " + std::to_string(f.outEdgeA) + " " +
                   std::to_string(f.inEdgeB) + " " + std::to_string(f.outEdgeB);
        }
    }
    // Reached only for a kind outside the four listed.
    return {};
}

std::size_t SweepIndexAt(std::size_t count, double fraction) {
    // A NaN fails `fraction > 0`, so it gives 0, as a negative fraction does.
    if (count <= 1 || !(fraction > 0)) return 0;
    if (fraction >= 1) return count - 1;
    // Rounds to the nearest step: count 5 and fraction 0.6 give lround(2.4), step 2.
    return std::min(count - 1, std::size_t(std::lround(fraction * double(count - 1))));
}

// Undoes the sweep's even steps: first -1, last 1 and v 0 give 0.5. A value beyond an end gives
// less than 0 or more than 1 and is not clamped here.
double SweepFraction(double first, double last, double v) {
    const double span = last - first;
    if (!std::isfinite(span) || span == 0 || !std::isfinite(v)) return std::numeric_limits<double>::quiet_NaN();
    return (v - first) / span;
}

}  // namespace boxbed
