// InspectPlot: a sweep's plots drawn with Dear ImGui's draw lists, stacked
// on one x axis: each with its name, the swept parameter's ticks and values,
// a y axis with ticks (or named levels), marks where what it stands for
// changes, a marker at the parameter's current value, and a readout of the
// value under the pointer.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <boxbed/view/Palette.hpp>
#include <boxbed/inspect/model/InspectSweep.hpp>

namespace boxbed {

// The marks where a plot's subject changes (the features): violet, apart
// from the data's line and the current value's orange.
inline constexpr Rgba kSweepChangeMark{0xC0, 0x7C, 0xF0};

// Where a plot's frame lies, in window pixels (edges included).
struct SweepPlotFrame {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// The x of sample `i` of `count` in `frame`: the first at its left edge, the
// last at its right.
float SweepPlotX(const SweepPlotFrame& frame, std::size_t count, std::size_t i);

// Draws `plot` across the panel's width as the next item; the sample under
// the pointer when the plot is clicked. `current` is the swept parameter's
// value in the pair shown now (no marker when outside the sweep). The y
// labels take `yLabels` pixels (less than 0: as wide as this plot's need);
// where the frame went is left in `frame`.
std::optional<std::size_t> DrawSweepPlot(const char* id, const SweepPlot& plot, const std::vector<SweepSample>& samples,
                                         double current, double uiScale, float yLabels = -1,
                                         SweepPlotFrame* frame = nullptr);

// The sweep's plots stacked on one x axis: the same left margin (the widest
// y labels of them all), width and range, so that a step lies at one x in
// every plot. The sample clicked in any; the frames drawn in `frames`.
std::optional<std::size_t> DrawSweepPlots(const char* id, const std::vector<SweepPlot>& plots,
                                          const std::vector<SweepSample>& samples, double current, double uiScale,
                                          std::vector<SweepPlotFrame>* frames = nullptr);

}  // namespace boxbed
