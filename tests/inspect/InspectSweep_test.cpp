// Sweeps: one parameter run over a range, and the flips of face or features
// between neighbouring steps found and reproducible.
#include <gtest/gtest.h>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/InspectSweep.hpp>
#include <boxbed/inspect/PairReport.hpp>

using namespace boxbed;

namespace {

TEST(InspectSweep, FlipsAreWhereTheFaceOrFeaturesChangeBetweenTouchingSteps) {
    // B turned about its centre while resting on A's right face: the
    // reference face and the incident features change as it turns.
    const std::array<Body, 2> pair{InspectBox({0, 0}, 0, {4, 2}, kInspectMassA),
                                   InspectBox({2.6f, 0.3f}, 0, {1.5f, 1.5f}, kInspectMassB)};
    SweepSettings s;
    s.box = 1;
    s.parameter = BoxParameter::Angle;
    s.from = -1.5f;
    s.to = 1.5f;
    s.steps = 301;
    const std::vector<SweepSample> samples = RunSweep(pair, s);
    ASSERT_EQ(samples.size(), 301u);
    EXPECT_EQ(samples.front().value, s.from);
    EXPECT_EQ(samples.back().value, s.to);
    int flips = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const SweepSample& m = samples[i];
        // Each step is the core's own answer for the swept pair.
        const auto at = SweepPair(pair, s, m.value);
        EXPECT_EQ(at[1].rotation, m.value);
        EXPECT_EQ(at[0].rotation, pair[0].rotation) << "the rest is held";
        std::array<Contact, 2> c{};
        ASSERT_EQ(CollideBoxes(c, at[0], at[1]), m.count);
        if (i == 0) continue;
        const SweepSample& p = samples[i - 1];
        bool changed = p.count > 0 && m.count > 0 && p.axis != m.axis;
        for (std::int32_t k = 0; p.count > 0 && m.count > 0 && k < std::min(p.count, m.count); ++k)
            changed |= FeatureCode(p.features[std::size_t(k)]) != FeatureCode(m.features[std::size_t(k)]);
        EXPECT_EQ(m.flip, changed) << "step " << i << " at " << m.value;
        flips += m.flip;
        if (m.count > 0) {
            EXPECT_LE(m.deepest, 0.0f);
            EXPECT_EQ(m.deepest, std::min(c[0].separation, m.count == 2 ? c[1].separation : 0.0f));
        }
    }
    EXPECT_GT(flips, 0) << "turning B this far must change the face or its features";
    EXPECT_EQ(FeatureCode(ContactFeature{1, 2, 3, 4, 0}), 1234);
}

}  // namespace
