/*
 * Tests the D3D8 device layer end to end. The DeviceTest fixture shows a form, then creates the
 * DirectX8 root, the Direct3D8 object and a device, either full screen at 640x480 R5G6B5 or
 * windowed. TearDown releases them in reverse order and resets the toolkit. Each test clears and
 * draws 32-byte screen-space vertices, then reads the result back through BackBufferPixel,
 * GetFrontBuffer or the SDL window surface. Other tests cover invalid calls raising PlatformError,
 * the test hooks, reference counting and the D3DX helpers. Looping tests call TearDown and reset
 * form after each case so every case starts on a fresh window; gtest's own TearDown then runs once
 * more at the end.
 */
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <SDL.h>

#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>
#include <boxbed/platform/toolkit/Toolkit.hpp>
#include <boxbed/platform/toolkit/NativeScreen.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>

using namespace boxbed;

namespace {

// Holds a pre-transformed position with rhw, diffuse and specular colours, and one texture
// coordinate pair. Every DrawPrimitiveUP call here passes 32 as its stride.
struct Vertex {
    float x, y, z, rhw;
    std::uint32_t color, specular;
    float tu, tv;
};
// The layout must stay 32 bytes, because a stride of 28 is refused with D3DERR_INVALIDCALL in
// CallsOutsideTheOfferedSetFailWithInvalidCall.
static_assert(sizeof(Vertex) == 32);

// Only position and diffuse colour vary. Depth is 0, rhw is 1, and specular and texture
// coordinates are zero.
Vertex V(float x, float y, std::uint32_t color) { return Vertex{x, y, 0, 1, color, 0, 0, 0}; }

// A device over a fresh window: full screen 640x480 R5G6B5, or windowed.
struct DeviceTest : ::testing::Test {
    // Tests reassign this to Form{} after an explicit TearDown so that the next Open shows a new
    // window.
    Form form{};
    Ref<DirectX8> root;
    Ref<Direct3D8> d3d;
    Ref<Direct3DDevice8> device;

