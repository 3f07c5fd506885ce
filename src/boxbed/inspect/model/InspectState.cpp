/*
 * Holds the inspector's reducer: InspectorApply takes a state and an event and returns the next
 * state. It sends keys to OnKey, mouse events to the drag handlers, and typed text through parsing
 * to InspectorSetParameter. Keyboard and drag edits go through clamping helpers that keep sizes
 * and positions in range and round them to single. A drag is set up in three steps: OnMouseDown
 * records its kind, box and grab offsets, OnMouseMove applies them, and MouseUp ends it. Loading a
 * case sets both boxes and start, so Home returns to the loaded pair, and PairEdited compares the
 * current boxes bit for bit with the case shown.
 */
#include <boxbed/inspect/model/InspectState.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <string_view>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/physics/BoxCorners.hpp>

namespace boxbed {

namespace {

// Radians per degree.
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kScaleStep = 1.1;  // PageUp, keypad +, Ctrl + one wheel notch

float ClampSize(double v) {
    // std::clamp returns a NaN unchanged, so NaN is caught first and given the smallest size;
    // infinities clamp to the bounds.
    if (std::isnan(v)) return kInspectMinSize;
    return ToSingle(std::clamp(v, double(kInspectMinSize), double(kInspectMaxSize)));
}
float ClampPosition(double v) {
    // NaN becomes 0 for the same reason; any other value is clamped to ±kInspectMaxPosition.
    if (std::isnan(v)) return 0.0f;
    return ToSingle(std::clamp(v, -double(kInspectMaxPosition), double(kInspectMaxPosition)));
}

// Both sizes are clamped, and the new size goes through BodySet with the box's own mass.
void Resize(Body& box, double w, double h) { BodySet(box, Vec2{ClampSize(w), ClampSize(h)}, box.mass); }
void Move(Body& box, double dx, double dy) {
    // The sum is taken in double, then clamped and rounded once.
    box.position = Vec2{ClampPosition(double(box.position.x) + dx), ClampPosition(double(box.position.y) + dy)};
}
// Rotation is added in double and rounded, and it is never wrapped to a range.
void Turn(Body& box, double radians) { box.rotation = ToSingle(double(box.rotation) + radians); }
// For example, 100 × 50 scaled by 1.1 becomes 110 × 55, and Resize then clamps it.
void Scale(Body& box, double factor) { Resize(box, box.width.x * factor, box.width.y * factor); }

// Angle of the pointer about the box's centre; y grows downward, so a
// growing angle turns clockwise on the screen, as a growing rotation does.
double PointerAngle(const Body& box, DPoint w) {
    return std::atan2(w.y - double(box.position.y), w.x - double(box.position.x));
}

DPoint World(const InspectorState& s, double x, double y) { return ScreenToWorld(s.camera, s.canvas, x, y); }

void StepStage(InspectorState& s, int by) {
    // Adding the stage count keeps the sum non-negative, so stepping back from the first stage
    // wraps to the last.
    const int n = (int(s.stage) + by + kInspectStageCount) % kInspectStageCount;
    s.stage = InspectStage(n);
    InspectorSay(s, std::string("stage: ") + StageName(s.stage));
}

InspectorState OnKey(InspectorState s, int key, int mods) {
    const bool big = (mods & kShiftMask) != 0;
    // The selected box is bound before the switch, so the movement keys act on the box that was
    // selected when the key arrived.
    Body& box = s.boxes[std::size_t(s.selected)];
    // The nudge follows the camera's scale, and Shift makes it ten times larger; a turn is 1° or
    // 15° with Shift.
    const double step = NudgeStep(s.camera.scale) * (big ? 10.0 : 1.0);
    const double turn = (big ? 15.0 : 1.0) * kDegree;
    switch (key) {
        case kKeyEscape:
            // With the help open, Escape closes the help only.
            if (s.help)
                s.help = false;
            else
                s.action = InspectAction::Quit;
            break;
        case kKeyF12: s.action = InspectAction::SaveScreenshot; break;
        case 'C': s.action = InspectAction::CopyCase; break;
        case 'H':
        case kKeyF1: s.help = !s.help; break;
        case kKeyHome: {
            // Start holds the pair set by InspectorStart or by the last case opened.
            s.boxes = s.start;
            InspectorSay(s, "reset");
            break;
        }
        case 'R':
            s.rulesShown = !s.rulesShown;
            InspectorSay(s, s.rulesShown ? "other rules shown" : "other rules hidden");
            break;
        case 'F': InspectorFit(s); break;
        case 'G': InspectorZoomToContacts(s); break;
        case 'N':
            // Shift+N goes back one case; InspectorGoToCase clamps, so the first and last cases
            // are ends, not wrap points.
            if (s.cases.entries.empty())
                InspectorSay(s, "no case file open");
            else
                InspectorGoToCase(s, s.caseIndex + (big ? -1 : 1));
            break;
        case 'S': StepStage(s, big ? -1 : 1); break;
        case 'P':
            s.peerShown = !s.peerShown;
            InspectorSay(s, s.peerShown ? "peer shown" : "peer hidden");
            break;
        case 'O':
            s.exactShown = !s.exactShown;
            InspectorSay(s, s.exactShown ? "exact overlap shown" : "exact overlap hidden");
            break;
        // While Space is held, a left drag pans (see OnMouseDown); KeyUp of Space clears it.
        case kKeySpace: s.spaceHeld = true; break;
        case kKeyTab: s.selected = 1 - s.selected; break;
        case 'A': case '1': s.selected = 0; break;
        case 'B': case '2': s.selected = 1; break;
        case kKeyLeft: Move(box, -step, 0); break;
        case kKeyRight: Move(box, step, 0); break;
        // Screen y grows downward, so Up subtracts.
        case kKeyUp: Move(box, 0, -step); break;
        case kKeyDown: Move(box, 0, step); break;
        case 'Q': Turn(box, -turn); break;
        case 'E': Turn(box, turn); break;
        case 'J': Resize(box, double(box.width.x) - step, box.width.y); break;
        case 'L': Resize(box, double(box.width.x) + step, box.width.y); break;
        case 'K': Resize(box, box.width.x, double(box.width.y) - step); break;
        case 'I': Resize(box, box.width.x, double(box.width.y) + step); break;
        case kKeyPageUp: case kKeyAdd: Scale(box, kScaleStep); break;
        case kKeyPageDown: case kKeySubtract: Scale(box, 1.0 / kScaleStep); break;
        default: break;
    }
    // The state was taken by value and is returned changed.
    return s;
}

void OnMouseDown(InspectorState& s, const InspectEvent& e) {
    if (s.drag != InspectDrag::None) return;  // a second button joins the drag in progress
    const bool pan = e.button == kButtonMiddle || (e.button == kButtonLeft && s.spaceHeld);
    // A pan skips the hit test entirely.
    const std::int32_t hit = pan ? -1 : InspectorBoxAt(s, e.x, e.y);
    if (pan || (hit < 0 && e.button == kButtonLeft)) {
        // Empty canvas under the left button pans as well.
        s.drag = InspectDrag::Pan;
        s.grabX = e.x, s.grabY = e.y;
        return;
    }
    // Any button other than left over empty canvas does nothing.
    if (hit < 0) return;
    // The right button, or Shift with the left, turns the box; a plain left drag moves it.
    const bool turn = e.button == kButtonRight || (e.button == kButtonLeft && (e.mods & kShiftMask));
    if (!turn && e.button != kButtonLeft) return;
    const Body& box = s.boxes[std::size_t(hit)];
    const DPoint w = World(s, e.x, e.y);
    s.selected = hit;
    s.dragBox = hit;
    s.drag = turn ? InspectDrag::Turn : InspectDrag::Move;
    // The offset from pointer to centre keeps the grabbed point under the pointer, so the box does
    // not jump to it.
    s.grabX = double(box.position.x) - w.x;
    s.grabY = double(box.position.y) - w.y;
    // The angle offset makes the rotation follow the change in pointer angle from here on, with no
    // jump at the start.
    s.grabAngle = double(box.rotation) - PointerAngle(box, w);
}

void OnMouseMove(InspectorState& s, const InspectEvent& e) {
    Body& box = s.boxes[std::size_t(s.dragBox)];
    const DPoint w = World(s, e.x, e.y);
    switch (s.drag) {
        case InspectDrag::Move:
            box.position = Vec2{ClampPosition(w.x + s.grabX), ClampPosition(w.y + s.grabY)};
            break;
        // The new rotation is the grab offset plus the pointer's current angle about the box
        // centre.
        case InspectDrag::Turn: box.rotation = ToSingle(s.grabAngle + PointerAngle(box, w)); break;
        case InspectDrag::Pan:
            // The camera pans by the screen movement since the last event, then the grab point is
            // reset so movements are not counted twice.
            s.camera = CameraPan(s.camera, e.x - s.grabX, e.y - s.grabY);
            s.grabX = e.x, s.grabY = e.y;
            break;
        case InspectDrag::None: break;
    }
}

void OnWheel(InspectorState& s, const InspectEvent& e) {
    if (e.mods & kCtrlMask) {
        // Ctrl + wheel scales the box under the pointer, else the selected one.
        std::int32_t target = InspectorBoxAt(s, e.x, e.y);
        if (target < 0) target = s.selected;
        // The scaled box also becomes the selected one.
        s.selected = target;
        // Each notch multiplies by 1.1: two notches give 1.21, and -1 gives 1/1.1.
        Scale(s.boxes[std::size_t(target)], std::pow(kScaleStep, e.wheel));
        return;
    }
    // Without Ctrl, the wheel zooms the camera about the pointer's screen position.
    s.camera = CameraZoomAt(s.camera, s.canvas, e.x, e.y, std::pow(kCameraWheelStep, e.wheel));
}

}  // namespace

const char* StageName(InspectStage stage) {
    switch (stage) {
        case InspectStage::All: return "all";
        case InspectStage::Incident: return "incident edge as found";
        case InspectStage::FirstClip: return "after the first clip";
        case InspectStage::SecondClip: return "after the second clip";
        case InspectStage::Dropped: return "points dropped";
        case InspectStage::OnFace: return "points moved onto the face";
    }
    // Reached only for a value outside the enum.
    return "all";
}

Body InspectBox(Vec2 position, float rotation, Vec2 size, float mass) {
    // The body is value-initialised, then given its size and mass before position and rotation are
    // set.
    Body b{};
    BodySet(b, size, mass);
    b.position = position;
    b.rotation = rotation;
    return b;
}

std::array<Body, 2> InspectDefaultPair() {
    // B's lower-left corner region overlaps A's right face: the reference
    // face is A's, B's left edge is incident and both side lines clip it.
    return {InspectBox(Vec2{-70, 10}, 0.0f, Vec2{160, 100}, kInspectMassA),
            InspectBox(Vec2{60, -30}, 0.25f, Vec2{120, 120}, kInspectMassB)};
}

InspectorState InspectorStart(const std::array<Body, 2>& pair, const CanvasRect& canvas) {
    InspectorState s{};
    s.boxes = pair;
    s.start = pair;
    s.canvas = canvas;
    // The new state starts with its camera fitted to the pair.
    InspectorFit(s);
    return s;
}

void InspectorSay(InspectorState& s, std::string text) {
    s.message = std::move(text);
    // Resetting the age brings a new message back to full strength.
    s.messageAge = 0;
}

double MessageStrength(const InspectorState& s) {
    // Full strength for kMessageHold seconds, then a straight fade over kMessageFade; halfway
    // through the fade the strength is 0.5.
    if (s.message.empty() || s.messageAge >= kMessageHold + kMessageFade) return 0;
    if (s.messageAge <= kMessageHold) return 1;
    return 1 - (s.messageAge - kMessageHold) / kMessageFade;
}

// Only the canvas rectangle changes; the camera is not fitted again.
void InspectorSetCanvas(InspectorState& s, const CanvasRect& canvas) { s.canvas = canvas; }

void InspectorFit(InspectorState& s) { s.camera = CameraFit(s.camera, s.canvas, s.boxes); }

void InspectorZoomToContacts(InspectorState& s) {
    // A fresh report of the current boxes, made just to find the points to frame.
    const PairReport r = MakePairReport(s.boxes, ReportOptions{false, false});
    // With no reference face chosen there are no contacts to frame, so the whole pair is fitted
    // instead.
    if (ReportAxis(r) == 0) {
        InspectorFit(s);
        return;
    }
    const auto ends = ReferenceFaceEnds(r.trace);
    std::vector<DPoint> points(ends.begin(), ends.end());
    // The points are the two ends of the reference face plus at most the first two contacts.
    for (std::int32_t i = 0; i < std::min(r.count, 2); ++i)
        points.push_back({r.contacts[std::size_t(i)].position.x, r.contacts[std::size_t(i)].position.y});
    s.camera = CameraFitPoints(s.camera, s.canvas, points, 1e-9);
}

float BoxParameterValue(const Body& b, BoxParameter p) {
    switch (p) {
        case BoxParameter::X: return b.position.x;
        case BoxParameter::Y: return b.position.y;
        case BoxParameter::Angle: return b.rotation;
        case BoxParameter::Width: return b.width.x;
        case BoxParameter::Height: return b.width.y;
    }
    // Reached only for a value outside the enum.
    return 0;
}

void InspectorSetParameter(InspectorState& s, std::int32_t index, BoxParameter p, float v, bool clamped) {
    // `index & 1` always picks a box: 3 gives box 1, and so does -1.
    Body& b = s.boxes[std::size_t(index & 1)];
    switch (p) {
        // Unclamped values are set exactly as given, even when out of range or not finite;
        // PairWarnings reports such boxes.
        case BoxParameter::X: b.position.x = clamped ? ClampPosition(v) : v; break;
        case BoxParameter::Y: b.position.y = clamped ? ClampPosition(v) : v; break;
        // Angle is never clamped.
        case BoxParameter::Angle: b.rotation = v; break;
        case BoxParameter::Width: BodySet(b, Vec2{clamped ? ClampSize(v) : v, b.width.y}, b.mass); break;
        case BoxParameter::Height: BodySet(b, Vec2{b.width.x, clamped ? ClampSize(v) : v}, b.mass); break;
    }
}

void InspectorOpenCases(InspectorState& s, CaseFile file) {
    s.cases = std::move(file);
    // The index stays -1 when the file is empty, so no case counts as shown and PairEdited is
    // false.
    s.caseIndex = -1;
    if (s.cases.entries.empty()) {
        InspectorSay(s, "no cases in " + s.cases.path);
        return;
    }
    InspectorGoToCase(s, 0);
}

void InspectorGoToCase(InspectorState& s, std::int32_t index) {
    const auto n = std::int32_t(s.cases.entries.size());
    if (n == 0) return;
    // An index out of range is pulled to an end: -1 goes to 0, and n goes to n - 1.
    index = std::clamp(index, 0, n - 1);
    s.caseIndex = index;
    const CaseEntry& e = s.cases.entries[std::size_t(index)];
    s.boxes = e.pair;
    s.start = e.pair;
    // Any drag in progress ends, since its box has been replaced.
    s.drag = InspectDrag::None;
    InspectorFit(s);
    // The case number is shown 1-based, beside its line in the file.
    InspectorSay(s, "case " + std::to_string(index + 1) + " of " + std::to_string(n) + " (line " +
                        std::to_string(e.line) + ")");
}

bool InspectorOpenCaseLine(InspectorState& s, const std::string& line, const std::string& what) {
    std::string why;
    const std::optional<CaseEntry> e = ReadCaseLine(line, &why);
    // On failure the boxes are left as they were, and only the message changes.
    if (!e) {
        InspectorSay(s, "cannot open " + what + ": " + why);
        return false;
    }
    // No case of the file is shown now: the panel must not call this pair
    // an edit of one.
    s.caseIndex = -1;
    s.boxes = e->pair;
    s.start = e->pair;
    s.drag = InspectDrag::None;
    InspectorFit(s);
    InspectorSay(s, "opened " + what);
    return true;
}

bool BoxContains(const Body& box, double x, double y) {
    const DPoint l = WorldToBox(box, x, y);
    // The absolute widths let a box with a negative size still be hit.
    return std::fabs(l.x) <= 0.5 * std::fabs(double(box.width.x)) &&
           std::fabs(l.y) <= 0.5 * std::fabs(double(box.width.y));
}

std::int32_t InspectorBoxAt(const InspectorState& s, double sx, double sy) {
    const DPoint w = World(s, sx, sy);
    // B is tested first, so where the boxes overlap, the pointer picks B.
    if (BoxContains(s.boxes[1], w.x, w.y)) return 1;
    if (BoxContains(s.boxes[0], w.x, w.y)) return 0;
    return -1;
}

std::vector<std::string> PairWarnings(const std::array<Body, 2>& pair) {
    std::vector<std::string> out;
    const char* names[2] = {"A", "B"};
    for (int k = 0; k < 2; ++k) {
        const Body& b = pair[std::size_t(k)];
        const std::string who = names[k];
        // All five values are checked; one warning covers any that is not finite.
        const float values[5] = {b.position.x, b.position.y, b.rotation, b.width.x, b.width.y};
        bool finite = true;
        for (float v : values) finite &= std::isfinite(v);
        if (!finite) out.push_back(who + " has a value that is not finite");
        for (float w : {b.width.x, b.width.y}) {
            // Each dimension is checked on its own, so a box with both sizes zero first gives the
            // same message twice.
            if (w == 0) out.push_back(who + " has a zero size");
            else if (w < 0) out.push_back(who + " has a negative size");
            else if (w > kInspectMaxSize) out.push_back(who + " is larger than " + std::to_string(int(kInspectMaxSize)));
        }
        if (std::fabs(b.position.x) > kInspectMaxPosition || std::fabs(b.position.y) > kInspectMaxPosition)
            out.push_back(who + " lies beyond " + std::to_string(int(kInspectMaxPosition)) + " from the origin");
    }
    // std::unique drops adjacent repeats, which removes the doubled size message of one box.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

namespace {

// A typed value: the exact single it reads as (blanks around it forgiven in
// a field), set as it is; in degrees, the single nearest to it in radians.
void OnTyped(InspectorState& s, const InspectEvent& e) {
    // Leading and trailing spaces and tabs are trimmed; for example, "  2.5 " is parsed as "2.5".
    const std::size_t first = e.text.find_first_not_of(" \t");
    const std::size_t last = e.text.find_last_not_of(" \t");
    // Text that is empty or only blanks never reaches the parser and is reported as not a number.
    const std::optional<float> v =
        first == std::string::npos ? std::nullopt
                                   : ParseSingle(std::string_view(e.text).substr(first, last - first + 1));
    if (!v) {
        InspectorSay(s, "not a number: \"" + e.text + "\"");
        return;
    }
    // The degrees flag always targets the angle. The conversion is done in double and rounded once
    // to single.
    const BoxParameter p = e.degrees ? BoxParameter::Angle : e.parameter;
    InspectorSetParameter(s, e.box, p, e.degrees ? ToSingle(double(*v) * std::numbers::pi / 180) : *v, false);
}

}  // namespace

InspectorState InspectorApply(InspectorState s, const InspectEvent& e) {
    // The action is reset on every event, so Quit, screenshot and copy each last only for the step
    // that sets them.
    s.action = InspectAction::None;
    switch (e.kind) {
        case InspectEventKind::Key: return OnKey(std::move(s), e.key, e.mods);
        case InspectEventKind::KeyUp:
            if (e.key == kKeySpace) s.spaceHeld = false;
            break;
        case InspectEventKind::MouseDown: OnMouseDown(s, e); break;
        case InspectEventKind::MouseMove: OnMouseMove(s, e); break;
        case InspectEventKind::MouseUp: s.drag = InspectDrag::None; break;
        case InspectEventKind::Wheel: OnWheel(s, e); break;
        case InspectEventKind::Tick:
            // The message is cleared once its strength reaches 0.
            s.messageAge += e.seconds;
            if (MessageStrength(s) <= 0) s.message.clear();
            break;
        case InspectEventKind::SelectBox:
            // Any other box value is ignored.
            if (e.box == 0 || e.box == 1) s.selected = e.box;
            break;
        case InspectEventKind::SetParameter: InspectorSetParameter(s, e.box, e.parameter, e.value, e.clamped); break;
        case InspectEventKind::TypeParameter: OnTyped(s, e); break;
        case InspectEventKind::ShowStage: s.stage = e.stage; break;
        case InspectEventKind::ShowExact: s.exactShown = e.on; break;
        case InspectEventKind::ShowPeer: s.peerShown = e.on; break;
        case InspectEventKind::ShowContender:
            // Bounded: an index is a contender's place, never a size to allocate.
            if (e.index >= 0 && e.index < kInspectMaxContenders) {
                // New slots start as shown, and the list grows only to index + 1.
                if (std::size_t(e.index) >= s.contendersShown.size()) s.contendersShown.resize(std::size_t(e.index) + 1, true);
                s.contendersShown[std::size_t(e.index)] = e.on;
            }
            break;
        case InspectEventKind::GoToCase: InspectorGoToCase(s, e.index); break;
        case InspectEventKind::OpenPair:
            // Only the boxes are replaced: start, caseIndex and the camera keep their values.
            s.boxes = e.pair;
            InspectorSay(s, e.text);
            break;
        case InspectEventKind::OpenCaseLine: InspectorOpenCaseLine(s, e.text, e.what); break;
        case InspectEventKind::SetRules: s.rules = e.rules; break;
    }
    return s;
}

bool PairEdited(const InspectorState& s) {
    // With no case shown, the pair is never counted as edited.
    if (s.caseIndex < 0 || s.caseIndex >= std::int32_t(s.cases.entries.size())) return false;
    const auto& line = s.cases.entries[std::size_t(s.caseIndex)].pair;
    // Bit for bit: -0 for 0 or another NaN is an edit as well.
    const auto bits = [](const Body& b) {
        return std::array<std::uint32_t, 5>{std::bit_cast<std::uint32_t>(b.position.x),
                                            std::bit_cast<std::uint32_t>(b.position.y),
                                            std::bit_cast<std::uint32_t>(b.rotation),
                                            std::bit_cast<std::uint32_t>(b.width.x),
                                            std::bit_cast<std::uint32_t>(b.width.y)};
    };
    // Either box differing in any of its five values counts as an edit.
    return bits(s.boxes[0]) != bits(line[0]) || bits(s.boxes[1]) != bits(line[1]);
}

}  // namespace boxbed
