// InspectPanels: the panel beside the canvas, in Dear ImGui, with its
// splitter: the buttons and summary atop, then one part per panel file (each
// box, the contacts, the contenders, the faces, the stages, the exact overlap
// and the peer, the case file, the sweep, the lab).
#pragma once

#include <vector>

#include <boxbed/view/Marks.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/inspect/ui/InspectBoxPanel.hpp>
#include <boxbed/inspect/ui/InspectCasesPanel.hpp>
#include <boxbed/inspect/ui/InspectLabPanel.hpp>
#include <boxbed/inspect/ui/InspectPanelParts.hpp>
#include <boxbed/inspect/ui/InspectSweepPanel.hpp>
#include <boxbed/lab/LabSession.hpp>

namespace boxbed {

// What the panels keep between frames that is not the inspector's state.
struct PanelState {
    TypedFields typed;   // each box's typed entries
    CasesFields cases;   // the case file's path field
    SweepFields sweep;   // the sweep's settings and its last run
    double width = 0;    // as the splitter left it, pixels; 0: the default
    double grab = 0;     // while it is dragged: its edge less the pointer
    LabPanelState lab;   // the Lab's fields and its last results
    LabPanelLayout labLayout;  // where the Lab drew its clickable parts, last frame
    // What the controls asked of the inspector's state while the panel was
    // drawn, in order: the window hands each to the reducer (InspectorApply).
    std::vector<InspectEvent> events;
};

// The panel's width at a scale of 1, in pixels: at first, and the least the
// splitter allows; the canvas keeps at least kCanvasMinWidth.
inline constexpr double kPanelWidth = 380, kPanelMinWidth = 240, kCanvasMinWidth = 200;

// The panel's width as drawn in a window `windowWidth` pixels wide: the
// splitter's width, kept while the program runs, within what leaves the
// canvas its room.
double PanelShownWidth(const PanelState& panel, double windowWidth, double uiScale);

// Draws the panel at the window's right edge, with its splitter, the Lab
// showing `lab`. What its controls change is not written here: it is queued
// in `panel.events` for the reducer (and the Lab's Run and Cancel in
// `panel.lab.request`, for the window). `hovered`: the canvas mark under the pointer, whose row is
// highlighted. Returns the mark of the row under the pointer (None for
// none), for the canvas to highlight.
MarkRef DrawPanels(const InspectorState& state, PanelState& panel, const PairReport& report, const LabSession& lab,
                   double uiScale, const MarkRef& hovered = {});

}  // namespace boxbed