    // The form is shown before CreateDevice so that FormHWnd names a real window. A handle that is
    // no window is refused, as ADeviceWithoutAWindowIsRefused shows.
    void Open(bool fullScreen) {
        FormShow(form);
        root = NewDirectX8();
        d3d = Direct3DCreate(root);
        D3DPRESENT_PARAMETERS pp{};
        // A copy swap effect, which PresentLeavesTheBackBufferAsItWasAndTheFrontAsPresented
        // depends on.
        pp.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
        if (fullScreen) {
            pp.BackBufferWidth = 640;
            pp.BackBufferHeight = 480;
            pp.BackBufferFormat = D3DFMT_R5G6B5;
            pp.BackBufferCount = 1;
            pp.hDeviceWindow = std::int32_t(FormHWnd(form));
        } else {
            // Windowed, width and height stay zero, so the device takes the client area (312x213
            // in the test below). The format is copied from the desktop mode.
            D3DDISPLAYMODE mode{};
            GetAdapterDisplayMode(d3d, 0, mode);
            pp.BackBufferFormat = mode.Format;
            pp.Windowed = -1;
        }
        device = CreateDevice(d3d, 0, D3DDEVTYPE_HAL, FormHWnd(form), D3DCREATE_SOFTWARE_VERTEXPROCESSING, pp);
        // Selects the screen-vertex format that DrawPrimitiveUP accepts. Any other value, such as
        // 0x142, is refused.
        SetVertexShader(device, kScreenVertexFVF);
    }
    void TearDown() override {
        Release(device);
        Release(d3d);
        Release(root);
        ToolkitReset();
    }
};

TEST_F(DeviceTest, WindowedTakesTheClientAreaInTheDesktopsFormat) {
    Open(false);
    D3DDISPLAYMODE desk{};
    GetAdapterDisplayMode(d3d, 0, desk);
    EXPECT_EQ(BackBufferWidth(device), 312);  // 4680 x 3195 twips at 15 per pixel
    EXPECT_EQ(BackBufferHeight(device), 213);
    EXPECT_EQ(BackBufferFormat(device), desk.Format);
    D3DDISPLAYMODE mode{};
    GetDisplayMode(device, mode);
    EXPECT_EQ(mode.Width, desk.Width);
    EXPECT_EQ(mode.Height, desk.Height);
}

TEST_F(DeviceTest, FullScreenIsTheRequestedPictureAndMode) {
    Open(true);
    EXPECT_EQ(BackBufferFormat(device), D3DFMT_R5G6B5);
    D3DDISPLAYMODE mode{};
    GetDisplayMode(device, mode);
    EXPECT_EQ(mode.Width, 640);
    EXPECT_EQ(mode.Height, 480);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    Present(device, nullptr, nullptr, 0, nullptr);
}

// Pure blue survives R5G6B5 and reads back as 0x0000FF. BackBufferPixel returns RGB without alpha.
TEST_F(DeviceTest, ClearThenDrawFillsTheBackBufferInTheVertexColour) {
    Open(true);
    Clear(device, 0, nullptr, D3DCLEAR_TARGET, 0x000000FFu, 1.0f, 0);
    EXPECT_EQ(BackBufferPixel(device, 0, 0), 0x0000FFu);
    EXPECT_EQ(BackBufferPixel(device, 639, 479), 0x0000FFu);
    Clear(device, 0, nullptr, D3DCLEAR_TARGET, 0x00000000u, 1.0f, 0);

    const std::uint32_t white = 0xFFFFFFFFu;
    const Vertex quad[4] = {V(100, 100, white), V(300, 100, white), V(300, 300, white), V(100, 300, white)};
    // The fan draws two triangles with corners at whole coordinates. Pixel centres on the left and
    // top edges are drawn and those on the right and bottom are not, so the filled area is x and y
    // 100..299.
    DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, quad, 32);
    // At y 50.5 the line falls into row 50, not 51. It starts at x 10.5, so x 5 stays black.
    const Vertex line[2] = {V(10.5f, 50.5f, 0xFFFF0000u), V(60.5f, 50.5f, 0xFFFF0000u)};
    DrawPrimitiveUP(device, D3DPT_LINELIST, 1, line, 32);

    struct Px {
        int x, y;
        std::uint32_t rgb;
    };
    // Checks points inside the quad, one pixel past each of its edges, on the line, below the line
    // and before its start.
    for (const Px p : {Px{100, 100, 0xFFFFFF}, Px{299, 299, 0xFFFFFF}, Px{200, 150, 0xFFFFFF},
                       Px{99, 150, 0}, Px{300, 150, 0}, Px{200, 99, 0}, Px{200, 300, 0},
                       Px{30, 50, 0xFF0000}, Px{30, 51, 0}, Px{5, 50, 0}})
        EXPECT_EQ(BackBufferPixel(device, p.x, p.y), p.rgb) << p.x << "," << p.y;
}

// Four coincident points make zero-area triangles. The wild fan mixes NaN with ±1e30. Both draws
// must leave every sampled pixel, taken on a 7-pixel grid, black.
TEST_F(DeviceTest, DegenerateAndFarAwayPrimitivesDrawNothing) {
    Open(true);
    Clear(device, 0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    const float nan = std::nanf("");
    const Vertex same[4] = {V(320, 240, ~0u), V(320, 240, ~0u), V(320, 240, ~0u), V(320, 240, ~0u)};
    const Vertex wild[4] = {V(nan, 0, ~0u), V(1e30f, 0, ~0u), V(0, 1e30f, ~0u), V(-1e30f, 5, ~0u)};
    DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, same, 32);
    DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, wild, 32);
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7) ASSERT_EQ(BackBufferPixel(device, x, y), 0u) << x << "," << y;
}

