// What DrawInspector hands to the device and what lands in the back buffer,
// headless: the boxes as quads, the contact anatomy as lines where the core
// puts it, and text from the built-in font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/BitmapFont.hpp>
#include <boxbed/inspect/InspectView.hpp>
#include <boxbed/inspect/frmInspect.hpp>
#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>
#include <boxbed/render/DirectX.hpp>
#include <boxbed/render/DirectXGraphics.hpp>

using namespace boxbed;

namespace {

// One captured draw call: the primitive type and a copy of its vertices.
struct Draw {
    std::int32_t type;
    std::vector<ScreenVertex> v;
};
// Draws collect here across a whole DrawInspector call. SetUp clears the list, and the text test
// clears it again between scales.
std::vector<Draw> g_draws;

// The vertex count is bytes / sizeof(ScreenVertex). The second argument is ignored.
void OnDraw(std::int32_t type, std::uint32_t, const void* data, std::size_t bytes) {
    Draw d{type, std::vector<ScreenVertex>(bytes / sizeof(ScreenVertex))};
    std::memcpy(d.v.data(), data, bytes);
    g_draws.push_back(d);
}

// Sets up the form, the device and ScreenCenter (half the back buffer), clears to the inspector's
// background, and only then installs the hook, so only draws made by the tests are recorded.
struct InspectViewTest : ::testing::Test {
    void SetUp() override {
        g_draws.clear();
        frmInspect = Form{};
        frmInspect.clientWidth = 800 * 15;
        frmInspect.clientHeight = 600 * 15;
        FormShow(frmInspect);
        SetApplicationForm(&frmInspect);
        FullScreen = kFalse16;  // the desktop's 8-bit channels: colours read back exactly
        InitDirect3D();
        ScreenCenter = {ToSingle(BackBufferWidth(Device) / 2.0), ToSingle(BackBufferHeight(Device) / 2.0)};
        Clear(Device, 0, nullptr, D3DCLEAR_TARGET, kInspectBackground, 1, 0);
        D3D8Hooks hooks{};
        hooks.onDraw = &OnDraw;
        SetD3D8Hooks(hooks);
    }
    // Undoes SetUp in reverse: the hook goes before the device is released, and ScreenCenter
    // returns to zero for the tests that follow.
    void TearDown() override {
        SetD3D8Hooks({});
        ReleaseDirect3D();
        ToolkitReset();
        ScreenCenter = {0, 0};
    }
    // Each segment counts only if drawn as its own two-vertex line list. Segments are picked by
    // their first vertex's colour and kept in drawing order, which the tests below index into.
    static std::vector<Draw> Lines(std::uint32_t color) {
        std::vector<Draw> out;
        for (const Draw& d : g_draws)
            if (d.type == D3DPT_LINELIST && d.v.size() == 2 && d.v[0].color == color) out.push_back(d);
        return out;
    }
    // Floors the screen point to the pixel that contains it. Callers mask expected colours with
    // 0xFFFFFF because the readback carries no alpha.
    static std::uint32_t Pixel(Vec2 screen) {
        return BackBufferPixel(Device, int(std::floor(screen.x)), int(std::floor(screen.y)));
    }
};

::testing::AssertionResult Near(float x, float y, Vec2 want, float tol = 1e-3f) {
    // The tolerance applies to each coordinate separately, not to the distance.
    if (std::fabs(x - want.x) <= tol && std::fabs(y - want.y) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is not (" << want.x << ", " << want.y << ")";
}

// Exactly two triangle fans are expected, A's first and then B's, and each fan's first four
// vertices must be that box's corners in screen space.
TEST_F(InspectViewTest, BoxesAreQuadsInTheirColoursOnTheBodiesCorners) {
    const InspectorState s = InspectorStart(InspectDefaultPair());
    DrawInspector(s);
    std::vector<Draw> fans;
    for (const Draw& d : g_draws)
        if (d.type == D3DPT_TRIANGLEFAN) fans.push_back(d);
    ASSERT_EQ(fans.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const Body& b = s.boxes[k];
        const Mat2 rot = Mat2FromAngle(b.rotation);
        const float hx = b.width.x / 2, hy = b.width.y / 2;
        // DrawQuad's corner order: (x1, y1), (x2, y1), (x2, y2), (x1, y2).
        const Vec2 local[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "box " << k << " corner " << c);
            const Vec2 want = WorldToScreen(Vec2Add(b.position, Mat2MulVec2(rot, local[c])));
            EXPECT_TRUE(Near(fans[k].v[std::size_t(c)].x, fans[k].v[std::size_t(c)].y, want, 0.01f));
            EXPECT_EQ(fans[k].v[std::size_t(c)].color, kInspectBoxColor[k]);
        }
        // Well inside, the box's colour; B is drawn over A.
        EXPECT_EQ(Pixel(WorldToScreen(Vec2Add(b.position, Mat2MulVec2(rot, {hx * 0.6f, hy * 0.8f})))),
                  kInspectBoxColor[k] & 0xFFFFFF);
    }
}

// Each recorded line is checked against the core's own contacts and against InspectPairAnatomy for
// the same pair.
TEST_F(InspectViewTest, ContactsNormalsFaceIncidentEdgeAndSideLinesAreWhereTheCoreSays) {
    const InspectorState s = InspectorStart(InspectDefaultPair());
    DrawInspector(s);
    std::array<Contact, 2> core{};
    const std::int32_t n = CollideBoxes(core, s.boxes[0], s.boxes[1]);
    ASSERT_EQ(n, 2);
    const InspectAnatomy d = InspectPairAnatomy(s.boxes[0], s.boxes[1]);

    // Each contact: a cross of two diagonals centred on it, and its normal.
    const auto crosses = Lines(kInspectContact);
    const auto normals = Lines(kInspectNormal);
    // Two contacts give four cross arms, two per contact and in contact order, plus one normal
    // each.
    ASSERT_EQ(crosses.size(), 4u);
    ASSERT_EQ(normals.size(), 2u);
    for (std::int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << "contact " << i);
        const Vec2 p = WorldToScreen(core[std::size_t(i)].position);
        for (int arm = 0; arm < 2; ++arm) {
            const Draw& l = crosses[std::size_t(2 * i + arm)];
            EXPECT_TRUE(Near((l.v[0].x + l.v[1].x) / 2, (l.v[0].y + l.v[1].y) / 2, p));
            // Each arm is a diagonal: it spans 2 * kContactCrossHalf in both x and y, centred on
            // the contact.
            EXPECT_NEAR(std::fabs(l.v[1].x - l.v[0].x), 2 * kContactCrossHalf, 1e-4);
            EXPECT_NEAR(std::fabs(l.v[1].y - l.v[0].y), 2 * kContactCrossHalf, 1e-4);
        }
        const Draw& nl = normals[std::size_t(i)];
        EXPECT_TRUE(Near(nl.v[0].x, nl.v[0].y, p));
        // The normal runs from the contact to the contact plus normal * kNormalLength, both mapped
        // to the screen.
        const Vec2 tip = WorldToScreen(Vec2Add(core[std::size_t(i)].position, Vec2Scale(core[std::size_t(i)].normal, kNormalLength)));
        EXPECT_TRUE(Near(nl.v[1].x, nl.v[1].y, tip));
        // The cross's centre pixel is lit in the marker's colour.
        EXPECT_EQ(Pixel(p), kInspectContact & 0xFFFFFF);
    }

