// The inspector from start to end, in-process and headless: its real window
// handlers, frame loop and display, with mouse and key events pushed into the
// window system between frames and the end of the process turned into an
// exception the test catches.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <numbers>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/inspect/InspectArgs.hpp>
#include <boxbed/inspect/InspectCase.hpp>
#include <boxbed/inspect/frmInspect.hpp>
#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>
#include <boxbed/render/DirectX.hpp>

using namespace boxbed;

namespace {

struct ProcessEnded {
    int status;
};

struct ProgramRun {
    std::function<void(int frame)> afterPresent;  // frame counts from 1
    int presents = 0;
    int status = -1;
    std::vector<std::string> titles;  // as each frame is presented
};
ProgramRun* g_run = nullptr;
constexpr int kFrameLimit = 100;

void OnEnd(int status) { throw ProcessEnded{status}; }

void RunInspector(ProgramRun& run) {
    g_run = &run;
    Running = kFalse16;
    ScreenCenter = {0, 0};
    Inspector = InspectorStart(InspectDefaultPair());
    frmInspect = NewInspectForm();
    SetEndProcessHook(&OnEnd);
    D3D8Hooks hooks{};
    hooks.onCall = [](const char* op) -> std::int32_t {
        if (std::string(op) != "Present") return 0;
        if (g_run->presents >= kFrameLimit) return E_FAIL;  // a loop that never ends
        ++g_run->presents;
        g_run->titles.push_back(FormCaption(frmInspect));
        if (g_run->afterPresent) g_run->afterPresent(g_run->presents);
        return 0;
    };
    SetD3D8Hooks(hooks);
    try {
        RunApplication(frmInspect);
        ADD_FAILURE() << "the toolkit's dispatch returned while the program ran";
    } catch (const ProcessEnded& e) {
        run.status = e.status;
    } catch (const PlatformError& e) {
        ADD_FAILURE() << "the program did not end: " << e.what();
    }
    SetD3D8Hooks({});
    SetEndProcessHook(nullptr);
    ReleaseDirect3D();
    ToolkitReset();
    g_run = nullptr;
}

Uint32 WindowId() { return SDL_GetWindowID(NativeWindow(frmInspect.hWnd)); }

void PushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = WindowId();
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

// A world point as a window position.
void PushButton(Uint32 type, Uint8 button, Vec2 world) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = WindowId();
    e.button.button = button;
    e.button.x = int(ScreenCenter.x + world.x);
    e.button.y = int(ScreenCenter.y + world.y);
    SDL_PushEvent(&e);
}

void PushMotion(Uint32 held, Vec2 world) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = WindowId();
    e.motion.state = held;
    e.motion.x = int(ScreenCenter.x + world.x);
    e.motion.y = int(ScreenCenter.y + world.y);
    SDL_PushEvent(&e);
}

void PushWheel(int notches, Vec2 world) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = WindowId();
    e.wheel.y = notches;
    e.wheel.mouseX = int(ScreenCenter.x + world.x);
    e.wheel.mouseY = int(ScreenCenter.y + world.y);
    SDL_PushEvent(&e);
}

// Runs in a fresh folder of its own, which becomes the working folder.
struct InFreshFolder {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir;
    InFreshFolder() {
        dir = std::filesystem::temp_directory_path() / ("boxbed-inspect-test-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    ~InFreshFolder() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

TEST(InspectProgram, DragKeysCaseScreenshotAndEscape) {
    InFreshFolder folder;
    ProgramRun run;
    Vec2 bBefore{}, bAfterDrag{};
    float aWidthBefore = 0, aWidthAfter = 0;
    std::string windowTitle;
    run.afterPresent = [&](int frame) {
        switch (frame) {
            case 1:
                windowTitle = FormCaption(frmInspect);
                bBefore = Inspector.boxes[1].position;
                // Drag B by (+15, +40) from a point off its centre.
                PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, Vec2Add(bBefore, {10, 5}));
                PushMotion(SDL_BUTTON_LMASK, Vec2Add(bBefore, {20, 25}));
                PushMotion(SDL_BUTTON_LMASK, Vec2Add(bBefore, {25, 45}));
                PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, Vec2Add(bBefore, {25, 45}));
                break;
            case 2:
                bAfterDrag = Inspector.boxes[1].position;
                aWidthBefore = Inspector.boxes[0].width.x;
                PushWheel(1, Inspector.boxes[0].position);
                break;
            case 3:
                aWidthAfter = Inspector.boxes[0].width.x;
                testing::internal::CaptureStdout();
                PushKey(SDLK_c);
                PushKey(SDLK_F12);
                break;
            case 5: PushKey(SDLK_ESCAPE); break;
            default: break;
        }
    };
    RunInspector(run);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.presents, 5) << "Escape ends the program in the next frame's pump";
    EXPECT_EQ(windowTitle, "2 contacts - boxbed-inspect");
    EXPECT_EQ(bAfterDrag.x, bBefore.x + 15);
    EXPECT_EQ(bAfterDrag.y, bBefore.y + 40);
    EXPECT_NEAR(aWidthAfter, aWidthBefore * 1.1, 1e-3) << "the wheel over A";

