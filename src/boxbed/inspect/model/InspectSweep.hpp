// InspectSweep: one parameter of one box (its angle, x or y) run over a range
// while everything else is held, and what the core makes of the pair at each
// step: the count, the deepest separation, the reference face and the
// features. Where the face or the features change from one step to the next
// a solver's warm start is lost; those steps are the flips.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/view/Axis.hpp>

namespace boxbed {

struct SweepSettings {
    std::int32_t box = 1;                     // 0: A, 1: B
    BoxParameter parameter = BoxParameter::Angle;  // Angle, X or Y
    float from = -3.1415927f, to = 3.1415927f;
    std::int32_t steps = 721;                 // samples, ends included
};

struct SweepSample {
    float value = 0;          // the parameter, as the core was given it
    std::int32_t count = 0;
    float deepest = 0;        // the most negative separation; 0 with no contact
    std::int32_t axis = 0;    // the reference face; 0 when apart
    std::array<ContactFeature, 2> features{};
    bool flip = false;        // touching here and at the step before, with another face or features
};

std::vector<SweepSample> RunSweep(const std::array<Body, 2>& pair, const SweepSettings& settings);

// The pair with the swept parameter set to `value`.
std::array<Body, 2> SweepPair(const std::array<Body, 2>& pair, const SweepSettings& settings, float value);

// The features of a sample as one number per contact (for plotting):
// inA*1000 + outA*100 + inB*10 + outB.
std::int32_t FeatureCode(const ContactFeature& f);

// "angle of B", "x of A": what the sweep runs over.
std::string SweepParameterName(const SweepSettings& settings);

// The sweep's plots, in this order. The features are shown as the steps
// where they change, over a line where the boxes touch.
enum class SweepPlotKind { Count, Deepest, Face, Features };
inline constexpr std::size_t kSweepPlotCount = 4;

// One plot of a sweep: a value per sample (NaN where it has none: the
// deepest separation and the features without a contact), the y range, and
// the levels named on its y axis where the values are a few named ones
// (the count, the reference face); elsewhere the axis gets round ticks.
struct SweepPlot {
    SweepPlotKind kind = SweepPlotKind::Count;
    std::string name;
    std::vector<double> values;
    AxisRange range{0, 1};
    std::vector<AxisTick> levels;
    // The steps where what the plot stands for changes from the step before,
    // marked across it: the features, whose codes mean nothing as heights.
    std::vector<std::size_t> changes;
};

// Whether the features of the contacts two touching steps share differ: the
// solver's warm start of those points is lost between them.
bool FeaturesChange(const SweepSample& before, const SweepSample& after);

std::vector<SweepPlot> SweepPlots(const std::vector<SweepSample>& samples);

// What a plot shows at one sample, in words: "2", "-0.0125", "FaceBX",
// "edges 1 2 3 4", "no contact".
std::string SweepReadout(SweepPlotKind kind, const SweepSample& sample);

// The sample nearest to a fraction of the way along the plot (0: the first,
// 1: the last), clamped; 0 for a NaN. `count` must be at least 1.
std::size_t SweepIndexAt(std::size_t count, double fraction);

// How far along from `first` to `last` the value `v` lies (0 to 1 inside);
// NaN when that cannot be told (equal or non-finite ends, a NaN value).
double SweepFraction(double first, double last, double v);

}  // namespace boxbed
