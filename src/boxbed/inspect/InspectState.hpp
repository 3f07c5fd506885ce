// InspectState: the inspector's state as one plain record, the input events
// it reacts to, and the one function that turns (state, event) into the next
// state. Nothing here draws or touches a window: the shell (frmInspect)
// feeds events in and carries out the action a state asks for.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <boxbed/physics/modArbiter.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

// A is the heavier so that ArbiterInit keeps it first, as CollideBoxes' first body.
constexpr float kInspectMassA = 2.0f;
constexpr float kInspectMassB = 1.0f;
// Box sizes stay in this range, whatever the input.
constexpr float kInspectMinSize = 4.0f;
constexpr float kInspectMaxSize = 1000.0f;

enum class InspectAction { None, Quit, SaveScreenshot, PrintCase };
enum class InspectDrag { None, Move, Turn };

struct InspectorState {
    std::array<Body, 2> boxes;  // A and B
    std::array<Body, 2> start;  // what R brings back
    std::int32_t selected;      // 0: A, 1: B
    bool help;                  // the help overlay is shown
    InspectDrag drag;
    std::int32_t dragBox;
    Vec2 grabOffset;            // Move: box centre minus pointer at the grab
    float grabAngle;            // Turn: box angle minus pointer angle about the centre at the grab
    InspectAction action;       // asked of the shell by the last event
    std::string message;        // one status line under the figures
};

enum class InspectEventKind { Key, MouseDown, MouseUp, MouseMove, Wheel };

struct InspectEvent {
    InspectEventKind kind;
    std::int16_t key;     // Key: the virtual-key code
    std::int16_t shift;   // modifier bits (kShiftMask, ...)
    std::int16_t button;  // MouseDown/Up: the button; MouseMove: the held ones
    std::int16_t wheel;   // Wheel: kWheelDelta per notch, positive away from the user
    Vec2 point;           // mouse events: the pointer in world coordinates
};

// A box as the inspector keeps it: zero-filled, then sized with its mass.
Body InspectBox(Vec2 position, float rotation, Vec2 size, float mass);
// The pair the inspector starts with: A and B touching with two contacts.
std::array<Body, 2> InspectDefaultPair();
// A fresh state showing `pair`, which R brings back.
InspectorState InspectorStart(const std::array<Body, 2>& pair);

// The next state after `event`. The action of the result is that event's
// alone (None unless it asks for one).
InspectorState InspectorApply(InspectorState state, const InspectEvent& event);

// Whether `point` (world) lies in the box, edges included.
bool BoxContains(const Body& box, Vec2 point);
// The box under `point`: B first, as it is drawn over A; -1 for neither.
std::int32_t InspectorBoxAt(const InspectorState& state, Vec2 point);

// The pair as the core sees it: A as body1, B as body2.
void InspectorPair(const InspectorState& state, Arbiter& pair);

}  // namespace boxbed