// The swap effect is a copy: after Present the back buffer still holds the
// picture just presented, drawing goes on over it, and the front buffer keeps
// that picture until the next Present whatever is drawn meanwhile. Steps:
// R / B clear the target red / blue, N is a Clear of nothing (no target flag),
// Q draws a white quad over (100..299, 100..299), P presents.
TEST_F(DeviceTest, PresentLeavesTheBackBufferAsItWasAndTheFrontAsPresented) {
    // Expected colours as BackBufferPixel reports them. The front-buffer checks add 0xFF000000 for
    // alpha.
    constexpr std::uint32_t K = 0, R = 0xFF0000, B = 0x0000FF, W = 0xFFFFFF;
    struct Case {
        const char* steps;
        std::uint32_t backIn, backOut;    // back buffer inside / outside the quad
        std::uint32_t frontIn, frontOut;  // the displayed picture
    };
    // Example "RQPB": the back buffer is blue everywhere, while the front still shows the white
    // quad on red, because B came after the last Present.
    const Case cases[] = {
        {"", K, K, K, K},
        {"Q", W, K, K, K},
        {"RP", R, R, R, R},
        {"RPP", R, R, R, R},
        {"RPQ", W, R, R, R},
        {"RPQP", W, R, W, R},
        {"RPNQ", W, R, R, R},
        {"RQPP", W, R, W, R},
        {"RQPB", B, B, W, R},
        {"RQPBP", B, B, B, B},
        {"RPBPQ", W, B, B, B},
        {"RPBPPQ", W, B, B, B},
        {"RQPPQBPQ", W, B, B, B},
        {"BPRPQPP", W, R, W, R},
    };
    const Vertex quad[4] = {V(100, 100, ~0u), V(300, 100, ~0u), V(300, 300, ~0u), V(100, 300, ~0u)};
    // Every case runs in both modes, each on its own device.
    for (const bool fullScreen : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(fullScreen ? "full screen " : "windowed ") + c.steps);
            Open(fullScreen);
            for (const char* s = c.steps; *s; ++s) {
                switch (*s) {
                case 'R': Clear(device, 0, nullptr, D3DCLEAR_TARGET, R, 1.0f, 0); break;
                case 'B': Clear(device, 0, nullptr, D3DCLEAR_TARGET, B, 1.0f, 0); break;
                // A Clear with no flags changes nothing, even though it passes blue, so "RPNQ"
                // expects the same result as "RPQ".
                case 'N': Clear(device, 0, nullptr, 0, B, 1.0f, 0); break;
                case 'Q': DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, quad, 32); break;
                case 'P': Present(device, nullptr, nullptr, 0, nullptr); break;
                }
            }
            EXPECT_EQ(BackBufferPixel(device, 200, 200), c.backIn);
            EXPECT_EQ(BackBufferPixel(device, 50, 50), c.backOut);

            // Windowed, the picture sits at the window's place on the desktop.
            D3DDISPLAYMODE mode{};
            GetDisplayMode(device, mode);
            // The capture surface is sized to the display mode in A8R8G8B8. GetFrontBuffer refuses
            // a smaller surface.
            auto shot = CreateImageSurface(device, std::uint32_t(mode.Width), std::uint32_t(mode.Height),
                                           D3DFMT_A8R8G8B8);
            GetFrontBuffer(device, shot);
            int ox = 0, oy = 0;
            // Windowed, the front buffer is the whole desktop, so samples are shifted by the
            // window's position.
            if (!fullScreen) SDL_GetWindowPosition(NativeWindow(FormHWnd(form)), &ox, &oy);
            EXPECT_EQ(SurfacePixel(shot, ox + 200, oy + 200), 0xFF000000u | c.frontIn);
            EXPECT_EQ(SurfacePixel(shot, ox + 50, oy + 50), 0xFF000000u | c.frontOut);
            // Reading the front buffer must leave the back buffer untouched.
            EXPECT_EQ(BackBufferPixel(device, 200, 200), c.backIn) << "reading the front changed the back";
            // The window shows the same picture (windowed it is not scaled).
            if (!fullScreen && std::strchr(c.steps, 'P')) {
                SDL_Surface* shown = SDL_GetWindowSurface(NativeWindow(FormHWnd(form)));
                ASSERT_NE(shown, nullptr);
                Uint32 raw = 0;
                std::memcpy(&raw, static_cast<const Uint8*>(shown->pixels) + 200 * shown->pitch + 200 * 4, 4);
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(raw, shown->format, &r, &g, &b);
                EXPECT_EQ((std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b, c.frontIn);
            }
            Release(shot);
            // Releases this case's objects before the next Open.
            TearDown();
            form = Form{};
        }
    }
}