    // C: one line that reads back as the pair on the screen.
    const std::string firstLine = out.substr(0, out.find('\n'));
    std::string why;
    const auto c = ParseInspectCase(firstLine, &why);
    ASSERT_TRUE(c) << "stdout: " << out << "\n" << why;
    EXPECT_EQ(c->b.position.x, bAfterDrag.x);
    EXPECT_EQ(c->b.position.y, bAfterDrag.y);
    EXPECT_EQ(c->a.width.x, aWidthAfter);
    EXPECT_EQ(run.titles.back(), std::to_string(c->count) + (c->count == 1 ? " contact" : " contacts") + " - boxbed-inspect");

    // F12: a BMP in the working folder, named on standard output.
    const std::string said = "screenshot saved to ";
    const auto at = out.find(said);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string path = out.substr(at + said.size(), out.find('\n', at) - at - said.size());
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::current_path());
    EXPECT_EQ(std::filesystem::path(path).extension(), ".bmp");
    std::ifstream bmp(path, std::ios::binary);
    char magic[2] = {};
    bmp.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM") << path;
}

TEST(InspectProgram, RightDragTurnsAndAWindowCloseEnds) {
    ProgramRun run;
    float before = 0, after = 0;
    run.afterPresent = [&](int frame) {
        if (frame == 1) {
            const Vec2 c = Inspector.boxes[1].position;
            before = Inspector.boxes[1].rotation;
            // From right of B's centre to below it: a quarter turn clockwise.
            PushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, Vec2Add(c, {30, 0}));
            PushMotion(SDL_BUTTON_RMASK, Vec2Add(c, {0, 30}));
            PushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, Vec2Add(c, {0, 30}));
        }
        if (frame == 2) {
            after = Inspector.boxes[1].rotation;
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = WindowId();
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            SDL_PushEvent(&e);
        }
    };
    RunInspector(run);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.presents, 2);
    // The grab is made on whole pixels, so the turn is a quarter to within a pixel's angle.
    EXPECT_NEAR(after - before, std::numbers::pi / 2, 0.05);
}

TEST(InspectArgs, HelpUnknownOptionsAndCase) {
    const char* help[] = {"boxbed-inspect", "--help"};
    EXPECT_EQ(ParseInspectArgs(2, help).kind, InspectArgs::Help);
    const char* shortHelp[] = {"boxbed-inspect", "-h"};
    EXPECT_EQ(ParseInspectArgs(2, shortHelp).kind, InspectArgs::Help);
    const char* none[] = {"boxbed-inspect"};
    const InspectArgs plain = ParseInspectArgs(1, none);
    EXPECT_EQ(plain.kind, InspectArgs::Run);
    EXPECT_FALSE(plain.pair);

    const char* unknown[] = {"boxbed-inspect", "--fullscreen"};
    const InspectArgs bad = ParseInspectArgs(2, unknown);
    EXPECT_EQ(bad.kind, InspectArgs::Error);
    EXPECT_EQ(bad.message, "unknown option \"--fullscreen\"");

    const std::string line = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2 count 2 axis FaceAX contact -0.5 1 1 0 0 1 2 "
                             "contact -0.5 1 -1 0 0 2 3";
    const char* withCase[] = {"boxbed-inspect", "--case", line.c_str()};
    const InspectArgs fromCase = ParseInspectArgs(3, withCase);
    ASSERT_EQ(fromCase.kind, InspectArgs::Run) << fromCase.message;
    ASSERT_TRUE(fromCase.pair);
    EXPECT_EQ((*fromCase.pair)[1].position.x, 1.5f);

    const char* caseMissing[] = {"boxbed-inspect", "--case"};
    EXPECT_EQ(ParseInspectArgs(2, caseMissing).kind, InspectArgs::Error);
    const char* caseBad[] = {"boxbed-inspect", "--case", "boxbed-case A 1"};
    const InspectArgs badCase = ParseInspectArgs(3, caseBad);
    EXPECT_EQ(badCase.kind, InspectArgs::Error);
    EXPECT_NE(badCase.message.find("--case: "), std::string::npos);

    const std::string usage = InspectUsage();
    EXPECT_EQ(usage.rfind("Usage: boxbed-inspect", 0), 0u);
    EXPECT_NE(usage.find("Escape"), std::string::npos);
}

}  // namespace
