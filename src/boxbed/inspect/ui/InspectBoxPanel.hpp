// InspectBoxPanel: one box's values in the panel: drag fields kept in the
// controls' range, and typed entry that takes the exact single (decimal or C
// hex float), the angle in radians and in degrees.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/inspect/ui/InspectPanelParts.hpp>

namespace boxbed {

// The typed-entry fields, per box and parameter, and the angle in degrees,
// per box: what is typed stays until Enter hands it to the reducer.
struct TypedFields {
    // Strings start empty: no braces (clang 14 crashes on this nested array's `{}`).
    std::array<std::array<std::string, 5>, 2> typed;
    std::array<std::string, 2> degrees;
};

// Box `box`'s header and fields; what they change is queued in `out`.
void DrawBoxPanel(const InspectorState& state, TypedFields& fields, std::int32_t box, PanelEvents& out);

}  // namespace boxbed
