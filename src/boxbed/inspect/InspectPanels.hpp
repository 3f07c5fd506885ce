// InspectPanels: the panel beside the canvas, in Dear ImGui: each box's
// values (drag fields and exact typed entry), the contacts and faces tables,
// the generator's stages, the exact overlap and the peer, the case file and
// the sweep.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/inspect/InspectState.hpp>
#include <boxbed/inspect/InspectSweep.hpp>
#include <boxbed/inspect/PairReport.hpp>

namespace boxbed {

// What the panels keep between frames that is not the inspector's state.
struct PanelState {
    std::array<std::array<std::string, 5>, 2> typed{};  // the typed-entry fields, per box and parameter
    std::array<std::string, 2> typedDegrees{};         // the angle in degrees, per box
    std::string casePath;                               // the path field
    SweepSettings sweep;
    std::vector<SweepSample> samples;                   // the last sweep's
    std::array<Body, 2> sweptPair{};                    // the pair it was run on
    SweepSettings sweptSettings;                        // and its settings
    std::string openRequest;                            // set when Open is pressed
};

// The panel's width at a scale of 1, in pixels.
inline constexpr double kPanelWidth = 380;

// Draws the panel at the window's right edge and applies what it changes.
void DrawPanels(InspectorState& state, PanelState& panel, const PairReport& report, double uiScale);

// Reads a typed value: a decimal or hex float (C's strtof), "nan", "inf".
// Nothing for anything else.
std::optional<float> ParseTypedSingle(const std::string& text);

}  // namespace boxbed
