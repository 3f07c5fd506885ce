/*
 * Tests display start-up and shut-down by swapping the D3D8 layer, the message box and the process
 * end for hooks that append to one shared log, in order. OnCreateDevice keeps a copy of the device
 * arguments. OnEnd throws ProcessEnded, so a test gets control back where the process would have
 * ended. SetUp installs the hooks and a shown application form whose Escape and unload handlers
 * call Shutdown; TearDown removes them. The death test runs a child process with no hooks, so its
 * real exit status can be checked.
 */
#include <boxbed/render/DirectX.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>
#include <boxbed/render/DisplaySettings.hpp>
#include <boxbed/platform/toolkit/Toolkit.hpp>

using namespace boxbed;

// The window the display opens in: the application form, as a program would set it.
static Form g_window;

namespace {

// What happened, in order: display calls, releases, handlers, the end.
std::vector<std::string> g_log;
// Copy of the presentation parameters from the last CreateDevice, read back by the tests.
D3DPRESENT_PARAMETERS g_params;
std::uint32_t g_focusWindow = 0;
std::int32_t g_behavior = 0, g_devType = 0;
// Name of the one operation OnCall fails with D3DERR_NOTAVAILABLE; null lets every operation
// succeed.
const char* g_failOperation = nullptr;
int g_shutdowns = 0;

// Every operation is logged, including the one made to fail, so the failure test can see how far
// start-up got.
std::int32_t OnCall(const char* op) {
    g_log.push_back(op);
    return (g_failOperation && std::string(op) == g_failOperation) ? D3DERR_NOTAVAILABLE : 0;
}
void OnCreateDevice(std::uint32_t adapter, std::int32_t type, std::uint32_t focus, std::int32_t behavior,
                    const D3DPRESENT_PARAMETERS& pp) {
    EXPECT_EQ(adapter, 0u);
    g_devType = type;
    g_focusWindow = focus;
    g_behavior = behavior;
    g_params = pp;
}
void OnRelease(const char* kind) { g_log.push_back(std::string("release ") + kind); }

std::int16_t AnswerOk(const std::string& prompt, std::int32_t style, const std::string& title) {
    g_log.push_back("msgbox " + prompt + " | " + std::to_string(style) + " | " + title);
    return kAnswerOk;
}

struct ProcessEnded {
    int status;
};
void OnEnd(int status) {
    g_log.push_back("end " + std::to_string(status));
    // Throwing unwinds out of the ending code, and the status travels in the exception for the
    // catch to check.
    throw ProcessEnded{status};
}

// The program's own handlers do this: Escape and closing shut down.
void KeyDown(std::int16_t& key, std::int16_t&) {
    // Only Escape shuts down; the modifier keys are never looked at.
    if (key == kKeyEscape) {
        ++g_shutdowns;
        Shutdown();
    }
}
void Unload(std::int16_t&) {
    g_log.push_back("unload");
    ++g_shutdowns;
    Shutdown();
}

struct DirectXTest : ::testing::Test {
    // The globals outlive a test, so each one is reset here before the hooks and the form are set
    // again.
    void SetUp() override {
        g_log.clear();
        g_params = {};
        g_failOperation = nullptr;
        g_shutdowns = 0;
        D3D8Hooks h{};
        h.onCall = &OnCall;
        h.onCreateDevice = &OnCreateDevice;
        h.onRelease = &OnRelease;
        SetD3D8Hooks(h);
        SetMsgBoxFunction(&AnswerOk);
        SetEndProcessHook(&OnEnd);
        g_window = Form{};
        SetApplicationForm(&g_window);
        g_window.handlers.Form_KeyDown = &KeyDown;
        g_window.handlers.Form_Unload = &Unload;
        FormShow(g_window);
        ScreenWidth = 640;
        ScreenHeight = 480;
        FullScreen = 0;
        Running = 0;
    }
    void TearDown() override {
        // Hooks go first, so the releases made by ReleaseDirect3D here are not logged.
        SetD3D8Hooks({});
        ReleaseDirect3D();
        SetMsgBoxFunction(nullptr);  // back to the real ones
        SetEndProcessHook(nullptr);
        ToolkitReset();
    }
    static bool Called(const char* op) {
        for (const auto& s : g_log)
            if (s == op) return true;
        return false;
    }
};

TEST_F(DirectXTest, PresentationRecordsAsTabled) {
    struct Case {
        Bool16 fullScreen;
        bool asksDesktop;
        std::int32_t width, height, format, count, window, windowed;
    };
    // The desktop of the dummy driver is 1024x768 RGB888, i.e. X8R8G8B8.
    const std::int32_t desktopFormat = D3DFMT_X8R8G8B8;
    // Full screen expects 640x480 R5G6B5 with one back buffer and the form's window; windowed
    // expects zero size, the desktop's format, no device window and Windowed -1.
    for (const Case c : {Case{kTrue16, false, 640, 480, D3DFMT_R5G6B5, 1, 1, 0},
                         Case{kFalse16, true, 0, 0, desktopFormat, 0, 0, -1}}) {
        SCOPED_TRACE(c.fullScreen);
        // Each case calls SetUp and TearDown itself, so no case inherits the previous case's
        // device or log.
        SetUp();
        FullScreen = c.fullScreen;
        EXPECT_EQ(InitDirect3D(), 0);
        const D3DPRESENT_PARAMETERS& p = g_params;
        EXPECT_EQ(p.BackBufferWidth, c.width);
        EXPECT_EQ(p.BackBufferHeight, c.height);
        EXPECT_EQ(p.BackBufferFormat, c.format);
        EXPECT_EQ(p.BackBufferCount, c.count);
        EXPECT_EQ(p.SwapEffect, 4);
        EXPECT_EQ(p.hDeviceWindow, c.window ? std::int32_t(g_window.hWnd) : 0);
        EXPECT_EQ(p.Windowed, c.windowed);
        EXPECT_EQ(p.MultiSampleType + p.EnableAutoDepthStencil + p.AutoDepthStencilFormat + p.Flags +
                      p.FullScreen_RefreshRateInHz + p.FullScreen_PresentationInterval,
                  0);
        EXPECT_EQ(g_devType, D3DDEVTYPE_HAL);
        EXPECT_EQ(g_behavior, D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        EXPECT_EQ(g_focusWindow, g_window.hWnd);
        EXPECT_EQ(Called("GetAdapterDisplayMode"), c.asksDesktop);
        // Creation order, and the shader set last.
        std::vector<std::string> order;
        // GetAdapterDisplayMode is asked only when windowed, so it is dropped and one order serves
        // both cases.
        for (const auto& s : g_log)
            if (s != "GetAdapterDisplayMode") order.push_back(s);
        EXPECT_EQ(order, (std::vector<std::string>{"NewDirectX8", "Direct3DCreate", "NewD3DX8", "CreateDevice",
                                                   "SetVertexShader"}));
        ASSERT_TRUE(Device && D3D && D3DX && DxRoot);
        TearDown();
    }
}

TEST_F(DirectXTest, AFailedStartReportsOnceReleasesInOrderClosesAndEndsWithStatusOne) {
    g_failOperation = "CreateDevice";
    bool returned = false;
    try {
        // The failed CreateDevice reaches OnEnd, whose throw skips the next line.
        InitDirect3D();
        returned = true;
    } catch (const ProcessEnded& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_FALSE(returned);
    const std::vector<std::string> expected = {
        "NewDirectX8", "Direct3DCreate", "NewD3DX8", "GetAdapterDisplayMode", "CreateDevice",
        "msgbox An error occured while initializing DirectX | 16 | boxbed",
        "release D3DX8", "release Direct3D8", "release DirectX8",  // the device was never made
        "unload",                                                   // nested Shutdown finds all empty
        "end 1"};
    EXPECT_EQ(g_log, expected);
    // Only Unload counts: the Shutdown nested in it finds everything already released and ends the
    // process once.
    EXPECT_EQ(g_shutdowns, 1);
    EXPECT_TRUE(g_window.closing);
    EXPECT_EQ(Running, 0);
    EXPECT_FALSE(DxRoot || D3D || Device || D3DX);
}

TEST_F(DirectXTest, EscapeShutsDownInOrderWithTheNestedCallHarmless) {
    FullScreen = kTrue16;
    InitDirect3D();
    Running = kTrue16;
    // The start-up entries are cleared, so only what Escape sets off is compared.
    g_log.clear();

    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = SDLK_ESCAPE;
    ev.key.keysym.mod = KMOD_LSHIFT;  // whatever the modifiers
    // Keeps the last window id that exists, so the key event is addressed to the window the
    // display uses.
    for (Uint32 id = 1; id < 1000; ++id)  // the one window there is (re-made full screen)
        if (SDL_GetWindowFromID(id)) ev.key.windowID = id;
    SDL_PushEvent(&ev);
    EXPECT_THROW(DoEvents(), ProcessEnded);

    const std::vector<std::string> expected = {"release D3DX8", "release Direct3DDevice8", "release Direct3D8",
                                               "release DirectX8", "unload", "end 0"};
    EXPECT_EQ(g_log, expected);
    // Two: the Escape handler and the Unload handler that its Shutdown reaches.
    EXPECT_EQ(g_shutdowns, 2);
    EXPECT_EQ(Running, 0);
}

// The real ending: no hooks, the child process's status is what counts.
void RealStart(bool fail) {
    // With every hook removed, the real message box and process end apply; reaching _Exit(99)
    // would fail both expectations.
    SetEndProcessHook(nullptr);
    SetMsgBoxFunction(nullptr);
    D3D8Hooks h{};
    if (fail) h.onCall = [](const char* op) { return std::string(op) == "CreateDevice" ? E_FAIL : 0; };
    SetD3D8Hooks(h);
    InitDirect3D();
    Running = kTrue16;
    // On success, Shutdown must end the child with status 0 before the print and _Exit below.
    if (!fail) Shutdown();
    std::fputs("the frame loop started\n", stderr);
    std::_Exit(99);
}

TEST_F(DirectXTest, ProcessStatusIsOneAfterAFailedStartAndZeroAfterShutdown) {
    EXPECT_EXIT(RealStart(true), ::testing::ExitedWithCode(1), "An error occured while initializing DirectX");
    // "^$" requires the successful child to write nothing to standard error.
    EXPECT_EXIT(RealStart(false), ::testing::ExitedWithCode(0), "^$");
}

}  // namespace
