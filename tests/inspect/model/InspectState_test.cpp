// (state, event) -> state without a window: keys, drags, the view, messages,
// case files and the values the controls may and may not produce.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <limits>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>

#include "InspectFixture.hpp"

using namespace boxbed;

namespace {

using inspect_fixture::Fresh;
using inspect_fixture::kCanvas;

// Builds a key event for the reducer; only the kind, the key code and the modifier mask are set
// here.
InspectEvent Key(int key, int mods = 0) {
    InspectEvent e;
    e.kind = InspectEventKind::Key;
    e.key = key;
    e.mods = mods;
    return e;
}

// Builds a pointer event at world point (wx, wy), which holds only for the fixture's camera at
// centre (0, 0) and one pixel per unit on the 800 x 600 canvas. For example, B's centre (60, 0)
// becomes window (460, 300). World y is added to the window y as it stands, so a larger y lies
// lower on the screen.
InspectEvent Mouse(InspectEventKind kind, int button, double wx, double wy, int mods = 0) {
    InspectEvent e;
    e.kind = kind;
    e.button = button;
    e.mods = mods;
    e.x = 400 + wx;  // world to window at one pixel per unit
    e.y = 300 + wy;
    return e;
}

// Feeds the events through the reducer in the order given, each result into the next, so a press,
// its moves and its release must be listed in that order.
InspectorState Apply(InspectorState s, std::initializer_list<InspectEvent> events) {
    for (const InspectEvent& e : events) s = InspectorApply(std::move(s), e);
    return s;
}

// One key's expected change: dx, dy, dw and dh are in screen pixels and get scaled to world units,
// while dDegrees is taken as it is.
struct Nudge {
    const char* name;
    int key, mods;
    double dx, dy, dDegrees, dw, dh;
};

// Value-parameterised suite, so each Nudge row runs as its own named test.
class KeyNudge : public testing::TestWithParam<Nudge> {};

// Each row runs at two zooms and with each box selected, so the step must follow the camera and
// touch only the selected box.
TEST_P(KeyNudge, ChangesOnlyTheSelectedBoxByOneScreenPixel) {
    const Nudge& n = GetParam();
    for (double scale : {1.0, 100.0}) {  // at 100 pixels per unit a pixel is 0.01
        for (std::int32_t selected : {0, 1}) {
            InspectorState s = Fresh();
            s.camera.scale = scale;
            s.selected = selected;
            // A full copy taken before the key, for comparing both boxes afterwards.
            const InspectorState before = s;
            s = InspectorApply(s, Key(n.key, n.mods));
            const Body& was = before.boxes[std::size_t(selected)];
            const Body& now = s.boxes[std::size_t(selected)];
            // The world size of one screen pixel: 1 at scale 1 and 0.01 at scale 100. NudgeStep
            // returns exactly these values at these two scales, so each row's pixel count times px
            // is the expected change.
            const double px = 1 / scale;
            EXPECT_NEAR(now.position.x - was.position.x, n.dx * px, 1e-4) << "scale " << scale;
            EXPECT_NEAR(now.position.y - was.position.y, n.dy * px, 1e-4);
            // Rotation is held in radians, so it is turned into degrees to compare with the row;
            // Q's one degree does not depend on the zoom.
            EXPECT_NEAR((now.rotation - was.rotation) * 180 / std::numbers::pi, n.dDegrees, 1e-4);
            EXPECT_NEAR(now.width.x - was.width.x, n.dw * px, 1e-4);
            EXPECT_NEAR(now.width.y - was.width.y, n.dh * px, 1e-4);
            // The mass properties follow the size.
            EXPECT_FLOAT_EQ(now.inertia,
                            ToSingle(now.mass * (now.width.x * now.width.x + now.width.y * now.width.y) / 12));
            // The unselected box is compared byte for byte, which is stricter than ==: a 0 turned
            // into -0, or any recomputed field, would show up.
            const Body& other = s.boxes[std::size_t(1 - selected)];
            EXPECT_EQ(std::memcmp(&other, &before.boxes[std::size_t(1 - selected)], sizeof(Body)), 0);
            // A nudge asks nothing of the host.
            EXPECT_EQ(s.action, InspectAction::None);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyNudge,
    testing::Values(Nudge{"Left", kKeyLeft, 0, -1, 0, 0, 0, 0},
                    Nudge{"ShiftLeft", kKeyLeft, kShiftMask, -10, 0, 0, 0, 0},
                    Nudge{"Right", kKeyRight, 0, 1, 0, 0, 0, 0}, Nudge{"Up", kKeyUp, 0, 0, -1, 0, 0, 0},
                    Nudge{"ShiftDown", kKeyDown, kShiftMask, 0, 10, 0, 0, 0}, Nudge{"Q", 'Q', 0, 0, 0, -1, 0, 0},
                    Nudge{"ShiftE", 'E', kShiftMask, 0, 0, 15, 0, 0}, Nudge{"J", 'J', 0, 0, 0, 0, -1, 0},
                    Nudge{"ShiftL", 'L', kShiftMask, 0, 0, 0, 10, 0}, Nudge{"K", 'K', 0, 0, 0, 0, 0, -1},
                    Nudge{"I", 'I', 0, 0, 0, 0, 0, 1}),
    [](const testing::TestParamInfo<Nudge>& i) { return std::string(i.param.name); });

// The step is one pixel's world size rounded down to 1, 2 or 5 times a power of ten. For example,
// scale 0.3 gives 3.33, which rounds down to 2; scale 3 gives 0.333, which rounds down to 0.2;
// scale 150 gives 0.00667, which rounds down to 0.005.
TEST(InspectState, NudgeStepIsOneScreenPixelRoundedDownToOneTwoFive) {
    struct Row { double scale, step; };
    for (const Row& r : {Row{1, 1}, Row{0.5, 2}, Row{0.3, 2}, Row{0.1, 10}, Row{3, 0.2}, Row{100, 0.01}, Row{150, 0.005}})
        EXPECT_DOUBLE_EQ(NudgeStep(r.scale), r.step) << "scale " << r.scale;
}

// PageUp takes B's width from 40 to 44, and after Subtract the height still reads 40. Then 300
// PageDowns pin the width at the least size, 200 Shift-L presses of ten pixels pin it at the
// greatest, and 200 Shift-Right presses pin x at the position limit. The final check requires all
// these limits to lie inside what PairWarnings accepts.
TEST(InspectState, SizesAndPositionsFromTheControlsStayInRange) {
    InspectorState s = Fresh();  // B selected
    s = InspectorApply(s, Key(kKeyPageUp));
    EXPECT_FLOAT_EQ(s.boxes[1].width.x, 44.0f);
    s = InspectorApply(s, Key(kKeySubtract));
    EXPECT_FLOAT_EQ(s.boxes[1].width.y, 40.0f);
    for (int i = 0; i < 300; ++i) s = InspectorApply(s, Key(kKeyPageDown));
    EXPECT_EQ(s.boxes[1].width.x, kInspectMinSize);
    for (int i = 0; i < 200; ++i) s = InspectorApply(s, Key('L', kShiftMask));
    EXPECT_EQ(s.boxes[1].width.x, kInspectMaxSize);
    for (int i = 0; i < 200; ++i) s = InspectorApply(s, Key(kKeyRight, kShiftMask));
    EXPECT_EQ(s.boxes[1].position.x, kInspectMaxPosition);
    EXPECT_TRUE(PairWarnings(s.boxes).empty()) << PairWarnings(s.boxes)[0];
}

// With clamping off, a value is stored exactly as given, however odd, and PairWarnings names
// exactly the one problem. With clamping on, the same value is brought back into range.
TEST(InspectState, TypedValuesAreTakenExactlyAndWarnedAbout) {
    struct Row { BoxParameter p; float value; const char* warning; };
    const Row rows[] = {
        {BoxParameter::Width, 0.0f, "B has a zero size"},
        {BoxParameter::Height, -2.0f, "B has a negative size"},
        {BoxParameter::Width, 5000.0f, "B is larger than 1000"},
        {BoxParameter::X, 1e6f, "B lies beyond 1000 from the origin"},
        {BoxParameter::Angle, std::nanf(""), "B has a value that is not finite"},
        {BoxParameter::Y, 0x1p-149f, nullptr},  // the least subnormal: exact, and nothing odd about it
    };
    for (const Row& r : rows) {
        InspectorState s = Fresh();
        // The last argument false means the value is taken as given, not kept in range.
        InspectorSetParameter(s, 1, r.p, r.value, false);
        const float got = BoxParameterValue(s.boxes[1], r.p);
        // Compared by bits, so a NaN must be kept as a NaN and the least subnormal must not be
        // flushed to zero.
        EXPECT_EQ(std::memcmp(&got, &r.value, sizeof got), 0) << r.value;
        const auto warnings = PairWarnings(s.boxes);
        if (r.warning) {
            ASSERT_EQ(warnings.size(), 1u) << r.warning;
            EXPECT_EQ(warnings[0], r.warning);
        } else {
            EXPECT_TRUE(warnings.empty());
        }
        // As a control would set it, the value is kept in range.
        InspectorSetParameter(s, 1, r.p, r.value, true);
        // Only the width, height and x rows are checked after clamping; the NaN angle and the
        // subnormal y are not.
        if (r.p == BoxParameter::Width || r.p == BoxParameter::Height || r.p == BoxParameter::X) {
            EXPECT_TRUE(PairWarnings(s.boxes).empty()) << r.warning;
        }
    }
}

// Tab flips the selection; A or 1 selects box 0, and B or 2 selects box 1. Pressing A while box 0
// is already selected leaves it there.
TEST(InspectState, SelectionKeys) {
    struct Row { int key; std::int32_t from, to; };
    for (const Row& r : {Row{kKeyTab, 0, 1}, Row{kKeyTab, 1, 0}, Row{'A', 1, 0}, Row{'B', 0, 1},
                         Row{'1', 1, 0}, Row{'2', 0, 1}, Row{'A', 0, 0}}) {
        InspectorState s = Fresh();
        s.selected = r.from;
        EXPECT_EQ(InspectorApply(s, Key(r.key)).selected, r.to) << "key " << r.key << " from " << r.from;
    }
}

// An action key sets s.action for one step only: the next event, even the unbound Z, clears it. So
// the host must act on the action before it applies another event.
TEST(InspectState, ActionKeysAskOnceAndEscapeClosesTheHelpFirst) {
    struct Row { int key; InspectAction action; };
    for (const Row& r : {Row{kKeyEscape, InspectAction::Quit}, Row{kKeyF12, InspectAction::SaveScreenshot},
                         Row{'C', InspectAction::CopyCase}, Row{'Z', InspectAction::None}}) {
        InspectorState s = InspectorApply(Fresh(), Key(r.key));
        EXPECT_EQ(s.action, r.action) << "key " << r.key;
        EXPECT_EQ(InspectorApply(s, Key('Z')).action, InspectAction::None) << "a leftover action";
    }
    // H toggles the help, as F1 then H shows, and F1 opens it too. An Escape closes the help
    // first, and only a second Escape asks to quit.
    InspectorState s = Apply(Fresh(), {Key('H')});
    EXPECT_TRUE(s.help);
    s = InspectorApply(s, Key(kKeyEscape));
    EXPECT_FALSE(s.help);
    EXPECT_EQ(s.action, InspectAction::None) << "Escape with the help open must only close it";
    EXPECT_EQ(InspectorApply(s, Key(kKeyEscape)).action, InspectAction::Quit);
    EXPECT_TRUE(Apply(Fresh(), {Key(kKeyF1)}).help);
    EXPECT_FALSE(Apply(Fresh(), {Key(kKeyF1), Key('H')}).help);
}

// The fixture starts with the peer and the exact overlap shown, so P and O hide them, and the
// message tells of the last toggle. Two S presses step the stage forward twice. Three Shift-S
// presses step back past the first stage and wrap round to OnFace.
TEST(InspectState, ToggleAndStageKeys) {
    InspectorState s = Apply(Fresh(), {Key('P'), Key('O')});
    EXPECT_FALSE(s.peerShown);
    EXPECT_FALSE(s.exactShown);
    EXPECT_EQ(s.message, "exact overlap hidden");
    s = Apply(s, {Key('S'), Key('S')});
    EXPECT_EQ(s.stage, InspectStage::FirstClip);
    s = Apply(s, {Key('S', kShiftMask), Key('S', kShiftMask), Key('S', kShiftMask)});
    EXPECT_EQ(s.stage, InspectStage::OnFace) << "previous wraps round";
}

// Pressing on B selects it even though A was selected. The pointer starts at (65, 8), which is
// offset (5, 8) from B's centre (60, 0), and ends at (45, 43). Keeping that offset puts B's centre
// at (40, 35).
TEST(InspectState, LeftDragMovesTheBoxUnderThePointerAndRightDragTurnsIt) {
    // Grab B off its centre and move by (-20, 35): B keeps its offset to the pointer.
    InspectorState s = Fresh();
    s.selected = 0;
    s = Apply(s, {Mouse(InspectEventKind::MouseDown, kButtonLeft, 65, 8), Mouse(InspectEventKind::MouseMove, 0, 55, 30),
                  Mouse(InspectEventKind::MouseMove, 0, 45, 43), Mouse(InspectEventKind::MouseUp, kButtonLeft, 45, 43)});
    EXPECT_EQ(s.selected, 1);
    EXPECT_FLOAT_EQ(s.boxes[1].position.x, 40);
    EXPECT_FLOAT_EQ(s.boxes[1].position.y, 35);
    EXPECT_EQ(s.drag, InspectDrag::None);
    // Motion after the release moves nothing.
    const Vec2 kept = s.boxes[1].position;
    // After the release the drag is over, so a plain move changes no box.
    s = InspectorApply(s, Mouse(InspectEventKind::MouseMove, 0, 0, 0));
    EXPECT_EQ(s.boxes[1].position.x, kept.x);

    // Right-drag on A from its +x side to its +y side turns it a quarter turn
    // clockwise on the screen: a positive angle.
    for (auto [button, mods] : {std::pair<int, int>{kButtonRight, 0}, std::pair<int, int>{kButtonLeft, kShiftMask}}) {
        InspectorState t = Fresh();
        t = Apply(t, {Mouse(InspectEventKind::MouseDown, button, -20, 0, mods),
                      Mouse(InspectEventKind::MouseMove, 0, -50, 30), Mouse(InspectEventKind::MouseUp, button, -50, 30)});
        EXPECT_NEAR(t.boxes[0].rotation, std::numbers::pi / 2, 1e-6) << "button " << button;
        EXPECT_EQ(t.boxes[0].position.x, -50);
    }
}

// A spans x from -100 to 0 and B from 40 to 80, so x = 60 lies on B and x = 200 lies on neither
// box.
TEST(InspectState, PanningAndZoomingMoveTheViewNotTheBoxes) {
    const InspectorState fresh = Fresh();
    // Middle-drag, Space + left-drag and left-drag on empty canvas pan.
    struct Row { const char* how; int button; bool space; };
    for (const Row& r : {Row{"middle", kButtonMiddle, false}, Row{"space+left", kButtonLeft, true},
                         Row{"left on empty canvas", kButtonLeft, false}}) {
        InspectorState s = fresh;
        if (r.space) s = InspectorApply(s, Key(kKeySpace));
        // The middle and Space pans grab on B, to show that a box under the pointer does not take
        // those drags.
        const double grabX = r.space || r.button == kButtonMiddle ? 60 : 200;  // on B, or off both boxes
        s = Apply(s, {Mouse(InspectEventKind::MouseDown, r.button, grabX, 0),
                      Mouse(InspectEventKind::MouseMove, 0, grabX + 30, -10),
                      Mouse(InspectEventKind::MouseUp, r.button, grabX + 30, -10)});
        // The pointer moved by (+30, -10), so the view's centre moves by the opposite amount and
        // the grabbed world point stays under the pointer.
        EXPECT_DOUBLE_EQ(s.camera.centreX, -30) << r.how;
        EXPECT_DOUBLE_EQ(s.camera.centreY, 10) << r.how;
        EXPECT_EQ(std::memcmp(&s.boxes, &fresh.boxes, sizeof s.boxes), 0) << r.how;
    }

    // The wheel zooms at the pointer: the world point under it stays put.
    InspectEvent wheel = Mouse(InspectEventKind::Wheel, 0, 60, -20);
    // Three notches from scale 1 give kCameraWheelStep cubed.
    wheel.wheel = 3;
    InspectorState s = InspectorApply(fresh, wheel);
    EXPECT_DOUBLE_EQ(s.camera.scale, std::pow(kCameraWheelStep, 3));
    // The world point under the pointer is unchanged by the zoom, up to rounding.
    const DPoint under = ScreenToWorld(s.camera, s.canvas, wheel.x, wheel.y);
    EXPECT_NEAR(under.x, 60, 1e-9);
    EXPECT_NEAR(under.y, -20, 1e-9);
    EXPECT_EQ(std::memcmp(&s.boxes, &fresh.boxes, sizeof s.boxes), 0);
    // Ctrl + wheel scales the box under the pointer instead, as the wheel once did.
    wheel.mods = kCtrlMask;
    // One notch with Ctrl grows B's width from 40 to 44, the same amount as one PageUp, and leaves
    // the camera at scale 1.
    wheel.wheel = 1;
    s = InspectorApply(fresh, wheel);
    EXPECT_DOUBLE_EQ(s.camera.scale, 1);
    EXPECT_FLOAT_EQ(s.boxes[1].width.x, 44);

    // F fits: a unit-sized pair fills the canvas.
    s = InspectorStart({InspectBox({0, 0}, 0, {1, 1}, kInspectMassA), InspectBox({0.75f, 0.25f}, 0.3f, {1, 1}, kInspectMassB)},
                       kCanvas);
    s.camera = InspectCamera{0, 0, 1};
    // A pair about one unit across fills the 800 x 600 canvas at more than 150 pixels per unit,
    // with every corner strictly inside.
    s = InspectorApply(s, Key('F'));
    EXPECT_GT(s.camera.scale, 150);
    for (const Body& b : s.boxes)
        for (const DPoint& c : BoxCorners(b)) {
            const DPoint p = WorldToScreen(s.camera, s.canvas, c.x, c.y);
            EXPECT_TRUE(p.x > 0 && p.x < kCanvas.width && p.y > 0 && p.y < kCanvas.height) << p.x << ", " << p.y;
        }
}

// Within the canvas, at least the fit's margin from every side.
void ExpectWithinMargin(const InspectorState& s, DPoint world, const std::string& what) {
    const DPoint p = WorldToScreen(s.camera, s.canvas, world.x, world.y);
    // The 1e-6 slack lets a point that lies exactly on the margin pass despite rounding.
    const double m = kFitMarginPixels - 1e-6;
    EXPECT_TRUE(p.x >= s.canvas.x + m && p.x <= s.canvas.x + s.canvas.width - m && p.y >= s.canvas.y + m &&
                p.y <= s.canvas.y + s.canvas.height - m)
        << what << " at " << p.x << ", " << p.y;
}

// Each row gives the least factor by which G must zoom in beyond F's scale. For the long A with
// B's corner in it, that factor is 4.
TEST(InspectState, FitShowsThePairWithRoomAndGZoomsToTheContactsAndTheFace) {
    const struct { const char* name; std::array<Body, 2> pair; double zoomAtLeast; } rows[] = {
        {"the default pair", InspectDefaultPair(), 1},
        // The sixth committed case: a unit box on a 20 x 2 one; A's whole top face is the reference.
        {"the sixth case", {InspectBox({0, 0}, 0, {20, 2}, kInspectMassA), InspectBox({0.3f, 0.9f}, 0.7853982f, {1, 1}, kInspectMassB)}, 1},
        // B's corner just into a long A: G comes close on the short reference face of B.
        {"a corner into a long face", {InspectBox({0, 0}, 0, {100, 2}, kInspectMassA), InspectBox({0, -1.6f}, 0.05f, {1, 1}, kInspectMassB)}, 4},
        {"apart", {InspectBox({0, 0}, 0, {2, 2}, kInspectMassA), InspectBox({5, 0}, 0, {2, 2}, kInspectMassB)}, 1},
    };
    for (const auto& row : rows) {
        InspectorState s = InspectorStart(row.pair, kCanvas);
        // The camera starts off centre and zoomed out, so F must move it for the checks below to
        // pass.
        s.camera = InspectCamera{3, 4, 0.5};
        s = InspectorApply(s, Key('F'));
        const InspectCamera fit = s.camera;
        bool snug = false;
        for (const Body& b : s.boxes)
            for (const DPoint& c : BoxCorners(b)) {
                ExpectWithinMargin(s, c, std::string(row.name) + ", F: a corner");
                const DPoint p = WorldToScreen(s.camera, s.canvas, c.x, c.y);
                // At least one corner within 80 pixels (a tenth of the canvas width) of an edge
                // shows that F fills the canvas rather than merely containing the pair.
                snug |= std::min({p.x, p.y, kCanvas.width - p.x, kCanvas.height - p.y}) < 0.1 * kCanvas.width;
            }
        EXPECT_TRUE(snug) << row.name << ": F fills the canvas up to its margin";

        s = InspectorApply(s, Key('G'));
        const PairReport r = MakePairReport(s.boxes, ReportOptions{false, false});
        // Boxes that are apart have no reference face, so G leaves F's view as it was.
        if (ReportAxis(r) == 0) {
            EXPECT_DOUBLE_EQ(s.camera.scale, fit.scale) << row.name << ": with no face, G shows the pair";
            EXPECT_DOUBLE_EQ(s.camera.centreX, fit.centreX) << row.name;
            continue;
        }
        EXPECT_GE(s.camera.scale, fit.scale * row.zoomAtLeast) << row.name;
        // After G, every contact point and both ends of the reference face must lie inside the
        // margin.
        for (std::int32_t i = 0; i < r.count; ++i)
            ExpectWithinMargin(s, {r.contacts[std::size_t(i)].position.x, r.contacts[std::size_t(i)].position.y},
                               std::string(row.name) + ", G: contact " + std::to_string(i));
        for (const DPoint& e : ReferenceFaceEnds(r.trace)) ExpectWithinMargin(s, e, std::string(row.name) + ", G: the face");
    }
    // Values not finite leave a view that is.
    for (const auto& bad : {std::array<Body, 2>{InspectBox({NAN, 0}, 0, {1, 1}, 2), InspectBox({0, 0}, 0, {1, 1}, 1)},
                            std::array<Body, 2>{InspectBox({1e20f, 1e20f}, 0, {1, 1}, 2), InspectBox({1e20f, 1e20f}, 0, {1, 1}, 1)}}) {
        // A NaN position and positions near 1e20 must still leave a finite camera whose scale
        // stays within its limits, after either F or G.
        for (int key : {'F', 'G'}) {
            const InspectorState s = InspectorApply(InspectorStart(bad, kCanvas), Key(key));
            EXPECT_TRUE(std::isfinite(s.camera.centreX) && std::isfinite(s.camera.centreY) && std::isfinite(s.camera.scale));
            EXPECT_TRUE(s.camera.scale >= kCameraMinScale && s.camera.scale <= kCameraMaxScale);
        }
    }
}

// Home sets the message "reset". Tick seconds add up: just before kMessageHold the strength is
// still 1, halfway through the fade it is 0.5, and after the fade it is 0 and the text is cleared.
TEST(InspectState, MessagesFadeAndGo) {
    InspectorState s = Apply(Fresh(), {Key(kKeyHome)});
    EXPECT_EQ(s.message, "reset");
    auto tick = [](double seconds) {
        InspectEvent e;
        e.kind = InspectEventKind::Tick;
        e.seconds = seconds;
        return e;
    };
    s = InspectorApply(s, tick(kMessageHold - 0.1));
    EXPECT_EQ(MessageStrength(s), 1);
    s = InspectorApply(s, tick(0.1 + kMessageFade / 2));
    EXPECT_NEAR(MessageStrength(s), 0.5, 1e-9);
    s = InspectorApply(s, tick(kMessageFade));
    EXPECT_EQ(MessageStrength(s), 0);
    EXPECT_EQ(s.message, "") << "a later edit must not find the old message";
    // A new message starts at full strength.
    s = InspectorApply(s, Key('P'));
    EXPECT_EQ(MessageStrength(s), 1);
}

TEST(InspectState, HomeResetsTheBoxesAndRTogglesTheOtherRulesOnly) {
    // R once reset the pair; it now shows the other rules' overlay and must
    // leave the boxes alone, while Home brings the start back.
    InspectorState s = Apply(Fresh(), {Key(kKeyRight), Key('Q')});
    const std::array<Body, 2> moved = s.boxes;
    ASSERT_NE(moved[1].position.x, s.start[1].position.x);
    EXPECT_FALSE(s.rulesShown);
    s = Apply(s, {Key('R')});
    EXPECT_TRUE(s.rulesShown);
    EXPECT_EQ(s.message, "other rules shown");
    EXPECT_EQ(s.boxes[1].position.x, moved[1].position.x);
    EXPECT_EQ(s.boxes[1].rotation, moved[1].rotation);
    s = Apply(s, {Key('R')});
    EXPECT_FALSE(s.rulesShown);
    EXPECT_EQ(s.message, "other rules hidden");
    s = Apply(s, {Key(kKeyHome)});
    EXPECT_EQ(s.boxes[1].position.x, s.start[1].position.x);
    EXPECT_EQ(s.boxes[1].rotation, s.start[1].rotation);
    EXPECT_FALSE(s.rulesShown) << "Home resets the boxes, not the view";
}

// Case lines read as "A x y angle w h B x y angle w h". The comment and blank lines are skipped,
// and each entry keeps its line number in the text, 2 and 4. Opening the file shows entry 0. N
// stops at the last entry, and its message counts from one. Home returns to the case shown, not to
// the fixture, and Shift-N steps back. N with no file open only says so.
TEST(InspectState, CaseFilesStepAndResetToTheCaseShown) {
    CaseFile file = ReadCaseText("# two cases\n"
                                 "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2\n"
                                 "\n"
                                 "boxbed-case A 0 0 0 1 1 B 0.75 0.25 0.3 1 1\n",
                                 "cases.txt");
    ASSERT_EQ(file.entries.size(), 2u);
    EXPECT_EQ(file.entries[0].line, 2);
    EXPECT_EQ(file.entries[1].line, 4);
    InspectorState s = Fresh();
    InspectorOpenCases(s, file);
    EXPECT_EQ(s.caseIndex, 0);
    EXPECT_EQ(s.boxes[1].position.x, 1.5f);
    s = Apply(s, {Key('N'), Key('N')});  // stops at the last
    EXPECT_EQ(s.caseIndex, 1);
    EXPECT_EQ(s.boxes[1].rotation, 0.3f);
    EXPECT_EQ(s.message, "case 2 of 2 (line 4)");
    s = Apply(s, {Key(kKeyRight), Key(kKeyHome)});
    EXPECT_EQ(s.boxes[1].position.x, 0.75f) << "Home goes back to the case shown";
    s = Apply(s, {Key('N', kShiftMask), Key('N', kShiftMask)});
    EXPECT_EQ(s.caseIndex, 0);
    EXPECT_EQ(Apply(Fresh(), {Key('N')}).message, "no case file open");
}

// ---- what the panels hand the reducer

InspectEvent Typed(std::int32_t box, BoxParameter p, const char* text, bool degrees = false) {
    // Carries the text as typed; degrees marks an angle typed in degrees, which is stored in
    // radians.
    InspectEvent e;
    e.kind = InspectEventKind::TypeParameter;
    e.box = box;
    e.parameter = p;
    e.text = text;
    e.degrees = degrees;
    return e;
}

// True only for identical bits, so -0 differs from 0.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A typed entry reads as a case line reads a number, with blanks around it
// forgiven, and is set exactly as read; anything else is said and changes
// nothing.
TEST(InspectPanelEvents, TypedEntryReadsAsACaseLineReadsANumber) {
    // A marker value that no accepted row gives, standing for "this text is refused".
    constexpr float kNone = -12345.0f;  // the row is refused
    const struct Row {
        BoxParameter p;
        bool degrees;
        const char* text;
        float value;
    } rows[] = {
        {BoxParameter::X, false, "0.1", 0.1f},
        {BoxParameter::X, false, " \t-0x1.8p+3 ", -12.0f},
        {BoxParameter::Y, false, "+2.5", 2.5f},
        {BoxParameter::Width, false, "1e-45", 0x1p-149f},  // not held to the controls' least size
        {BoxParameter::Height, false, "-2", -2.0f},
        {BoxParameter::X, false, "5000", 5000.0f},        // nor to their range
        {BoxParameter::Angle, false, "nan", std::nanf("")},
        {BoxParameter::Y, false, "-inf", -std::numeric_limits<float>::infinity()},
        {BoxParameter::Angle, true, "90", ToSingle(std::numbers::pi / 2)},
        {BoxParameter::Angle, true, " -1 ", ToSingle(-std::numbers::pi / 180)},
        {BoxParameter::X, false, "1e39", kNone},  // beyond the singles
        {BoxParameter::X, false, "abc", kNone},
        {BoxParameter::X, false, "", kNone},
        {BoxParameter::X, false, "   ", kNone},
        {BoxParameter::X, false, "1 2", kNone},
        {BoxParameter::X, false, "1,5", kNone},
        {BoxParameter::Angle, true, "ninety", kNone},
    };
    // Accepted are blanks around the number, a hex float, a leading +, the least subnormal, nan
    // and -inf, and degrees turned into radians and rounded to a single. Refused are 1e39, which
    // is beyond the largest single, and empty, blank, embedded space, comma or wordy text.
    for (const Row& r : rows) {
        for (std::int32_t box : {0, 1}) {
            const InspectorState before = Fresh();
            // Both boxes are tried, and the other box must stay bit-identical either way.
            const InspectorState s = InspectorApply(before, Typed(box, r.p, r.text, r.degrees));
            const Body& other = s.boxes[std::size_t(1 - box)];
            EXPECT_EQ(std::memcmp(&other, &before.boxes[std::size_t(1 - box)], sizeof(Body)), 0) << r.text;
            // Refused text changes no box and is quoted back in the message.
            if (r.value == kNone) {
                EXPECT_EQ(std::memcmp(&s.boxes, &before.boxes, sizeof s.boxes), 0) << r.text;
                EXPECT_EQ(s.message, std::string("not a number: \"") + r.text + "\"");
                continue;
            }
            const float got = BoxParameterValue(s.boxes[std::size_t(box)], r.p);
            // A NaN's bits may differ from std::nanf's, so any NaN is accepted for the NaN row.
            EXPECT_TRUE(SameBits(got, r.value) || (std::isnan(got) && std::isnan(r.value)))
                << "\"" << r.text << "\" gave " << got << ", box " << box;
            // An accepted entry leaves the message empty.
            EXPECT_TRUE(s.message.empty()) << r.text;
        }
    }
}

TEST(InspectPanelEvents, EachControlChangesWhatItShowsAndNothingElse) {
    // Builds an event of the given kind and lets the caller fill its fields.
    const auto event = [](InspectEventKind kind, auto&& fill) {
        InspectEvent e;
        e.kind = kind;
        fill(e);
        return e;
    };
    // A drag field's value is kept in range as the keys keep it.
    InspectorState s = InspectorApply(Fresh(), event(InspectEventKind::SetParameter, [](InspectEvent& e) {
        // clamped = true keeps 1e6 down to the greatest size, and the inertia is recomputed from
        // the new width.
        e.box = 0, e.parameter = BoxParameter::Width, e.value = 1e6f, e.clamped = true;
    }));
    EXPECT_EQ(s.boxes[0].width.x, kInspectMaxSize);
    EXPECT_FLOAT_EQ(s.boxes[0].inertia,
                    ToSingle(s.boxes[0].mass * (s.boxes[0].width.x * s.boxes[0].width.x +
                                                s.boxes[0].width.y * s.boxes[0].width.y) / 12))
        << "the mass properties follow the size";
    s = InspectorApply(s, event(InspectEventKind::SetParameter, [](InspectEvent& e) {
        // -5000 is kept at the negative position limit.
        e.box = 1, e.parameter = BoxParameter::X, e.value = -5000, e.clamped = true;
    }));
    EXPECT_EQ(s.boxes[1].position.x, -kInspectMaxPosition);

    // The selected box; a box that is not one changes nothing.
    s = InspectorApply(Fresh(), event(InspectEventKind::SelectBox, [](InspectEvent& e) { e.box = 0; }));
    EXPECT_EQ(s.selected, 0);
    // Box 7 is no box, so the selection stays at 0.
    s = InspectorApply(s, event(InspectEventKind::SelectBox, [](InspectEvent& e) { e.box = 7; }));
    EXPECT_EQ(s.selected, 0);

    // The stage, the exact overlap and the peer, set (not toggled) as the
    // control shows them.
    s = InspectorApply(Fresh(), event(InspectEventKind::ShowStage, [](InspectEvent& e) { e.stage = InspectStage::Dropped; }));
    EXPECT_EQ(s.stage, InspectStage::Dropped);
    // The second false would flip the flags if they were toggled; they are set to the value given,
    // so false stays false.
    for (const bool on : {false, false, true}) {
        s = InspectorApply(s, event(InspectEventKind::ShowExact, [on](InspectEvent& e) { e.on = on; }));
        s = InspectorApply(s, event(InspectEventKind::ShowPeer, [on](InspectEvent& e) { e.on = !on; }));
        EXPECT_EQ(s.exactShown, on);
        EXPECT_EQ(s.peerShown, !on);
    }

    // The overlay's rules.
    FaceChoiceRules rules;
    rules.relative = 1.5;
    rules.scale = FaceScale::Larger;
    // The rules are stored and compared with ==, but they stay hidden until R shows them.
    s = InspectorApply(Fresh(), event(InspectEventKind::SetRules, [&](InspectEvent& e) { e.rules = rules; }));
    EXPECT_EQ(s.rules, rules);
    EXPECT_FALSE(s.rulesShown) << "setting the rules does not show them";

    // A sweep's step: the pair and what it is, without touching the start.
    const std::array<Body, 2> step{InspectBox(Vec2{1, 2}, 0.5f, Vec2{3, 4}, kInspectMassA),
                                   InspectBox(Vec2{-1, 0}, 0, Vec2{1, 1}, kInspectMassB)};
    // OpenPair replaces the boxes and shows its text, but leaves the start, so Home still returns
    // to the fixture's pair.
    s = InspectorApply(Fresh(), event(InspectEventKind::OpenPair, [&](InspectEvent& e) {
        e.pair = step;
        e.text = "sweep step at angle = 0.5";
    }));
    EXPECT_EQ(std::memcmp(&s.boxes, &step, sizeof step), 0);
    EXPECT_EQ(s.message, "sweep step at angle = 0.5");
    const InspectorState fresh = Fresh();
    EXPECT_EQ(std::memcmp(&s.start, &fresh.start, sizeof step), 0) << "Home still goes back to the start";
    EXPECT_EQ(s.action, InspectAction::None);
}

TEST(InspectPanelEvents, CasesAndCaseLinesOpenThroughTheReducer) {
    InspectorState s = Fresh();
    InspectorOpenCases(s, ReadCaseText("boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2\n"
                                       "boxbed-case A 0 0 0 1 1 B 0.75 0.25 0.3 1 1\n",
                                       "cases.txt"));
    InspectEvent go;
    go.kind = InspectEventKind::GoToCase;
    // GoToCase keeps the index in range: 5 shows the last case (1), and -3 shows the first (0).
    for (const auto& [index, shown] : {std::pair{1, 1}, std::pair{5, 1}, std::pair{-3, 0}}) {
        go.index = index;
        s = InspectorApply(s, go);
        EXPECT_EQ(s.caseIndex, shown) << "index " << index;
    }

    InspectEvent open;
    open.kind = InspectEventKind::OpenCaseLine;
    // The fields read as x, y, angle, width and height, so B's angle is 0.25 and its height is 2.
    // The line becomes both the boxes and the start, caseIndex becomes -1, and the message quotes
    // what.
    open.text = "boxbed-case A 0 0 0 1 1 B 0.5 0.5 0.25 1 2";
    open.what = "worst depth 1 of a family";
    s = InspectorApply(s, open);
    EXPECT_EQ(s.boxes[1].rotation, 0.25f);
    EXPECT_EQ(s.start[1].width.y, 2.0f) << "Home brings the line back";
    EXPECT_EQ(s.caseIndex, -1) << "the case file stays open, no case shown";
    EXPECT_NE(s.message.find("worst depth 1 of a family"), std::string::npos) << s.message;

    const std::array<Body, 2> kept = s.boxes;
    // A line without B does not read, so the boxes stay and a message explains.
    open.text = "boxbed-case A 0 0 0 1 1";
    s = InspectorApply(s, open);
    EXPECT_EQ(std::memcmp(&s.boxes, &kept, sizeof kept), 0) << "a line that does not read opens nothing";
    EXPECT_FALSE(s.message.empty());
}

TEST(InspectState, AnEditIsAnyBitChanged) {
    const auto pair = InspectDefaultPair();
    // With no case open, nothing counts as an edit.
    InspectorState s = InspectorStart(pair);
    EXPECT_FALSE(PairEdited(s)) << "no case open";
    InspectorOpenCases(s, ReadCaseText(FormatCaseLine(pair) + "\n", "cases.txt"));
    // The pair goes through FormatCaseLine and ReadCaseText and must come back bit for bit, or it
    // would read as edited.
    EXPECT_FALSE(PairEdited(s));
    struct Edit {
        const char* name;
        void (*change)(std::array<Body, 2>&);
        bool edited;
    };
    const Edit edits[] = {
        {"nothing", [](std::array<Body, 2>&) {}, false},
        {"B's x by one ulp", [](std::array<Body, 2>& p) { p[1].position.x = std::nextafter(p[1].position.x, 1e9f); }, true},
        {"A's angle 0 to -0", [](std::array<Body, 2>& p) { p[0].rotation = -0.0f; }, true},
        {"A's height", [](std::array<Body, 2>& p) { p[0].width.y += 1; }, true},
        {"B's angle", [](std::array<Body, 2>& p) { p[1].rotation = -p[1].rotation; }, true},
    };
    // Each change is made on a copy. Even one ulp, or 0 turned into -0, counts as an edit, and
    // going back to the current case restores the line's exact bits.
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        InspectorState t = s;
        e.change(t.boxes);
        EXPECT_EQ(PairEdited(t), e.edited);
        InspectorGoToCase(t, t.caseIndex);
        EXPECT_FALSE(PairEdited(t)) << "back to the line";
    }
}

}  // namespace
