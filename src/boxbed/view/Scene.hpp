// Scene: the picture of a pair as a plain list of shapes in window pixels,
// worked out from the view and a ViewPair: the grid and axes, both boxes
// with their edge numbers, the exact overlap, the generator's marks for the
// chosen stage, the peer's and the contenders' contacts, the referee's axis
// and the flags. Labels are laid out here (Labels) and carry their final
// rectangles. Shapes are clipped to the canvas and every loop runs a bounded
// count, whatever the view. The inspector's window and batch pictures (Dear
// ImGui), the lab's report (SceneSvg) and the Python module (matplotlib) all
// draw this one list, so their marks are the same; tests read it without
// drawing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/view/Camera.hpp>
#include <boxbed/view/Labels.hpp>
#include <boxbed/view/Marks.hpp>
#include <boxbed/view/Palette.hpp>
#include <boxbed/view/ViewPair.hpp>

namespace boxbed {

// What the picture shows of the generator's work: everything, or one stage.
enum class SceneStage { All, Incident, FirstClip, SecondClip, Dropped, OnFace };

enum class SceneKind {
    Polygon,  // filled convex polygon
    Line,     // a polyline (closed or not), optionally dashed, with a dark halo
    Arrow,    // a line from points[0] to points[1] with a head at points[1]
    Dot,      // a filled mark of `size` radius at points[0], with a dark ring
    Ring,     // a hollow mark
    Cross,    // an X
    Diamond,  // a hollow diamond
    Label,    // text on a dark plate, `rect`; points[0] is its centre
    Banner,   // a flag: text centred in `rect`, on a coloured strip (fill)
    Note,     // a remark on the canvas itself ("zoom in for labels"): text on a plate, `rect`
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
    DRect rect{};                // Label, Banner, Note: the plate, window pixels
    bool strong = false;         // the highlighted mark: drawn thicker, with a glow
    // What it shows, in a word or two ("box-a", "contact", "reference-face",
    // "grid"): the SVG's class and matplotlib's gid, so that a drawing can be
    // read back by what it shows.
    std::string role{};
};

struct SceneInput {
    Camera camera;
    CanvasRect canvas;
    std::int32_t selected = -1;  // the outlined box; -1 for none
    SceneStage stage = SceneStage::All;
    bool peerShown = true;
    bool exactShown = true;
    std::vector<bool> contendersShown;  // by the report's order; past the end: shown
    // The reference generator under these rules, beside the core's marks.
    bool rulesShown = false;
    FaceChoiceRules rules{};
    std::string rulesName;       // the rules as the note names them ("1,0,none")
    double uiScale = 1;          // mark sizes grow with the display's DPI
    MarkRef highlighted{};       // drawn stronger: hovered on the canvas or in a table
    TextMeasure measure;         // text sizes for the labels; empty: EstimateTextSize
    bool labels = true;          // edge, contact and peer numbers
    bool gridLabels = true;      // the grid's values
    bool compass = true;         // the directions, in the bottom-right corner
    // Boxes that differ in size by more than kInsetSizeRatio get an inset in
    // the bottom-left corner, zoomed on the smaller box and its contacts.
    bool inset = true;
};

// Mark sizes at a scale of 1, in pixels.
inline constexpr double kContactRadius = 5;
// The other rules' contacts: rings round the core's dots, so both show
// where they agree.
inline constexpr double kRulesContactRadius = 9;
inline constexpr double kNormalLength = 40;  // on the screen, whatever the zoom
inline constexpr double kEdgeLabelOffset = 3;  // between an edge and its label's plate
// A box whose shorter side is under this many pixels gets no edge labels.
inline constexpr double kLabelledBoxPixels = 10;
// The grid is left out once its lines cannot be told apart in doubles: past
// this many grid steps from the origin.
inline constexpr double kGridFarSteps = 1e12;
// At most this many grid lines each way, whatever the zoom says.
inline constexpr int kGridMaxLines = 400;

inline constexpr double kInsetSizeRatio = 20;  // of the boxes' diagonals

inline constexpr const char* kNoteZoomIn = "zoom in for labels";
// The note that names the overlaid rules and what they make: "rules 1,0,none: 2 contacts, reference FaceBY".
std::string RulesNote(const std::string& rulesName, std::int32_t count, std::int32_t axis);
inline constexpr const char* kNoteFar = "far from the origin: grid off";
// The note that names a contender and what it gave: "plain_sat: 2 contacts".
std::string ContenderNote(const ViewContender& contender);

struct Scene {
    CanvasRect canvas{};           // what it was built for
    Camera camera{};
    double uiScale = 1;
    std::vector<SceneItem> items;  // in drawing order
};

Scene BuildScene(const SceneInput& input, const ViewPair& pair);

}  // namespace boxbed
