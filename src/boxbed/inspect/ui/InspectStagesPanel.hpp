// InspectStagesPanel: the generator's stages, one of which the canvas may
// show alone: the incident edge, the clips, the points kept or dropped.
#pragma once

#include <cstdint>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/inspect/ui/InspectPanelParts.hpp>

namespace boxbed {

void DrawStagesPanel(const InspectorState& state, const PairReport& report, PanelEvents& out);

}  // namespace boxbed
