// InspectSweepPanel: one parameter of a box run over a range: its settings,
// the plots against it, and the flips of face or features, any of which
// opens that step's pair.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/InspectSweep.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/inspect/ui/InspectPanelParts.hpp>

namespace boxbed {

struct SweepFields {
    SweepSettings settings;
    std::vector<SweepSample> samples;  // the last sweep's
    std::array<Body, 2> sweptPair{};   // the pair it was run on
    SweepSettings swept;               // and its settings
};

void DrawSweepPanel(const InspectorState& state, SweepFields& fields, double uiScale, PanelEvents& out);

}  // namespace boxbed
