#include <boxbed/platform/toolkit/ToolkitContext.hpp>

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include <boxbed/platform/toolkit/DisplayConnection.hpp>
#include <boxbed/platform/toolkit/SdlDiagnostics.hpp>
#include <boxbed/platform/toolkit/TerminationSignals.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed::toolkit {

ToolkitContext& Ctx() {
    static ToolkitContext* const ctx = new ToolkitContext;
    return *ctx;
}

namespace {
void TeardownAtExit() { PlatformTeardown(); }
}  // namespace

void PlatformTeardown() {
    auto& ctx = Ctx();
    if (ctx.tornDown || !ctx.videoUp) return;
    ctx.tornDown = true;
    // A lost connection cannot be talked to, and the server has let go of
    // everything already.
    if (ctx.displayLost) return;
    DestroyAllWindows(FormsTouched::kNo);
    SDL_Quit();
}

std::string StartVideo() {
    auto& ctx = Ctx();
    if (ctx.videoUp) return {};
    // Signals keep their usual meaning: Ctrl+C ends the program, not a queued quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (std::string why = StartSdlVideo(); !why.empty()) return why;
    const char* driver = SDL_GetCurrentVideoDriver();
    // Windows are drawn through their window surface. On X11 that is a
    // shared-memory image the server copies from; left to itself SDL would
    // put an OpenGL renderer behind it, which under a server without
    // graphics hardware (Xvfb) is a software rasteriser several times
    // slower, and which re-creates the X window on first use.
    if (driver && std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ctx.videoUp = true;
    // An exit() from anywhere (a library, the end of main) still tears the
    // platform down in its order, before any static object goes.
    std::atexit(&TeardownAtExit);
    WatchDisplayConnection();
    return {};
}

}  // namespace boxbed::toolkit

namespace boxbed {

using namespace toolkit;

void NativeEnsureVideo() {
    if (const std::string why = StartVideo(); !why.empty()) throw PlatformError(E_FAIL, why);
}

void ToolkitReset() {
    auto& ctx = Ctx();
    DestroyAllWindows(FormsTouched::kYes);
    ctx.applicationForm = nullptr;
    ctx.logicalDpi = -1;  // read again: a test may have set another
    ResetTerminationSignals();
    if (ctx.videoUp) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
    }
}

}  // namespace boxbed
