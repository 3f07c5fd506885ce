// InspectHelp: the help window over the canvas: the controls as a
// two-column table and what each colour on the canvas stands for.
#pragma once

#include <boxbed/inspect/model/InspectState.hpp>

namespace boxbed {

// Draws the help while `state.help` is set; its close button clears it.
void DrawHelp(InspectorState& state);

}  // namespace boxbed
