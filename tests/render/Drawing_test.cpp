// What the drawing routines hand to the device, vertex by vertex, and what
// lands in the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>
#include <boxbed/render/DisplaySettings.hpp>
#include <boxbed/render/DirectX.hpp>
#include <boxbed/render/DirectXGraphics.hpp>

using namespace boxbed;

// The window the display opens in: the application form, as a program would set it.
static Form g_window;

namespace {

struct Draw {
    std::int32_t type;
    std::uint32_t count;
    std::vector<ScreenVertex> vertices;
};
std::vector<Draw> g_draws;

void OnDraw(std::int32_t type, std::uint32_t count, const void* data, std::size_t bytes) {
    Draw d{type, count, std::vector<ScreenVertex>(bytes / sizeof(ScreenVertex))};
    std::memcpy(d.vertices.data(), data, bytes);
    g_draws.push_back(d);
}

struct Expected {
    float x, y, tu, tv;
};

struct DrawingTest : ::testing::Test {
    void SetUp() override {
        g_draws.clear();
        g_window = Form{};
        SetApplicationForm(&g_window);
        FormShow(g_window);
        ScreenWidth = 640;
        ScreenHeight = 480;
        FullScreen = kTrue16;
        InitDirect3D();
        D3D8Hooks hooks{};
        hooks.onDraw = &OnDraw;
        SetD3D8Hooks(hooks);
        ScreenCenter = {320, 240};
    }
    void TearDown() override {
        SetD3D8Hooks({});
        ReleaseDirect3D();
        ToolkitReset();
        FullScreen = kFalse16;
    }
    // The one draw made, as a fan of four vertices with the fixed fields.
    static const Draw& OneFan() {
        EXPECT_EQ(g_draws.size(), 1u);
        const Draw& d = g_draws.back();
        EXPECT_EQ(d.type, D3DPT_TRIANGLEFAN);
        EXPECT_EQ(d.count, 2u);
        EXPECT_EQ(d.vertices.size(), 4u);
        return d;
    }
    static void ExpectVertices(const Draw& d, const Expected (&want)[4], float tol,
                               std::uint32_t color) {
        for (std::size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "vertex " << k);
            const ScreenVertex& v = d.vertices[k];
            EXPECT_NEAR(v.x, want[k].x, tol);
            EXPECT_NEAR(v.y, want[k].y, tol);
            EXPECT_FLOAT_EQ(v.tu, want[k].tu);
            EXPECT_FLOAT_EQ(v.tv, want[k].tv);
            EXPECT_EQ(v.z, 0.0f);
            EXPECT_EQ(v.rhw, 1.0f);
            EXPECT_EQ(v.color, color);
            EXPECT_EQ(v.specular, 0u);
        }
    }
};

TEST(ScreenVertexTest, MakeScreenVertexIsTheLittleEndianRecord) {
    const ScreenVertex v = MakeScreenVertex(1, 2, 0, 1, 0xFFFFFFFFu, 0, 0.25f, 0.5f);
    const unsigned char want[32] = {
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40,  // x 1, y 2
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F,  // z 0, rhw 1
        0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,  // color, specular
        0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x3F,  // tu 0.25, tv 0.5
    };
    EXPECT_EQ(std::memcmp(&v, want, sizeof want), 0);
}

