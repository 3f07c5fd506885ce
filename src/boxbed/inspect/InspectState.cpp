/*
 * Turns the inspector's state and one input event into the next state, with no drawing.
 * InspectorApply takes the state by value, clears the pending action, sends keys to OnKey and
 * handles the mouse itself. A mouse-down over a box records which box is dragged and either a grab
 * offset or a grab angle; later moves apply that record until mouse-up ends the drag. Every size
 * change goes through Resize, so both sides stay within kInspectMinSize..kInspectMaxSize.
 * InspectorPair hands the two boxes to ArbiterInit as A then B.
 */
#include <boxbed/inspect/InspectState.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <boxbed/platform/toolkit/Toolkit.hpp>

namespace boxbed {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kScaleStep = 1.1;  // one wheel notch or PageUp

// Clamps in double and rounds to float once: a width of 2 becomes 4, and 1500 becomes 1000.
float ClampSize(double v) { return ToSingle(std::clamp(v, double(kInspectMinSize), double(kInspectMaxSize))); }

// Both sides are clamped before BodySet, and the box's existing mass is passed back unchanged.
void Resize(Body& box, double w, double h) {
    BodySet(box, Vec2{ClampSize(w), ClampSize(h)}, box.mass);
}

void Move(Body& box, double dx, double dy) {
    // Adds in double and rounds once, so float error does not build up from several roundings.
    box.position = Vec2{ToSingle(double(box.position.x) + dx), ToSingle(double(box.position.y) + dy)};
}

void Turn(Body& box, double radians) { box.rotation = ToSingle(double(box.rotation) + radians); }

// Each side is clamped on its own, so the aspect ratio can change at the limits. For example,
// 120x4 scaled by 1/1.1 gives 109.1x3.64, and the height is then held at 4.
void Scale(Body& box, double factor) { Resize(box, box.width.x * factor, box.width.y * factor); }

// Angle of the pointer about the box's centre; y grows downward, so a
// growing angle turns clockwise on the screen, as a growing rotation does.
double PointerAngle(const Body& box, Vec2 p) {
    return std::atan2(double(p.y) - box.position.y, double(p.x) - box.position.x);
}

// Indexes boxes with `selected` unchecked, so `selected` must be 0 or 1. Shift gives a step of 10
// pixels instead of 1, and a turn of 15 degrees instead of 1.
InspectorState OnKey(InspectorState s, std::int16_t key, std::int16_t shift) {
    const bool big = (shift & kShiftMask) != 0;
    Body& box = s.boxes[std::size_t(s.selected)];
    const double step = big ? 10.0 : 1.0;
    const double turn = (big ? 15.0 : 1.0) * kDegree;
    switch (key) {
        case kKeyEscape: s.action = InspectAction::Quit; break;
        case kKeyF1 + 11: s.action = InspectAction::SaveScreenshot; break;  // F12
        case 'C': s.action = InspectAction::PrintCase; break;
        case 'H':
        case kKeyF1: s.help = !s.help; break;
        // InspectorStart rebuilds the whole record, which also ends any drag and selects B. Only
        // the help flag is carried over.
        case 'R': {
            const bool help = s.help;
            s = InspectorStart(s.start);
            s.help = help;
            s.message = "reset";
            break;
        }
        // Toggles between 0 and 1.
        case kKeyTab: s.selected = 1 - s.selected; break;
        case 'A': case '1': s.selected = 0; break;
        case 'B': case '2': s.selected = 1; break;
        case kKeyLeft: Move(box, -step, 0); break;
        case kKeyRight: Move(box, step, 0); break;
        // Up is negative y because y grows downward on the screen.
        case kKeyUp: Move(box, 0, -step); break;
        case kKeyDown: Move(box, 0, step); break;
        case 'Q': Turn(box, -turn); break;
        case 'E': Turn(box, turn); break;
        case 'J': Resize(box, double(box.width.x) - step, box.width.y); break;
        case 'L': Resize(box, double(box.width.x) + step, box.width.y); break;
        case 'K': Resize(box, box.width.x, double(box.width.y) - step); break;
        case 'I': Resize(box, box.width.x, double(box.width.y) + step); break;
        // One press multiplies both sides by 1.1; PageDown divides them by 1.1.
        case kKeyPageUp: case 107: Scale(box, kScaleStep); break;          // 107: keypad +
        case kKeyPageDown: case 109: Scale(box, 1.0 / kScaleStep); break;  // 109: keypad -
        default: break;
    }
    return s;
}

}  // namespace

