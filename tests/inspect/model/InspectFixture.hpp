// The inspector state the reducer and input tests start from.
#pragma once

#include <boxbed/inspect/model/InspectState.hpp>

namespace boxbed::inspect_fixture {

inline constexpr CanvasRect kCanvas{0, 0, 800, 600};

// A at (-50, 0), 100 x 60; B at (60, 0), 40 x 40; one pixel per unit with the
// origin at the canvas's centre (400, 300).
inline InspectorState Fresh() {
    InspectorState s = InspectorStart({InspectBox(Vec2{-50, 0}, 0, Vec2{100, 60}, kInspectMassA),
                                       InspectBox(Vec2{60, 0}, 0, Vec2{40, 40}, kInspectMassB)},
                                      kCanvas);
    s.camera = InspectCamera{0, 0, 1};
    return s;
}

}  // namespace boxbed::inspect_fixture
