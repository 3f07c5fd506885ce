/*
 * RunProgram points g_run at the caller's ProgramRun, resets the program's globals and makes a
 * fresh frmMain, then installs hooks for message boxes, the process end and display calls, all of
 * which write into that one record. It then runs the application until the end hook throws
 * ProcessEnded, which unwinds back here. Afterwards it removes the hooks and resets the display
 * and toolkit for the next run. PushKey and PushClose queue SDL events addressed to frmMain's
 * window.
 */
#include "ProgramRun.hpp"

#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/app/frmMain.hpp>
#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>
#include <boxbed/render/DirectX.hpp>

namespace boxbed {

namespace {

// Thrown from the end hook so the process does not exit and control returns to RunProgram.
struct ProcessEnded {
    int status;
};

// Set only while RunProgram runs; every hook dereferences it.
ProgramRun* g_run = nullptr;

std::int16_t Answer(const std::string& prompt, std::int32_t style, const std::string& title) {
    g_run->questions.push_back(prompt + " | " + std::to_string(style) + " | " + title);
    return g_run->answer;
}

void OnEnd(int status) {
    // Read before throwing, so the run records which signal it ended by.
    g_run->endingSignal = TerminationSignal();
    throw ProcessEnded{status};
}

std::int32_t OnCall(const char* op) {
    const std::string name = op;
    // Checked first: a failing Present is not counted and calls no afterPresent, and a failing
    // Clear records no caption.
    if (g_run->failOperation && name == g_run->failOperation) return D3DERR_NOTAVAILABLE;
    if (name == "Clear" && g_run->record) g_run->captionAtClear.push_back(frmMain.caption);
    if (name == "Present") {
        // Once presents reaches frameLimit, Present fails, ending a loop that no event stops (200
        // by default).
        if (g_run->presents >= g_run->frameLimit) return E_FAIL;
        ++g_run->presents;
        if (g_run->afterPresent) g_run->afterPresent(g_run->presents);
    }
    return 0;
}

void OnDraw(std::int32_t, std::uint32_t, const void* data, std::size_t bytes) {
    if (!g_run->record) return;
    const auto* v = static_cast<const ScreenVertex*>(data);
    // Whole vertices only: bytes divided by the vertex size.
    g_run->draws.emplace_back(v, v + bytes / sizeof(ScreenVertex));
}

void OnRelease(const char* kind) { g_run->releases.push_back(kind); }

// Counts the closing events on their way to the real handler.
void CountingUnload(std::int16_t& cancel) {
    ++g_run->unloads;
    Form_Unload(cancel);
}

std::uint32_t FrmMainWindowId() { return SDL_GetWindowID(NativeWindow(frmMain.hWnd)); }

}  // namespace

void RunProgram(ProgramRun& run) {
    g_run = &run;
    // Back to their starting values, so each run in one process starts like the first.
    Running = kFalse16;
    FullScreen = kFalse16;
    ScreenWidth = ScreenHeight = 0;
    ScreenCenter = {0, 0};
    frmMain = NewFrmMain();
    // Swapped after NewFrmMain so every closing event is counted on its way to the real handler.
    frmMain.handlers.Form_Unload = &CountingUnload;
    SetMsgBoxFunction(&Answer);
    SetEndProcessHook(&OnEnd);
    D3D8Hooks hooks{};
    hooks.onCall = &OnCall;
    hooks.onDraw = &OnDraw;
    hooks.onRelease = &OnRelease;
    SetD3D8Hooks(hooks);
    try {
        RunApplication(frmMain);
        run.error = "the toolkit's dispatch returned while the program ran";
    } catch (const ProcessEnded& e) {
        run.status = e.status;
    } catch (const PlatformError& e) {
        run.error = e.what();
    }
    // The hooks are removed before the display is released and the toolkit reset.
    SetD3D8Hooks({});
    SetMsgBoxFunction(nullptr);
    SetEndProcessHook(nullptr);
    ReleaseDirect3D();
    ToolkitReset();
    g_run = nullptr;
}

void PushKey(SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = FrmMainWindowId();
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    // The scancode is derived from the key so the event carries both consistently.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void PushClose() {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = FrmMainWindowId();
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

}  // namespace boxbed
