// InspectPlot: a sweep's plot drawn with Dear ImGui's draw lists: its name,
// an x axis with ticks and values of the swept parameter, a y axis with
// ticks (or named levels), a marker at the parameter's current value, and
// a readout of the value under the pointer.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <boxbed/inspect/model/InspectSweep.hpp>

namespace boxbed {

// Draws `plot` across the panel's width as the next item; the sample under
// the pointer when the plot is clicked. `current` is the swept parameter's
// value in the pair shown now (no marker when outside the sweep).
std::optional<std::size_t> DrawSweepPlot(const char* id, const SweepPlot& plot, const std::vector<SweepSample>& samples,
                                         double current, double uiScale);

}  // namespace boxbed
