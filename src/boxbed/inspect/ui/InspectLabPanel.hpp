// InspectLabPanel: the Lab in the inspector's window: the fields of a run,
// Run and Cancel with the session's progress (the run is the lab session's,
// on its own thread, so that the canvas stays live), the results table,
// whose cells list a metric's worst pairs, each of which opens on the
// canvas, and the rules the canvas overlays beside the core's (R). It only
// shows the session: Run and Cancel are requests the window carries out.
#pragma once

#include <utility>
#include <vector>

#include <boxbed/inspect/model/InspectLab.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/lab/LabSession.hpp>

namespace boxbed {

// Where the panel drew its clickable parts in the last frame, in window
// pixels (empty when not drawn), so that the window's tests can click them.
struct LabRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
};
struct LabPanelLayout {
    LabRect header, run, cancel;
    LabRect table;                                   // the results table as it shows
    std::vector<LabRect> families;                   // each row's family: frozen, in view however it scrolls
    std::vector<std::pair<LabCell, LabRect>> cells;  // the metrics' cells in view
    std::vector<LabRect> worst;
};

// Draws the Lab's part of the panel (a collapsing header) for `session`;
// what it changes in the inspector's state is queued in `events` for the
// reducer, and where it drew its clickable parts is left in `layout`.
void DrawLabPanel(const InspectorState& state, LabPanelState& lab, const LabSession& session, LabPanelLayout& layout,
                  double uiScale, std::vector<InspectEvent>& events);

}  // namespace boxbed
