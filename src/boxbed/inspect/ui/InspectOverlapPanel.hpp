// InspectOverlapPanel: what the pair is judged against: the exact overlap
// (GEOS) and the peer's contacts (Chipmunk2D), each shown or hidden, or why
// they are not available.
#pragma once

#include <cstdint>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/inspect/ui/InspectPanelParts.hpp>

namespace boxbed {

void DrawOverlapPanel(const InspectorState& state, const PairReport& report, PanelEvents& out);

}  // namespace boxbed
