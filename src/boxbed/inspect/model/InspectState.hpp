// InspectState: the inspector's state as one plain record, the input events
// it reacts to, and the one function that turns (state, event) into the next
// state. Nothing here draws, opens a file or touches a window: the window
// feeds events in and carries out the action a state asks for.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/inspect/model/InspectCases.hpp>
#include <boxbed/physics/modBody.hpp>
#include <boxbed/platform/InputNames.hpp>
#include <boxbed/view/Scene.hpp>

namespace boxbed {

// The view of the canvas, as the state keeps it.
using InspectCamera = Camera;

// A is the heavier, so that a body pair ordered by mass keeps it first.
inline constexpr float kInspectMassA = 2.0f;
inline constexpr float kInspectMassB = 1.0f;
// What the controls produce: sizes in [min, max], positions within +-max.
// Typed entries and case lines may hold anything; they are shown as they are.
inline constexpr float kInspectMinSize = 0.001f;
inline constexpr float kInspectMaxSize = 1000.0f;
inline constexpr float kInspectMaxPosition = 1000.0f;

// At most this many contenders are shown beside the core's contacts.
inline constexpr std::int32_t kInspectMaxContenders = 64;
// Status messages stay for a while, then fade out.
inline constexpr double kMessageHold = 3.0;  // seconds at full strength
inline constexpr double kMessageFade = 1.0;  // then gone over this long

// Keys, modifiers and buttons arrive in the platform's names (InputNames),
// as boxbed's own handlers get them.
enum class InspectAction { None, Quit, SaveScreenshot, CopyCase };
enum class InspectDrag { None, Move, Turn, Pan };

// What the canvas shows of the generator's work: everything, or one stage.
using InspectStage = SceneStage;
inline constexpr int kInspectStageCount = 6;
const char* StageName(InspectStage stage);

// A parameter of a box that the sweep and the panels set.
enum class BoxParameter { X, Y, Angle, Width, Height };

struct InspectorState {
    std::array<Body, 2> boxes{};  // A and B
    std::array<Body, 2> start{};  // what Home brings back
    std::int32_t selected = 1;    // 0: A, 1: B
    bool help = false;            // the help is shown
    InspectCamera camera{};
    CanvasRect canvas{0, 0, 800, 600};

    InspectDrag drag = InspectDrag::None;
    std::int32_t dragBox = 0;
    double grabX = 0, grabY = 0;      // Move: box centre minus pointer (world); Pan: last pointer (screen)
    double grabAngle = 0;             // Turn: box angle minus pointer angle about the centre
    bool spaceHeld = false;           // Space + left-drag pans

    bool peerShown = true;   // Chipmunk2D's contacts on the canvas
    // The --contender contenders' contacts on the canvas, by their place in
    // the list; one past the end is shown.
    std::vector<bool> contendersShown;
    bool exactShown = true;  // the exact overlap polygon on the canvas
    InspectStage stage = InspectStage::All;
    // The reference generator under other face-choice rules (the Lab
    // panel's), overlaid beside the core's contacts (R).
    bool rulesShown = false;
    FaceChoiceRules rules{};

    CaseFile cases;               // the open case file; empty path when none
    std::int32_t caseIndex = -1;  // the case shown, -1 for none