// File-level records filled by the hook functions. Only g_calls is cleared, at the start of the
// test that uses it.
std::vector<std::string> g_calls;
std::int32_t g_drawType = 0;
std::uint32_t g_drawCount = 0;
std::vector<unsigned char> g_drawBytes;
// Copies the bytes so that the test can compare them after the draw returns.
void RecordDraw(std::int32_t type, std::uint32_t count, const void* v, std::size_t bytes) {
    g_drawType = type;
    g_drawCount = count;
    g_drawBytes.assign(static_cast<const unsigned char*>(v), static_cast<const unsigned char*>(v) + bytes);
}
void RecordRelease(const char* kind) { g_calls.push_back(kind); }

TEST_F(DeviceTest, TheDrawSeamSeesTheRawVertices) {
    Open(true);
    D3D8Hooks hooks{};
    hooks.onDraw = &RecordDraw;
    // SetD3D8Hooks returns the previous hooks. They are restored straight after the one draw so no
    // other call is recorded.
    D3D8Hooks old = SetD3D8Hooks(hooks);
    const Vertex quad[4] = {V(1, 2, 3), V(4, 5, 6), V(7, 8, 9), V(10, 11, 12)};
    DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, quad, 32);
    SetD3D8Hooks(old);
    EXPECT_EQ(g_drawType, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(g_drawCount, 2u);
    ASSERT_EQ(g_drawBytes.size(), sizeof quad);
    // The hook must see the caller's vertices byte for byte, untransformed: exactly 4 × 32 bytes.
    EXPECT_EQ(std::memcmp(g_drawBytes.data(), quad, sizeof quad), 0);
}

TEST_F(DeviceTest, CallsOutsideTheOfferedSetFailWithInvalidCall) {
    Open(true);
    const Vertex two[2] = {V(0, 0, 0), V(1, 1, 0)};
    // Returns the PlatformError's code, or D3D_OK when nothing throws. It also requires a
    // non-empty message.
    auto code = [](auto&& call) {
        try {
            call();
        } catch (const PlatformError& e) {
            EXPECT_FALSE(std::string(e.what()).empty());
            return e.code;
        }
        return D3D_OK;
    };
    // Each call goes one step outside what is offered: an unknown vertex format, primitive type 4,
    // stride 28, clear flag 2, an R5G6B5 image surface, a front-buffer target smaller than the
    // display, and Present on an empty reference.
    EXPECT_EQ(code([&] { SetVertexShader(device, 0x142); }), D3DERR_INVALIDCALL);
    EXPECT_EQ(code([&] { DrawPrimitiveUP(device, 4, 1, two, 32); }), D3DERR_INVALIDCALL);
    EXPECT_EQ(code([&] { DrawPrimitiveUP(device, D3DPT_LINELIST, 1, two, 28); }), D3DERR_INVALIDCALL);
    EXPECT_EQ(code([&] { Clear(device, 0, nullptr, 2, 0, 1.0f, 0); }), D3DERR_INVALIDCALL);
    EXPECT_EQ(code([&] { CreateImageSurface(device, 640, 480, D3DFMT_R5G6B5); }), D3DERR_INVALIDCALL);
    auto small = CreateImageSurface(device, 10, 10, D3DFMT_A8R8G8B8);
    EXPECT_EQ(code([&] { GetFrontBuffer(device, small); }), D3DERR_INVALIDCALL);
    Ref<Direct3DDevice8> none;
    EXPECT_EQ(code([&] { Present(none, nullptr, nullptr, 0, nullptr); }), D3DERR_INVALIDCALL);
}