    // The reference face: three lines, the middle one on the face.
    const auto face = Lines(kInspectReference);
    ASSERT_EQ(face.size(), 3u);
    EXPECT_TRUE(Near(face[1].v[0].x, face[1].v[0].y, WorldToScreen(d.faceStart)));
    EXPECT_TRUE(Near(face[1].v[1].x, face[1].v[1].y, WorldToScreen(d.faceEnd)));
    // For the starting pair: A's right side, x = 10, from y = -40 to 60.
    EXPECT_EQ(d.trace.axis, FaceAX);
    EXPECT_TRUE(Near(face[1].v[0].x, face[1].v[0].y, WorldToScreen({10, -40})));
    EXPECT_TRUE(Near(face[1].v[1].x, face[1].v[1].y, WorldToScreen({10, 60})));

    const auto incident = Lines(kInspectIncident);
    ASSERT_EQ(incident.size(), 1u);
    // The incident line joins the trace's two incident vertices.
    EXPECT_TRUE(Near(incident[0].v[0].x, incident[0].v[0].y, WorldToScreen(d.trace.incident[0].v)));
    EXPECT_TRUE(Near(incident[0].v[1].x, incident[0].v[1].y, WorldToScreen(d.trace.incident[1].v)));

    // The side lines pass through the face's corners along the face normal.
    const auto sides = Lines(kInspectSideLine);
    ASSERT_EQ(sides.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const Vec2 corner = WorldToScreen(k == 0 ? d.faceStart : d.faceEnd);
        EXPECT_TRUE(Near((sides[k].v[0].x + sides[k].v[1].x) / 2, (sides[k].v[0].y + sides[k].v[1].y) / 2, corner));
        const float dx = sides[k].v[1].x - sides[k].v[0].x, dy = sides[k].v[1].y - sides[k].v[0].y;
        // A zero cross product of the line's direction with frontNormal means the two are
        // parallel.
        EXPECT_NEAR(dx * d.trace.frontNormal.y - dy * d.trace.frontNormal.x, 0.0f, 1e-3) << "not along the face normal";
    }
}

// With B moved to x = 300 there are no contacts. None of the five anatomy colours appear, and only
// the selected box's four outline lines remain.
TEST_F(InspectViewTest, ASeparatedPairShowsOnlyTheBoxes) {
    InspectorState s = InspectorStart(InspectDefaultPair());
    s.boxes[1].position = Vec2{300, 0};
    DrawInspector(s);
    for (std::uint32_t c : {kInspectContact, kInspectNormal, kInspectReference, kInspectIncident, kInspectSideLine})
        EXPECT_TRUE(Lines(c).empty()) << std::hex << c;
    EXPECT_EQ(Lines(kInspectSelected).size(), 4u);  // the selected box's outline
    const auto text = InspectorTextLines(s, InspectPairAnatomy(s.boxes[0], s.boxes[1]));
    EXPECT_EQ(text[0], "0 contacts  separated");
}

