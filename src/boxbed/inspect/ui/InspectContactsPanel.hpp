// InspectContactsPanel: the core's contacts as a table (index, separation,
// position, normal, feature edges), each row linked to its mark.
#pragma once

#include <cstdint>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/inspect/ui/InspectPanelParts.hpp>

namespace boxbed {

void DrawContactsPanel(const PairReport& report);

}  // namespace boxbed