// Open is not called. TearDown still releases root and d3d, and device stays empty.
TEST_F(DeviceTest, ADeviceWithoutAWindowIsRefused) {
    root = NewDirectX8();
    d3d = Direct3DCreate(root);
    D3DPRESENT_PARAMETERS pp{};
    pp.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_R5G6B5;
    EXPECT_THROW(CreateDevice(d3d, 0, D3DDEVTYPE_HAL, 0x1234, D3DCREATE_SOFTWARE_VERTEXPROCESSING, pp),
                 PlatformError);
}

TEST(D3D8RefTest, ReleasingCountsOnceAndAnEmptyReferenceDoesNothing) {
    g_calls.clear();
    D3D8Hooks hooks{};
    hooks.onRelease = &RecordRelease;
    D3D8Hooks old = SetD3D8Hooks(hooks);
    Ref<D3DX8> x = NewD3DX8();
    // Two references but one object, so the live count stays 1.
    Ref<D3DX8> copy = x;  // a second counted reference
    EXPECT_EQ(D3D8LiveObjects("D3DX8"), 1);
    Release(x);
    EXPECT_EQ(D3D8LiveObjects("D3DX8"), 1);
    Release(copy);
    // This second Release of the same reference does nothing, so onRelease fires only twice.
    Release(copy);
    SetD3D8Hooks(old);
    EXPECT_EQ(D3D8LiveObjects("D3DX8"), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"D3DX8", "D3DX8"}));
}

TEST(D3DXMathTest, IdentityRotationAndColourPack) {
    D3DMATRIX m;
    // The 0x7F fill leaves non-zero junk, so every entry the call fails to write would show.
    std::memset(&m, 0x7F, sizeof m);
    D3DXMatrixIdentity(m);
    const float* f = &m.m11;
    // i % 5 == 0 selects indices 0, 5, 10 and 15, the diagonal of the row-major 4x4.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(f[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;

    std::memset(&m, 0x7F, sizeof m);
    // The angle is 0.5 radians about Z. The float results must equal the double cos and sin of 0.5
    // rounded to float exactly.
    D3DXMatrixRotationZ(m, 0.5f);
    EXPECT_EQ(m.m11, float(std::cos(0.5)));
    EXPECT_EQ(m.m12, float(std::sin(0.5)));
    EXPECT_EQ(m.m21, float(-std::sin(0.5)));
    EXPECT_EQ(m.m22, float(std::cos(0.5)));
    EXPECT_EQ(m.m33, 1.0f);
    EXPECT_EQ(m.m44, 1.0f);
    EXPECT_EQ(m.m13 + m.m14 + m.m23 + m.m24 + m.m31 + m.m32 + m.m34 + m.m41 + m.m42 + m.m43, 0.0f);

    EXPECT_EQ(D3DColorRGBA(0, 0, 0, 0), 0);
    EXPECT_EQ(static_cast<std::uint32_t>(D3DColorRGBA(255, 255, 255, 255)), 0xFFFFFFFFu);
    // The expected packing is ARGB: (0x12, 0x34, 0x56, 0x78) becomes 0x78123456.
    EXPECT_EQ(static_cast<std::uint32_t>(D3DColorRGBA(0x12, 0x34, 0x56, 0x78)), 0x78123456u);
    // Out-of-range channels are expected to clamp: 300 to 0xFF, -5 to 0.
    EXPECT_EQ(static_cast<std::uint32_t>(D3DColorRGBA(300, -5, 0, 255)), 0xFFFF0000u);
}

}  // namespace

