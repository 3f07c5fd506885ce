/*
 * Sweeps one parameter of one box across evenly spaced values and asks the core about the pair at
 * each value. SweepPair builds each modified pair, and MakePairReport is called without its exact
 * and peer parts. From each report the sample keeps the count, the axis, the deepest separation
 * and the features. Each sample is then compared with the one before it to mark flips.
 */
#include <boxbed/inspect/InspectSweep.hpp>

#include <algorithm>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/PairReport.hpp>

namespace boxbed {

// Example: inA 1, outA 2, inB 3, outB 4 gives 1234.
std::int32_t FeatureCode(const ContactFeature& f) {
    return f.inEdgeA * 1000 + f.outEdgeA * 100 + f.inEdgeB * 10 + f.outEdgeB;
}

std::array<Body, 2> SweepPair(const std::array<Body, 2>& pair, const SweepSettings& s, float value) {
    std::array<Body, 2> out = pair;
    // `& 1` maps any box number to an index of 0 or 1.
    Body& b = out[std::size_t(s.box & 1)];
    switch (s.parameter) {
        case BoxParameter::X: b.position.x = value; break;
        case BoxParameter::Y: b.position.y = value; break;
        case BoxParameter::Angle: b.rotation = value; break;
        // Width and height are not clamped here, unlike in the inspector's Resize.
        case BoxParameter::Width: BodySet(b, Vec2{value, b.width.y}, b.mass); break;
        case BoxParameter::Height: BodySet(b, Vec2{b.width.x, value}, b.mass); break;
    }
    return out;
}

std::vector<SweepSample> RunSweep(const std::array<Body, 2>& pair, const SweepSettings& s) {
    // At least two samples are taken, so n - 1 is never zero. The defaults of 721 steps over
    // -pi..pi give a spacing of 2pi/720, which is half a degree.
    const std::int32_t n = std::max(s.steps, 2);
    std::vector<SweepSample> out;
    out.reserve(std::size_t(n));
    for (std::int32_t i = 0; i < n; ++i) {
        SweepSample m;
        // The first sample gets exactly `from` and the last gets `to`, both worked out in double
        // and then rounded.
        m.value = ToSingle(double(s.from) + (double(s.to) - double(s.from)) * i / (n - 1));
        const PairReport r = MakePairReport(SweepPair(pair, s, m.value), {.exact = false, .peer = false});
        m.count = r.count;
        m.axis = ReportAxis(r);
        for (std::int32_t k = 0; k < r.count; ++k) {
            // deepest starts at 0, so only negative separations lower it.
            m.deepest = std::min(m.deepest, r.contacts[std::size_t(k)].separation);
            m.features[std::size_t(k)] = r.contacts[std::size_t(k)].feature;
        }
        if (!out.empty()) {
            const SweepSample& p = out.back();
            // Only between two touching steps: coming into or out of touch is
            // no flip, and a point that stays keeps its warm start.
            if (p.count > 0 && m.count > 0) {
                m.flip = p.axis != m.axis;
                // Contacts are compared index by index, up to the smaller count. A change of count
                // alone, with the same axis and matching leading features, is therefore not marked
                // as a flip.
                for (std::int32_t k = 0; k < std::min(p.count, m.count) && !m.flip; ++k)
                    m.flip = FeatureCode(p.features[std::size_t(k)]) != FeatureCode(m.features[std::size_t(k)]);
            }
        }
        out.push_back(m);
    }
    return out;
}

}  // namespace boxbed