Body InspectBox(Vec2 position, float rotation, Vec2 size, float mass) {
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

// The value-initialised fields give no help, no drag and no action. B starts selected.
InspectorState InspectorStart(const std::array<Body, 2>& pair) {
    InspectorState s{};
    s.boxes = pair;
    s.start = pair;
    s.selected = 1;
    return s;
}

// Multiplying by the transpose of the rotation undoes the rotation, which puts the point in the
// box's own frame. The point is then compared with the half sizes, and `<=` counts the edges as
// inside.
bool BoxContains(const Body& box, Vec2 point) {
    const Mat2 rotT = Mat2Transpose(Mat2FromAngle(box.rotation));
    const Vec2 local = Mat2MulVec2(rotT, Vec2Sub(point, box.position));
    return std::fabs(double(local.x)) <= 0.5 * box.width.x && std::fabs(double(local.y)) <= 0.5 * box.width.y;
}

// B is tested first because it is drawn over A, so a point in the overlap picks B.
std::int32_t InspectorBoxAt(const InspectorState& state, Vec2 point) {
    if (BoxContains(state.boxes[1], point)) return 1;
    if (BoxContains(state.boxes[0], point)) return 0;
    return -1;
}

// Clearing the action first means an action is reported only for the event that asked for it.
InspectorState InspectorApply(InspectorState s, const InspectEvent& e) {
    s.action = InspectAction::None;
    switch (e.kind) {
        case InspectEventKind::Key:
            return OnKey(std::move(s), e.key, e.shift);
        case InspectEventKind::MouseDown: {
            if (s.drag != InspectDrag::None) break;  // a second button joins the drag in progress
            const std::int32_t hit = InspectorBoxAt(s, e.point);
            if (hit < 0) break;
            // A right press, or a left press with Shift, turns the box; any other button is
            // ignored.
            const bool turn = e.button == kButtonRight || (e.button == kButtonLeft && (e.shift & kShiftMask));
            if (!turn && e.button != kButtonLeft) break;
            const Body& box = s.boxes[std::size_t(hit)];
            s.selected = hit;
            s.dragBox = hit;
            s.drag = turn ? InspectDrag::Turn : InspectDrag::Move;
            // Storing the offsets keeps the box from jumping to the pointer. For example, with a
            // rotation of 0.25 and a pointer angle of 1.0, grabAngle is -0.75; when the pointer
            // reaches 1.2, the rotation becomes 0.45.
            s.grabOffset = Vec2Sub(box.position, e.point);
            s.grabAngle = ToSingle(double(box.rotation) - PointerAngle(box, e.point));
            break;
        }
        case InspectEventKind::MouseMove: {
            Body& box = s.boxes[std::size_t(s.dragBox)];
            if (s.drag == InspectDrag::Move) box.position = Vec2Add(e.point, s.grabOffset);
            // A turn leaves the box's position fixed, so the pointer angle is measured about the
            // same centre throughout the drag.
            if (s.drag == InspectDrag::Turn) box.rotation = ToSingle(double(s.grabAngle) + PointerAngle(box, e.point));
            break;
        }
        case InspectEventKind::MouseUp:
            s.drag = InspectDrag::None;
            break;
        case InspectEventKind::Wheel: {
            // With no box under the pointer, the wheel scales the selected box. The factor is
            // 1.1^(wheel/kWheelDelta): one notch away from the user gives 1.1, and one toward the
            // user gives 1/1.1.
            std::int32_t target = InspectorBoxAt(s, e.point);
            if (target < 0) target = s.selected;
            s.selected = target;
            Scale(s.boxes[std::size_t(target)], std::pow(kScaleStep, double(e.wheel) / kWheelDelta));
            break;
        }
    }
    return s;
}

void InspectorPair(const InspectorState& state, Arbiter& pair) { ArbiterInit(pair, state.boxes[0], state.boxes[1]); }

}  // namespace boxbed