    std::string message;  // one status line; fades
    double messageAge = 0;
    InspectAction action = InspectAction::None;  // asked of the window by the last event
};

enum class InspectEventKind {
    // from the keyboard, the pointer and the clock
    Key, KeyUp, MouseDown, MouseUp, MouseMove, Wheel, Tick,
    // from the panels' controls
    SelectBox,      // box
    SetParameter,   // box, parameter, value, clamped
    TypeParameter,  // box, parameter, text (degrees: the angle typed in degrees)
    ShowStage,      // stage
    ShowExact,      // on
    ShowPeer,       // on
    ShowContender,  // index, on
    GoToCase,       // index
    OpenPair,       // pair, and text to say
    OpenCaseLine,   // text, the line, and what it is
    SetRules,       // rules
};

struct InspectEvent {
    InspectEventKind kind = InspectEventKind::Key;
    int key = 0;         // Key, KeyUp: kKey..., letters and digits as ASCII
    int mods = 0;        // kShiftMask | kCtrlMask (| kAltMask)
    int button = 0;      // MouseDown, MouseUp: kButtonLeft, kButtonRight, kButtonMiddle
    double wheel = 0;    // Wheel: notches, positive away from the user
    double x = 0, y = 0; // mouse events: the pointer in window pixels
    double seconds = 0;  // Tick: time passed

    std::int32_t box = 0;  // 0: A, 1: B
    BoxParameter parameter = BoxParameter::X;
    float value = 0;
    bool clamped = false;  // SetParameter: kept in range, as the drag fields keep it
    bool degrees = false;  // TypeParameter
    bool on = false;
    InspectStage stage = InspectStage::All;
    std::int32_t index = 0;
    std::string text;
    std::string what;
    std::string contender;  // OpenCaseLine: the specifier of the contender to show with it (a lab's worst pair)
    std::array<Body, 2> pair{};
    FaceChoiceRules rules{};
};

// A box as the inspector keeps it: zero-filled, then sized with its mass.
Body InspectBox(Vec2 position, float rotation, Vec2 size, float mass);
// The pair the inspector starts with: B's corner in A's right face.
std::array<Body, 2> InspectDefaultPair();
// A fresh state showing `pair` (Home brings it back), fitted to `canvas`.
InspectorState InspectorStart(const std::array<Body, 2>& pair, const CanvasRect& canvas = {0, 0, 800, 600});

// The next state after `event`. The action of the result is that event's
// alone (None unless it asks for one).
InspectorState InspectorApply(InspectorState state, const InspectEvent& event);

// A status line, shown at once and fading later.
void InspectorSay(InspectorState& state, std::string text);
// How strongly the message shows, 1 down to 0 (0: none).
double MessageStrength(const InspectorState& state);

// The canvas moved or was resized; the view keeps its centre and zoom.
void InspectorSetCanvas(InspectorState& state, const CanvasRect& canvas);
// Fits the view to the pair (F).
void InspectorFit(InspectorState& state);
// Zooms to the question (G): the contacts and the reference face with a
// margin; with no contacts to the reference face, and with no face to the pair.
void InspectorZoomToContacts(InspectorState& state);

// Sets one parameter of a box. `clamped`: as a control would (sizes and
// positions kept in range); otherwise the exact value, whatever it is.
void InspectorSetParameter(InspectorState& state, std::int32_t box, BoxParameter p, float value, bool clamped);
float BoxParameterValue(const Body& box, BoxParameter p);

// Opens a read case file (shows its first case) or moves to case `index`.
void InspectorOpenCases(InspectorState& state, CaseFile file);
void InspectorGoToCase(InspectorState& state, std::int32_t index);
// Whether the pair shown differs, bit for bit, from the case it came from.
bool PairEdited(const InspectorState& state);
// Opens the pair of one case line (a lab's worst pair) as the start that
// Home brings back, fitted, and says `what` it is. An open case file stays
// open with no case shown. False, and why on the canvas, for a line that
// does not read.
bool InspectorOpenCaseLine(InspectorState& state, const std::string& line, const std::string& what);

// Whether `point` (world) lies in the box, edges included.
bool BoxContains(const Body& box, double x, double y);
// The box under a window pixel: B first, as it is drawn over A; -1 for neither.
std::int32_t InspectorBoxAt(const InspectorState& state, double sx, double sy);

// What the core would be given that the controls never produce: zero,
// negative or huge sizes, positions beyond the range, values not finite.
std::vector<std::string> PairWarnings(const std::array<Body, 2>& pair);

}  // namespace boxbed