// What Present puts in the window: full screen the 640x480 picture fills the
// desktop with its aspect kept, centred, black bars around; windowed it fills
// the client area, stretched when the window was resized. Each window pixel
// shows the picture's pixel under its centre.
TEST_F(DeviceTest, PresentShowsThePictureScaledIntoTheWindow) {
    struct Case {
        const char* what;
        bool fullScreen;
        int width, height;  // the desktop (full screen) or the resized client area
    };
    const Case cases[] = {
        {"full screen at its own size", true, 640, 480},
        {"full screen, 1.6 times", true, 1024, 768},
        {"full screen, bars left and right", true, 1920, 1080},
        {"full screen, bars above and below", true, 800, 1000},
        {"full screen, smaller than the picture", true, 320, 200},
        {"windowed, resized", false, 500, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The headless desktop size is set before Open and undone with (0, 0) after the case.
        if (c.fullScreen) SetHeadlessDesktopSize(c.width, c.height);
        Open(c.fullScreen);
        SDL_Window* window = NativeWindow(FormHWnd(form));
        if (!c.fullScreen) SDL_SetWindowSize(window, c.width, c.height);
        // Windowed, the back buffer keeps its size from creation, so resizing the window
        // afterwards makes Present stretch the picture.
        const int pw = BackBufferWidth(device), ph = BackBufferHeight(device);

        // A picture whose every 20 x 20 cell has a colour of its own.
        Clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
        for (int cy = 0; cy * 20 < ph; ++cy)
            for (int cx = 0; cx * 20 < pw; ++cx) {
                // Red is cx × 8 (at most 248 for 640 wide), green is cy × 8, and blue alternates 0
                // and 255 like a chequerboard, so neighbouring cells always differ.
                const std::uint32_t colour = 0xFF000000u | std::uint32_t(cx * 8) << 16 | std::uint32_t(cy * 8) << 8 |
                                             std::uint32_t((cx + cy) % 2 * 255);
                const float x0 = float(cx * 20), y0 = float(cy * 20);
                const Vertex cell[4] = {V(x0, y0, colour), V(x0 + 20, y0, colour), V(x0 + 20, y0 + 20, colour),
                                        V(x0, y0 + 20, colour)};
                DrawPrimitiveUP(device, D3DPT_TRIANGLEFAN, 2, cell, 32);
            }
        // Whatever the window showed before is covered, bars included.
        SDL_FillRect(SDL_GetWindowSurface(window), nullptr, 0xFFFFFFFFu);
        Present(device, nullptr, nullptr, 0, nullptr);

        SDL_Surface* shown = SDL_GetWindowSurface(window);
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->w, c.width);
        ASSERT_EQ(shown->h, c.height);
        // Where the picture goes.
        int ax = 0, ay = 0, aw = c.width, ah = c.height;
        if (c.fullScreen) {
            // The picture scales by the smaller ratio. At 1920x1080: s = min(3, 2.25) = 2.25,
            // giving 1440x1080 at ax = 240. At 320x200: s ≈ 0.4167, aw = 267, ah = 200, ax = 26.
            const double s = std::min(double(c.width) / pw, double(c.height) / ph);
            aw = int(std::lround(pw * s));
            ah = int(std::lround(ph * s));
            ax = (c.width - aw) / 2;
            ay = (c.height - ah) / 2;
        }
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                Uint32 raw = 0;
                std::memcpy(&raw, static_cast<const Uint8*>(shown->pixels) + y * shown->pitch + x * 4, 4);
                Uint8 r = 0, g = 0, b = 0;
                SDL_GetRGB(raw, shown->format, &r, &g, &b);
                const std::uint32_t got = std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
                std::uint32_t want = 0;
                // Outside the picture rectangle the expected colour is black.
                if (x >= ax && x < ax + aw && y >= ay && y < ay + ah) {
                    // Nearest sample under the pixel's centre. At 1024x768 (s = 1.6), x = 2 gives
                    // floor(2.5 × 640 / 1024) = floor(1.5625) = 1.
                    const int sx = int(std::floor((x - ax + 0.5) * pw / aw));
                    const int sy = int(std::floor((y - ay + 0.5) * ph / ah));
                    want = BackBufferPixel(device, sx, sy);
                }
                // Every mismatch is counted, but only the first five are reported.
                if (got != want && wrong++ < 5)
                    ADD_FAILURE() << "window pixel (" << x << "," << y << ") is " << std::hex << got << ", not " << want;
            }
        EXPECT_EQ(wrong, 0);
        TearDown();
        SetHeadlessDesktopSize(0, 0);
        form = Form{};
    }
}
