// Sweeps: one parameter run over a range, and the flips of face or features
// between neighbouring steps found and reproducible; what their plots show.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/view/Marks.hpp>
#include <boxbed/inspect/model/InspectSweep.hpp>
#include <boxbed/inspect/model/PairReport.hpp>

using namespace boxbed;

namespace {

TEST(InspectSweep, FlipsAreWhereTheFaceOrFeaturesChangeBetweenTouchingSteps) {
    // B turned about its centre while resting on A's right face: the
    // reference face and the incident features change as it turns.
    const std::array<Body, 2> pair{InspectBox({0, 0}, 0, {4, 2}, kInspectMassA),
                                   InspectBox({2.6f, 0.3f}, 0, {1.5f, 1.5f}, kInspectMassB)};
    // Box 1 is B, the second of the pair. With 301 steps from -1.5 to 1.5 the steps are 0.01 rad
    // apart, and the first and last samples land exactly on the ends.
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
        // The two contact slots start zeroed. CollideBoxes fills up to two and returns how many it
        // filled.
        std::array<Contact, 2> c{};
        ASSERT_EQ(CollideBoxes(c, at[0], at[1]), m.count);
        // The first sample has no earlier step to flip from, so its flip is not checked.
        if (i == 0) continue;
        const SweepSample& p = samples[i - 1];
        // A flip needs contact at both steps. A step that gains or loses contact never counts as
        // one, even though its face and features change.
        bool changed = p.count > 0 && m.count > 0 && p.axis != m.axis;
        // Only the first min(p.count, m.count) features are compared. With counts 2 and 1, only
        // feature 0 decides.
        for (std::int32_t k = 0; p.count > 0 && m.count > 0 && k < std::min(p.count, m.count); ++k)
            changed |= FeatureCode(p.features[std::size_t(k)]) != FeatureCode(m.features[std::size_t(k)]);
        EXPECT_EQ(m.flip, changed) << "step " << i << " at " << m.value;
        flips += m.flip;
        if (m.count > 0) {
            // Deepest is the smaller separation. With one contact, taking the min against 0 leaves
            // c[0].separation, which is already at most 0.
            EXPECT_LE(m.deepest, 0.0f);
            EXPECT_EQ(m.deepest, std::min(c[0].separation, m.count == 2 ? c[1].separation : 0.0f));
        }
    }
    EXPECT_GT(flips, 0) << "turning B this far must change the face or its features";
    // FeatureCode packs the four edge indices into decimal digits, so edges 1, 2, 3, 4 give 1234
    // and the fifth field adds nothing.
    EXPECT_EQ(FeatureCode(ContactFeature{1, 2, 3, 4, 0}), 1234);
}

}  // namespace

