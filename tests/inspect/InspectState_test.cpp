// (state, event) -> state: keys, mouse drags and the wheel, without a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include <boxbed/inspect/InspectState.hpp>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/platform/toolkit/Toolkit.hpp>

using namespace boxbed;

namespace {

// A at (-50, 0), 100 x 60, not turned; B at (60, 0), 40 x 40, not turned.
InspectorState Fresh() {
    // Fresh starts from A spanning x -100..0, y -30..30 and B spanning x 40..80, y -20..20, so the
    // two boxes do not overlap. Later tests rely on B (index 1) being the selected box after
    // InspectorStart.
    return InspectorStart({InspectBox(Vec2{-50, 0}, 0, Vec2{100, 60}, kInspectMassA),
                           InspectBox(Vec2{60, 0}, 0, Vec2{40, 40}, kInspectMassB)});
}

// The event is value-initialised, so the fields a key does not use (button, point, wheel) are
// zero.
InspectEvent Key(std::int16_t key, std::int16_t shift = 0) {
    InspectEvent e{};
    e.kind = InspectEventKind::Key;
    e.key = key;
    e.shift = shift;
    return e;
}

// Move events in these tests carry the button still held. A move with button 0 is a plain hover.
InspectEvent Mouse(InspectEventKind kind, std::int16_t button, float x, float y, std::int16_t shift = 0) {
    InspectEvent e{};
    e.kind = kind;
    e.button = button;
    e.shift = shift;
    e.point = Vec2{x, y};
    return e;
}

// The delta is in multiples of kWheelDelta, and the point decides which box the wheel acts on.
InspectEvent Wheel(std::int16_t delta, float x, float y) {
    InspectEvent e{};
    e.kind = InspectEventKind::Wheel;
    e.wheel = delta;
    e.point = Vec2{x, y};
    return e;
}

// One row of the key table: the expected change of x and y in world units, of the angle in
// degrees, and of width and height. The name becomes the test's suffix.
struct Nudge {
    const char* name;
    std::int16_t key, shift;
    double dx, dy, dDegrees, dw, dh;
};

class KeyNudge : public testing::TestWithParam<Nudge> {};

// Each key is tried with A selected and then with B selected, starting from a fresh state each
// time.
TEST_P(KeyNudge, ChangesOnlyTheSelectedBox) {
    const Nudge& n = GetParam();
    for (std::int32_t selected : {0, 1}) {
        InspectorState s = Fresh();
        s.selected = selected;
        const InspectorState before = s;
        s = InspectorApply(s, Key(n.key, n.shift));
        const Body& was = before.boxes[std::size_t(selected)];
        const Body& now = s.boxes[std::size_t(selected)];
        EXPECT_NEAR(now.position.x - was.position.x, n.dx, 1e-4);
        EXPECT_NEAR(now.position.y - was.position.y, n.dy, 1e-4);
        // Rotation is held in radians and turned into degrees here, so Q is one degree and Shift+E
        // fifteen.
        EXPECT_NEAR((now.rotation - was.rotation) * 180 / std::numbers::pi, n.dDegrees, 1e-4);
        EXPECT_NEAR(now.width.x - was.width.x, n.dw, 1e-4);
        EXPECT_NEAR(now.width.y - was.width.y, n.dh, 1e-4);
        // The mass properties follow the size.
        EXPECT_FLOAT_EQ(now.inertia, ToSingle(now.mass * (now.width.x * now.width.x + now.width.y * now.width.y) / 12));
        // The unselected box is compared byte for byte, so a change to any of its fields, not only
        // the five nudged ones, fails.
        const Body& other = s.boxes[std::size_t(1 - selected)];
        const Body& otherWas = before.boxes[std::size_t(1 - selected)];
        EXPECT_EQ(std::memcmp(&other, &otherWas, sizeof(Body)), 0) << "the other box changed";
        // A nudge only edits the state and asks nothing of the caller.
        EXPECT_EQ(s.action, InspectAction::None);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyNudge,
    testing::Values(Nudge{"Left", kKeyLeft, 0, -1, 0, 0, 0, 0}, Nudge{"ShiftLeft", kKeyLeft, kShiftMask, -10, 0, 0, 0, 0},
                    Nudge{"Right", kKeyRight, 0, 1, 0, 0, 0, 0}, Nudge{"Up", kKeyUp, 0, 0, -1, 0, 0, 0},
                    Nudge{"ShiftDown", kKeyDown, kShiftMask, 0, 10, 0, 0, 0}, Nudge{"Q", 'Q', 0, 0, 0, -1, 0, 0},
                    Nudge{"ShiftE", 'E', kShiftMask, 0, 0, 15, 0, 0}, Nudge{"J", 'J', 0, 0, 0, 0, -1, 0},
                    Nudge{"ShiftL", 'L', kShiftMask, 0, 0, 0, 10, 0}, Nudge{"K", 'K', 0, 0, 0, 0, 0, -1},
                    Nudge{"I", 'I', 0, 0, 0, 0, 0, 1}),
    [](const testing::TestParamInfo<Nudge>& i) { return std::string(i.param.name); });

// From 40 x 40, PageUp gives 44, a factor of 1.1. Keypad minus then brings the height back to 40
// (44 / 1.1). A hundred steps either way must stop exactly at the limits, both for the factor and
// for Shift+L's steps of 10.
TEST(InspectState, PageKeysScaleBothSidesAndSizesStayInRange) {
    InspectorState s = Fresh();  // B selected
    s = InspectorApply(s, Key(kKeyPageUp));
    EXPECT_FLOAT_EQ(s.boxes[1].width.x, 44.0f);
    s = InspectorApply(s, Key(109));  // keypad minus
    EXPECT_FLOAT_EQ(s.boxes[1].width.y, 40.0f);
    for (int i = 0; i < 100; ++i) s = InspectorApply(s, Key(kKeyPageDown));
    EXPECT_EQ(s.boxes[1].width.x, kInspectMinSize);
    for (int i = 0; i < 100; ++i) s = InspectorApply(s, Key('L', kShiftMask));
    EXPECT_EQ(s.boxes[1].width.x, kInspectMaxSize);
}

// Tab swaps the selection both ways. A or 1 select A, B or 2 select B, and A pressed with A
// already selected leaves it there.
TEST(InspectState, SelectionKeys) {
    struct Row { std::int16_t key; std::int32_t from, to; };
    for (const Row& r : {Row{kKeyTab, 0, 1}, Row{kKeyTab, 1, 0}, Row{'A', 1, 0}, Row{'B', 0, 1}, Row{'1', 1, 0},
                         Row{'2', 0, 1}, Row{'A', 0, 0}}) {
        InspectorState s = Fresh();
        s.selected = r.from;
        EXPECT_EQ(InspectorApply(s, Key(r.key)).selected, r.to) << "key " << r.key << " from " << r.from;
    }
}

// kKeyF1 + 11 is F12. Each action lasts one event only: the following Z must report None again.
TEST(InspectState, ActionKeysAskOnceAndHelpToggles) {
    struct Row { std::int16_t key; InspectAction action; };
    for (const Row& r : {Row{kKeyEscape, InspectAction::Quit}, Row{kKeyF1 + 11, InspectAction::SaveScreenshot},
                         Row{'C', InspectAction::PrintCase}, Row{'Z', InspectAction::None}}) {
        InspectorState s = InspectorApply(Fresh(), Key(r.key));
        EXPECT_EQ(s.action, r.action) << "key " << r.key;
        // The next event carries no leftover action.
        EXPECT_EQ(InspectorApply(s, Key('Z')).action, InspectAction::None);
    }
    // H and F1 toggle the same help flag, so H then F1 leaves it off.
    InspectorState s = Fresh();
    s = InspectorApply(s, Key('H'));
    EXPECT_TRUE(s.help);
    s = InspectorApply(s, Key(kKeyF1));
    EXPECT_FALSE(s.help);
}

// Before R: B moved 10 left, A selected, A turned one degree. R restores both boxes and the
// starting selection, but keeps help on and leaves "reset" as the message.
TEST(InspectState, ResetBringsTheStartingPairBackAndKeepsTheHelp) {
    InspectorState s = Fresh();
    s = InspectorApply(s, Key('H'));
    s = InspectorApply(s, Key(kKeyLeft, kShiftMask));
    s = InspectorApply(s, Key('A'));
    s = InspectorApply(s, Key('E'));
    s = InspectorApply(s, Key('R'));
    const InspectorState f = Fresh();
    EXPECT_EQ(std::memcmp(&s.boxes, &f.boxes, sizeof s.boxes), 0);
    EXPECT_EQ(s.selected, f.selected);
    EXPECT_TRUE(s.help);
    EXPECT_EQ(s.message, "reset");
}

// The press at (-70, 20) is (-20, +20) from A's centre at (-50, 0). With the pointer last at (-40,
// 45), the centre lands at (-20, 25), keeping that offset. The middle move does not change the
// result.
TEST(InspectState, LeftDragMovesTheBoxUnderThePointerKeepingTheGrab) {
    InspectorState s = Fresh();
    s = InspectorApply(s, Mouse(InspectEventKind::MouseDown, kButtonLeft, -70, 20));  // inside A, off centre
    EXPECT_EQ(s.selected, 0);
    EXPECT_EQ(s.drag, InspectDrag::Move);
    s = InspectorApply(s, Mouse(InspectEventKind::MouseMove, kButtonLeft, -60, 50));
    s = InspectorApply(s, Mouse(InspectEventKind::MouseMove, kButtonLeft, -40, 45));
    EXPECT_EQ(s.boxes[0].position.x, -20.0f);
    EXPECT_EQ(s.boxes[0].position.y, 25.0f);
    s = InspectorApply(s, Mouse(InspectEventKind::MouseUp, kButtonLeft, -40, 45));
    EXPECT_EQ(s.drag, InspectDrag::None);
    // After the button is released, moving the pointer moves neither box.
    s = InspectorApply(s, Mouse(InspectEventKind::MouseMove, 0, 200, 200));  // no longer dragging
    EXPECT_EQ(s.boxes[0].position.x, -20.0f);
    EXPECT_EQ(s.boxes[1].position.x, 60.0f);
}

// (0, 100) lies in neither box, so no drag starts and B stays selected.
TEST(InspectState, PressingOutsideBothBoxesDoesNothing) {
    const InspectorState s = InspectorApply(Fresh(), Mouse(InspectEventKind::MouseDown, kButtonLeft, 0, 100));
    EXPECT_EQ(s.drag, InspectDrag::None);
    EXPECT_EQ(s.selected, 1);
}

// Both a right drag and a Shift+left drag turn the box.
TEST(InspectState, RightDragOrShiftLeftDragTurnsAboutTheCentre) {
    for (const auto& [button, shift] : {std::pair<std::int16_t, std::int16_t>{kButtonRight, 0},
                                        std::pair<std::int16_t, std::int16_t>{kButtonLeft, kShiftMask}}) {
        InspectorState s = Fresh();
        s = InspectorApply(s, Key('A'));
        // Right of A's centre, then below it: a quarter turn clockwise on the screen.
        s = InspectorApply(s, Mouse(InspectEventKind::MouseDown, button, -20, 0, shift));
        // The press is 30 to the right of A's centre (angle 0), and the move is 25 below it (angle
        // atan2(25, 0) = pi / 2). The rotation becomes that change of pointer angle, and the
        // centre stays put.
        s = InspectorApply(s, Mouse(InspectEventKind::MouseMove, button, -50, 25, shift));
        EXPECT_EQ(s.drag, InspectDrag::Turn);
        EXPECT_NEAR(s.boxes[0].rotation, std::numbers::pi / 2, 1e-6);
        EXPECT_EQ(s.boxes[0].position.x, -50.0f) << "turning moved the box";
    }
}

// Two notches over A select A and scale it by 1.1 twice: 100 x 60 becomes 121 x 72.6. One notch
// down over empty space acts on the selected A: 121 / 1.1 = 110, and B stays 40 wide.
TEST(InspectState, TheWheelScalesTheBoxUnderThePointerElseTheSelectedOne) {
    InspectorState s = Fresh();
    s = InspectorApply(s, Wheel(2 * kWheelDelta, -50, 0));  // over A: two notches up
    EXPECT_EQ(s.selected, 0);
    EXPECT_NEAR(s.boxes[0].width.x, 121.0, 1e-3);
    EXPECT_NEAR(s.boxes[0].width.y, 72.6, 1e-3);
    s = InspectorApply(s, Wheel(-kWheelDelta, 0, 200));  // over nothing: the selected box, A
    EXPECT_NEAR(s.boxes[0].width.x, 110.0, 1e-3);
    EXPECT_EQ(s.boxes[1].width.x, 40.0f);
}

// With B at (-10, 0) it spans x -30..10 and covers A's right part. At (-10, 0) both boxes contain
// the point and B's index is returned. A miss gives -1.
TEST(InspectState, BIsHitFirstWhereTheBoxesOverlapAndTurnedBoxesAreHitByTheirShape) {
    InspectorState s = Fresh();
    s.boxes[1].position = Vec2{-10, 0};  // over A's right part
    EXPECT_EQ(InspectorBoxAt(s, Vec2{-10, 0}), 1);
    EXPECT_EQ(InspectorBoxAt(s, Vec2{-90, 0}), 0);
    EXPECT_EQ(InspectorBoxAt(s, Vec2{0, 80}), -1);
    // A 40 x 40 square turned 45 degrees reaches 28.28 along the axes, not its corners.
    const Body diamond = InspectBox(Vec2{0, 0}, ToSingle(std::numbers::pi / 4), Vec2{40, 40}, 1);
    EXPECT_TRUE(BoxContains(diamond, Vec2{28, 0}));
    // (19, 19.5) would pass an axis-aligned 20-unit test, but in the turned frame it lies (19 +
    // 19.5) / sqrt(2) = 27.2 along an axis, past the half side of 20.
    EXPECT_FALSE(BoxContains(diamond, Vec2{19, 19.5f}));
    EXPECT_FALSE(BoxContains(diamond, Vec2{29, 0}));
}

// InspectorPair copies A into body1 and B into body2, byte for byte.
TEST(InspectState, ThePairKeepsAFirst) {
    InspectorState s = Fresh();
    Arbiter pair{};
    InspectorPair(s, pair);
    EXPECT_EQ(std::memcmp(&pair.body1, &s.boxes[0], sizeof(Body)), 0);
    EXPECT_EQ(std::memcmp(&pair.body2, &s.boxes[1], sizeof(Body)), 0);
}

// CollideBoxes returns how many of the two contacts it filled; the default pair must give both.
TEST(InspectState, TheDefaultPairTouchesWithTwoContacts) {
    const auto pair = InspectDefaultPair();
    std::array<Contact, 2> c{};
    EXPECT_EQ(CollideBoxes(c, pair[0], pair[1]), 2);
}

}  // namespace
