// InspectContendersPanel: the --contender contenders' answers beside the
// core's contacts, each in its colour and turned on and off like the peer.
#pragma once

#include <cstdint>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/inspect/ui/InspectPanelParts.hpp>

namespace boxbed {

void DrawContendersPanel(const InspectorState& state, const PairReport& report, PanelEvents& out);

}  // namespace boxbed
