// InspectPanels: the panel beside the canvas, in Dear ImGui: each box's
// values (drag fields and exact typed entry), the contacts and faces tables,
// the generator's stages, the exact overlap and the peer, the case file and
// the sweep.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/inspect/InspectLabPanel.hpp>
#include <boxbed/view/Marks.hpp>
#include <boxbed/view/Palette.hpp>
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
    double width = 0;                                   // as the splitter left it, pixels; 0: the default
    double grab = 0;                                    // while it is dragged: its edge less the pointer
    LabPanelState lab;                                  // the Lab's fields, its run and its results
    // What the controls asked of the inspector's state while the panel was
    // drawn, in order: the window hands each to the reducer (InspectorApply).
    std::vector<InspectEvent> events;
};

// The panel's width at a scale of 1, in pixels: at first, and the least the
// splitter allows; the canvas keeps at least kCanvasMinWidth.
inline constexpr double kPanelWidth = 380, kPanelMinWidth = 240, kCanvasMinWidth = 200;

// The row of the panel's tables that stands for the mark under the pointer.
inline constexpr Rgba kRowHighlight{0x7A, 0x52, 0x08};

// The panel's width as drawn in a window `windowWidth` pixels wide: the
// splitter's width, kept while the program runs, within what leaves the
// canvas its room.
double PanelShownWidth(const PanelState& panel, double windowWidth, double uiScale);

// Draws the panel at the window's right edge, with its splitter. What its
// controls change is not written here: it is queued in `panel.events` for
// the reducer. `hovered`: the canvas mark under the pointer, whose row is
// highlighted. Returns the mark of the row under the pointer (None for
// none), for the canvas to highlight.
MarkRef DrawPanels(const InspectorState& state, PanelState& panel, const PairReport& report, double uiScale,
                   const MarkRef& hovered = {});

// The face (FaceAX .. FaceBY, 1-4) a mark lies on: an edge's axis, the
// reference face's; 0 for other marks.
std::int32_t FaceOfMark(const PairReport& report, const MarkRef& mark);
// The mark the faces table's row for `face` stands for: the reference face
// on its own row, else that box's edge on that axis that looks at the other.
MarkRef FaceRowMark(const PairReport& report, std::int32_t face);
// Whether the pair shown differs, bit for bit, from the case it came from.
bool PairEdited(const InspectorState& state);

}  // namespace boxbed