// Both contacts lie on A's right face at x = 10. The deepest separation, -22.979, equals face AX's
// -22.98, the largest of the four face separations. B's 0.25 rad is 14.3 degrees, and the asterisk
// marks the selected box.
TEST_F(InspectViewTest, TheFiguresNameTheAxisTheSeparationsEdgesAndBoxes) {
    InspectorState s = InspectorStart(InspectDefaultPair());
    s.message = "hello";
    const auto text = InspectorTextLines(s, InspectPairAnatomy(s.boxes[0], s.boxes[1]));
    const std::vector<std::string> want = {
        "2 contacts  reference FaceAX",
        "#0 separation -22.979  edges inA 0 outA 0 inB 1 outB 2  at (10.0, 13.3)",
        "#1 separation -9.372  edges inA 3 outA 0 inB 0 outB 3  at (10.0, -40.0)",
        "A  pos (-70.0, 10.0)  angle 0.0000 rad (0.0 deg)  size 160.0 x 100.0",
        "B* pos (60.0, -30.0)  angle 0.2500 rad (14.3 deg)  size 120.0 x 120.0",
        "faces  AX -22.98  AY -82.98  BX -33.82  BY -57.32",
        "hello",
        "H or F1: help",
    };
    EXPECT_EQ(text, want);
    // The title uses the singular for one contact.
    EXPECT_EQ(InspectorTitle(2), "2 contacts - boxbed-inspect");
    EXPECT_EQ(InspectorTitle(1), "1 contact - boxbed-inspect");
}

// The string is drawn at (20.7, 30.2), and its glyphs are expected from pixel (20, 30). The scan
// reaches 5 pixels past every side, so stray lit pixels also count as wrong.
TEST_F(InspectViewTest, TextLightsExactlyTheGlyphsPixels) {
    const std::string text = "A1%g";
    for (int scale : {1, 2}) {
        Clear(Device, 0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
        g_draws.clear();
        DrawBitmapText(20.7f, 30.2f, text, 0xFFFFFFFFu, scale);
        ASSERT_EQ(g_draws.size(), 1u) << "one draw per string";
        // Four advances less the gap after the last glyph, times the scale.
        EXPECT_EQ(BitmapTextWidth(text, scale), (4 * kGlyphAdvance - 1) * scale);
        int wrong = 0;
        for (int y = 25; y < 30 + kGlyphHeight * scale + 5; ++y)
            for (int x = 15; x < 20 + int(text.size()) * kGlyphAdvance * scale + 5; ++x) {
                // Each screen pixel maps back to a glyph cell by dividing by the scale.
                const int gx = (x - 20) / scale, gy = (y - 30) / scale;
                bool lit = false;
                if (x >= 20 && y >= 30 && gy < kGlyphHeight && gx / kGlyphAdvance < int(text.size())) {
                    const int col = gx % kGlyphAdvance;
                    // Columns past kGlyphWidth within an advance are gap. Column col is bit 0x10
                    // >> col of its row, with the leftmost column the highest bit.
                    lit = col < kGlyphWidth &&
                          (GlyphRows(text[std::size_t(gx / kGlyphAdvance)])[std::size_t(gy)] & (0x10 >> col)) != 0;
                }
                if ((BackBufferPixel(Device, x, y) == 0xFFFFFF) != lit) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "scale " << scale;
    }
    // A character with no glyph, such as a tab, is drawn as '?'.
    EXPECT_EQ(GlyphRows('\t'), GlyphRows('?'));
}

// Help adds one panel fan plus one draw per help line, as each string is a single draw.
TEST_F(InspectViewTest, TheHelpOverlayListsTheControlsOnAPanel) {
    InspectorState s = InspectorStart(InspectDefaultPair());
    DrawInspector(s);
    const std::size_t without = g_draws.size();
    g_draws.clear();
    s.help = true;
    DrawInspector(s);
    EXPECT_EQ(g_draws.size(), without + 1 + InspectorHelpLines().size());
    int panels = 0;
    for (const Draw& d : g_draws) panels += d.type == D3DPT_TRIANGLEFAN && d.v[0].color == kInspectHelpPanel;
    EXPECT_EQ(panels, 1);
    const auto& help = InspectorHelpLines();
    // The spaces around C make it match C listed as a key rather than a C inside some word.
    for (const char* key : {"left-drag", "right-drag", "wheel", "Tab", "arrows", "F12", "Escape", "  C "})
        EXPECT_TRUE(std::any_of(help.begin(), help.end(), [&](const std::string& l) { return l.find(key) != std::string::npos; }))
            << key;
}

}  // namespace
