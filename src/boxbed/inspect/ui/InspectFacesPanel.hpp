// InspectFacesPanel: the four face separations, and why each later face won
// or lost the reference-face choice, with the numbers.
#pragma once

#include <cstdint>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/inspect/ui/InspectPanelParts.hpp>

namespace boxbed {

void DrawFacesPanel(const PairReport& report);

}  // namespace boxbed