TEST_F(DrawingTest, DrawQuadCornersTurnsAndTextureCoordinates) {
    const std::uint32_t c = 0xFF102030u;
    struct Case {
        const char* what;
        float angle, uDivisor;
        Bool16 halfPixel;
        float uOffset;
        Expected want[4];
        float tol;
    } cases[] = {
        {"plain", 0, 1, 0, 0, {{10, 20, 0, 0}, {30, 20, 1, 0}, {30, 60, 1, 1}, {10, 60, 0, 1}}, 0},
        {"half pixel", 0, 1, kTrue16, 0,
         {{9.5f, 19.5f, 0, 0}, {29.5f, 19.5f, 1, 0}, {29.5f, 59.5f, 1, 1}, {9.5f, 59.5f, 0, 1}}, 0},
        // A positive angle turns clockwise on screen about the centre (20, 40).
        {"turned 90", 90, 1, 0, 0, {{40, 30, 0, 0}, {40, 50, 1, 0}, {0, 50, 1, 1}, {0, 30, 0, 1}}, 1e-5f},
        {"u offset and divisor", 0, 2, 0, 1,
         {{10, 20, 0.5f, 0}, {30, 20, 1, 0}, {30, 60, 1, 1}, {10, 60, 0.5f, 1}}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        g_draws.clear();
        DrawQuad(10, 20, 30, 60, c, k.angle, k.uDivisor, 1, k.halfPixel, k.uOffset, 0);
        ExpectVertices(OneFan(), k.want, k.tol, c);
    }
}

TEST_F(DrawingTest, DrawQuadWithZeroDivisorsStillDraws) {
    DrawQuad(10, 20, 30, 60, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0);
    const Draw& d = OneFan();
    EXPECT_EQ(d.vertices[0].x, 10);
    EXPECT_TRUE(std::isnan(d.vertices[0].tu));  // 0 / 0
    EXPECT_TRUE(std::isinf(d.vertices[1].tu));  // 1 / 0
    // Nothing is textured: the quad is in the picture all the same.
    EXPECT_EQ(BackBufferPixel(Device, 20, 40) & 0xF8FCF8u, 0xF8FCF8u);
}

TEST_F(DrawingTest, DrawLineSendsOneLine) {
    DrawLine(1, 2, 300, 4, 0xFFFFFFFFu);
    ASSERT_EQ(g_draws.size(), 1u);
    const Draw& d = g_draws[0];
    EXPECT_EQ(d.type, D3DPT_LINELIST);
    EXPECT_EQ(d.count, 1u);
    ASSERT_EQ(d.vertices.size(), 2u);
    const ScreenVertex want[2] = {{1, 2, 0, 1, 0xFFFFFFFFu, 0, 0, 0}, {300, 4, 0, 1, 0xFFFFFFFFu, 0, 0, 0}};
    EXPECT_EQ(std::memcmp(d.vertices.data(), want, sizeof want), 0);
}

TEST_F(DrawingTest, DrawBodyPlacesTurnsAndTexturesTheBox) {
    const std::uint32_t white = 0xFFFFFFFFu;
    struct Case {
        const char* what;
        Vec2 width, position, texOffset;
        float rotation;
        Expected want[4];
        float tol;
    } cases[] = {
        {"at the centre", {50, 50}, {0, 0}, {0, 0}, 0,
         {{295, 215, 0, 0}, {345, 215, 50.f / 512, 0}, {345, 265, 50.f / 512, 50.f / 512}, {295, 265, 0, 50.f / 512}}, 0},
        {"moved", {50, 50}, {10, -5}, {0, 0}, 0,
         {{305, 210, 0, 0}, {355, 210, 50.f / 512, 0}, {355, 260, 50.f / 512, 50.f / 512}, {305, 260, 0, 50.f / 512}}, 0},
        // A quarter turn: the first corner goes from top left to top right (clockwise).
        {"quarter turn", {50, 50}, {0, 0}, {0, 0}, 1.5707964f,
         {{345, 215, 0, 0}, {345, 265, 50.f / 512, 0}, {295, 265, 50.f / 512, 50.f / 512}, {295, 215, 0, 50.f / 512}}, 1e-4f},
        {"texture offset", {64, 64}, {0, 0}, {100, 200}, 0,
         {{288, 208, 100, 200}, {352, 208, 100.125f, 200}, {352, 272, 100.125f, 200.125f}, {288, 272, 100, 200.125f}}, 0},
        {"no size", {0, 0}, {3, 4}, {0, 0}, 0.5f,
         {{323, 244, 0, 0}, {323, 244, 0, 0}, {323, 244, 0, 0}, {323, 244, 0, 0}}, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        g_draws.clear();
        Body b{};
        b.width = k.width;
        b.position = k.position;
        b.texOffset = k.texOffset;
        b.rotation = k.rotation;
        DrawBody(b);
        ExpectVertices(OneFan(), k.want, k.tol, white);
    }
}

// The frame loop's box on the cleared picture: a white square about the
// centre, black around it, turned clockwise by 45 radians (about 58.3 degrees).
TEST_F(DrawingTest, TheFrameLoopBoxInTheBackBuffer) {
    Body b{};
    BodySet(b, Vec2Make(50, 50), 10);
    b.rotation = 45;
    Clear(Device, 0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawBody(b);

    const auto white = [](std::uint32_t p) { return (p & 0xF8FCF8u) == 0xF8FCF8u; };
    long area = 0;
    double sx = 0, sy = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const std::uint32_t p = BackBufferPixel(Device, x, y);
            if (white(p)) {
                ++area;
                sx += x + 0.5;
                sy += y + 0.5;
            } else {
                ASSERT_EQ(p, 0u) << x << "," << y;
            }
        }
    EXPECT_NEAR(area, 2500, 60);
    EXPECT_NEAR(sx / area, 320, 0.5);
    EXPECT_NEAR(sy / area, 240, 0.5);
    // Along the box's own x axis, turned clockwise on screen by 45 rad: inside
    // at 23 px, outside at 27 px. The same distances along a counter-clockwise
    // turn would fall the other way for at least one of the points.
    const double a = 45.0;
    const auto at = [&](double along, double across) {
        const double x = 320 + along * std::cos(a) - across * std::sin(a);
        const double y = 240 + along * std::sin(a) + across * std::cos(a);
        return BackBufferPixel(Device, int(std::floor(x)), int(std::floor(y)));
    };
    EXPECT_TRUE(white(at(23, 0)));
    EXPECT_TRUE(white(at(0, 23)));
    EXPECT_TRUE(white(at(-23, -23 * 0.9)));
    EXPECT_FALSE(white(at(27, 0)));
    EXPECT_FALSE(white(at(0, -27)));
    EXPECT_FALSE(white(at(25 * 1.3, 0)));
}

}  // namespace
