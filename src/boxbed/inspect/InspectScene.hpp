// InspectScene: the canvas's picture as a plain list of shapes in window
// pixels, worked out from the view and a pair's report: the grid and axes,
// both boxes with their edge numbers, the exact overlap, the generator's
// marks for the chosen stage, the peer's contacts and the flags. The window
// and the batch mode's pictures draw the same list, so their marks are the
// same; tests read it without drawing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boxbed/inspect/InspectCamera.hpp>
#include <boxbed/inspect/InspectMarks.hpp>
#include <boxbed/inspect/InspectPalette.hpp>
#include <boxbed/inspect/InspectState.hpp>
#include <boxbed/inspect/PairReport.hpp>

namespace boxbed {

enum class SceneKind {
    Polygon,  // filled convex polygon
    Line,     // a polyline (closed or not), optionally dashed, with a dark halo
    Arrow,    // a line from points[0] to points[1] with a head at points[1]
    Dot,      // a filled mark of `size` radius at points[0], with a dark ring
    Ring,     // a hollow mark
    Cross,    // an X
    Diamond,  // a hollow diamond
    Label,    // text centred on points[0] on a dark plate
    Banner,   // text at the canvas's top, on a coloured strip (fill)
};

struct SceneItem {
    SceneKind kind;
    std::vector<DPoint> points;  // window pixels
    Rgba color;
    double size = 1;             // line thickness or mark radius, pixels
    bool closed = false;         // Line
    bool dashed = false;         // Line
    std::string text;            // Label, Banner
    Rgba fill{};                 // Banner: its strip
    MarkRef mark{};              // what of the pair it shows, for hovering and highlighting
};

struct SceneInput {
    InspectCamera camera;
    CanvasRect canvas;
    std::int32_t selected = -1;  // the outlined box; -1 for none
    InspectStage stage = InspectStage::All;
    bool peerShown = true;
    bool exactShown = true;
    double uiScale = 1;          // mark sizes grow with the display's DPI
    MarkRef highlighted{};       // drawn stronger: hovered on the canvas or in a table
};

// Mark sizes at a scale of 1, in pixels.
inline constexpr double kContactRadius = 5;
inline constexpr double kNormalLength = 40;  // on the screen, whatever the zoom
inline constexpr double kEdgeLabelOffset = 12;

struct Scene {
    std::vector<SceneItem> items;  // in drawing order
};

Scene BuildScene(const SceneInput& input, const PairReport& report);

// The flags shown over the canvas, strongest first.
std::vector<std::string> ReportFlags(const PairReport& report);

}  // namespace boxbed