namespace {

// This is the pair from the first test: B rests against A's right face.
std::array<Body, 2> RestingPair() {
    return {InspectBox({0, 0}, 0, {4, 2}, kInspectMassA), InspectBox({2.6f, 0.3f}, 0, {1.5f, 1.5f}, kInspectMassB)};
}

TEST(InspectSweep, PlotsNameTheirLevelsAndKeepEveryValueInRange) {
    // B slid along x from deep inside A to well clear of it: counts of 2,
    // then 0; faces, then "apart".
    SweepSettings s;
    s.box = 1;
    s.parameter = BoxParameter::X;
    s.from = 1.0f;
    s.to = 5.0f;
    // 81 steps over 1..5 put the samples 0.05 apart, so both ends are sampled.
    s.steps = 81;
    const std::vector<SweepSample> samples = RunSweep(RestingPair(), s);
    const std::vector<SweepPlot> plots = SweepPlots(samples);
    // The plots come in a fixed order: count, deepest, face, features. The checks below index them
    // by that order.
    ASSERT_EQ(plots.size(), kSweepPlotCount);
    const SweepPlotKind kinds[] = {SweepPlotKind::Count, SweepPlotKind::Deepest, SweepPlotKind::Face,
                                   SweepPlotKind::Features};
    for (std::size_t k = 0; k < plots.size(); ++k) {
        const SweepPlot& p = plots[k];
        EXPECT_EQ(p.kind, kinds[k]);
        EXPECT_FALSE(p.name.empty());
        ASSERT_EQ(p.values.size(), samples.size());
        EXPECT_LT(p.range.lo, p.range.hi);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double v = p.values[i];
            // A NaN value marks a step with no contact, so its line breaks there instead of
            // drawing a false level.
            if (std::isnan(v)) {
                EXPECT_EQ(samples[i].count, 0) << p.name << ": only a step without contact has no value";
                continue;
            }
            // Strictly inside: a value on the frame's edge is lost in it.
            EXPECT_GT(v, p.range.lo) << p.name << " step " << i;
            EXPECT_LT(v, p.range.hi) << p.name << " step " << i;
        }
        for (const AxisTick& level : p.levels) {
            EXPECT_GT(level.value, p.range.lo);
            EXPECT_LT(level.value, p.range.hi);
        }
    }
    // The count is 0, 1 or 2 whatever the sweep: its range does not follow
    // the data (a constant count was a flat line along the top).
    std::vector<std::string> count, face;
    for (const AxisTick& t : plots[0].levels) count.push_back(t.label);
    for (const AxisTick& t : plots[2].levels) face.push_back(t.label);
    EXPECT_EQ(count, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(face, (std::vector<std::string>{"apart", "FaceAX", "FaceAY", "FaceBX", "FaceBY"}));
    // The face levels are 0..4: "apart" is 0 and the four face axes follow as 1..4.
    for (std::size_t i = 0; i < plots[2].levels.size(); ++i) EXPECT_EQ(plots[2].levels[i].value, double(i));
    EXPECT_EQ(samples.front().count, 2);
    EXPECT_EQ(samples.back().count, 0);
    // At the last step, x = 5, B is clear of A, so every readout shows its no-contact text.
    EXPECT_EQ(SweepReadout(SweepPlotKind::Count, samples.back()), "0");
    EXPECT_EQ(SweepReadout(SweepPlotKind::Deepest, samples.back()), "no contact");
    EXPECT_EQ(SweepReadout(SweepPlotKind::Face, samples.back()), "apart");
    EXPECT_EQ(SweepReadout(SweepPlotKind::Features, samples.back()), "no contact");
    const SweepSample& touching = samples.front();
    EXPECT_EQ(SweepReadout(SweepPlotKind::Face, touching), FaceAxisName(touching.axis));
    EXPECT_EQ(SweepReadout(SweepPlotKind::Deepest, touching), ShownSingle(touching.deepest));
    const ContactFeature& f = touching.features[0];
    EXPECT_EQ(SweepReadout(SweepPlotKind::Features, touching),
              "edges " + std::to_string(f.inEdgeA) + " " + std::to_string(f.outEdgeA) + " " +
                  std::to_string(f.inEdgeB) + " " + std::to_string(f.outEdgeB));
    // The parameter's name comes from the swept box (box 1, "B") and the parameter (X).
    EXPECT_EQ(SweepParameterName(s), "x of B");
}

// The features plot marks the steps whose features differ from the step
// before: each such step is a flip, and each flip that keeps its face is one.
TEST(InspectSweep, TheFeaturesPlotMarksTheStepsWhereTheFeaturesChange) {
    SweepSettings s;
    s.box = 1;
    s.parameter = BoxParameter::Angle;
    // from and to are left at SweepSettings' defaults. Only the step count is set.
    s.steps = 361;
    const std::vector<SweepSample> samples = RunSweep(RestingPair(), s);
    const SweepPlot features = SweepPlots(samples)[3];
    ASSERT_EQ(features.kind, SweepPlotKind::Features);
    std::vector<std::size_t> want;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        const bool sameFace = samples[i].axis == samples[i - 1].axis;
        // want holds the flips that keep their face. Those are the ones the features plot alone
        // must mark.
        if (samples[i].flip && sameFace) want.push_back(i);
        // A change of features between steps always makes a flip. Flips from a change of face are
        // not checked here.
        if (FeaturesChange(samples[i - 1], samples[i])) {
            EXPECT_TRUE(samples[i].flip) << "step " << i;
        }
    }
    std::vector<std::size_t> flipsKeepingFace;
    for (const std::size_t i : features.changes)
        if (samples[i].axis == samples[i - 1].axis) flipsKeepingFace.push_back(i);
    EXPECT_EQ(flipsKeepingFace, want);
    EXPECT_FALSE(features.changes.empty()) << "a turn through a whole circle changes the features";
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(std::isnan(features.values[i]), samples[i].count == 0) << "the line is where they touch";
}

TEST(InspectSweep, NotFiniteSweepsStillGivePlotsWithFiniteRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The sweeps tried are a NaN start, an infinite end, and both ends infinite. The box is left
    // at its default.
    for (const auto& [from, to] : {std::pair{nan, 1.0f}, {0.0f, inf}, {-inf, inf}}) {
        SweepSettings s;
        s.parameter = BoxParameter::Y;
        s.from = from;
        s.to = to;
        s.steps = 5;
        const std::vector<SweepPlot> plots = SweepPlots(RunSweep(RestingPair(), s));
        for (const SweepPlot& p : plots) {
            EXPECT_TRUE(std::isfinite(p.range.lo) && std::isfinite(p.range.hi)) << p.name;
            EXPECT_LT(p.range.lo, p.range.hi) << p.name;
        }
    }
    // An empty sweep still gives the plots. at(1) throws if there are fewer than two.
    EXPECT_TRUE(SweepPlots({}).at(1).values.empty());
}

TEST(InspectSweep, PointerFractionsPickTheNearestStepAndValuesTheirPlace) {
    struct Row {
        std::size_t count;
        double fraction;
        std::size_t index;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row is a sample count, a pointer fraction and the index expected. The index is fraction
    // × (count − 1) rounded to nearest: 0.5 + 0.4/720 gives 360.4, so 360, and 0.5 + 0.6/720 gives
    // 360.6, so 361. Fractions out of range clamp to the ends, NaN gives 0, a single sample is
    // always 0, and 1e300 clamps to 19999.
    const Row rows[] = {
        {721, 0, 0},     {721, 1, 720},  {721, 0.5, 360}, {721, 0.5 + 0.4 / 720, 360}, {721, 0.5 + 0.6 / 720, 361},
        {721, -3, 0},    {721, 7, 720},  {721, nan, 0},   {2, 0.49, 0},                {2, 0.51, 1},
        {1, 0.9, 0},     {20000, 1e300, 19999},
    };
    for (const Row& r : rows) EXPECT_EQ(SweepIndexAt(r.count, r.fraction), r.index) << r.count << " at " << r.fraction;

    // The fraction is (v − first)/(last − first): 1.5/2 = 0.75 here, −0.5/−2 = 0.25 for the
    // downward sweep, 3/2 = 1.5 past the end.
    EXPECT_DOUBLE_EQ(SweepFraction(-1, 1, 0.5), 0.75);
    EXPECT_DOUBLE_EQ(SweepFraction(1, -1, 0.5), 0.25) << "a sweep run downwards";
    EXPECT_DOUBLE_EQ(SweepFraction(0, 2, 3), 1.5) << "outside: past 1, no marker then";
    // NaN comes back for a zero span, any NaN input, or a span that overflows: 1e308 − (−1e308) is
    // infinite in double.
    for (const auto& [first, last, v] : {std::tuple{1.0, 1.0, 1.0}, {0.0, nan, 0.0}, {0.0, 1.0, nan},
                                         {-1e308, 1e308, 0.0}})
        EXPECT_TRUE(std::isnan(SweepFraction(first, last, v))) << first << ".." << last << " at " << v;
}

}  // namespace
