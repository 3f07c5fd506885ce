#include <boxbed/platform/toolkit/DisplayConnection.hpp>

#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <boxbed/platform/toolkit/Toolkit.hpp>
#include <boxbed/platform/toolkit/ToolkitContext.hpp>

#if defined(BOXBED_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#define BOXBED_WATCH_X11 1
#endif

namespace boxbed::toolkit {

#ifdef BOXBED_WATCH_X11
namespace {

// The process that watches. A helper SDL forks to draw a message box
// inherits the handlers, but it does not speak for the program: the program
// notices the same loss on its own connection and says so once.
pid_t g_watcher = 0;
XErrorHandler g_previousErrorHandler = nullptr;

bool DriverIsX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

bool OneOfOurWindows(Display* display, XID id) {
    for (const auto& e : Ctx().windows.entries) {
        if (e.window == nullptr) continue;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(e.window, &info) && info.subsystem == SDL_SYSWM_X11 &&
            info.info.x11.display == display && info.info.x11.window == id)
            return true;
    }
    return false;
}

// Xlib ends the process itself if this returns: it never does.
int OnConnectionLost(Display*) {
    if (getpid() != g_watcher) _exit(1);
    auto& ctx = Ctx();
    if (ctx.displayLost) std::_Exit(1);  // noticed again on the way out
    ctx.displayLost = true;
    EndOnUnhandledError("the connection to the display was lost");
}

// Another client destroyed our window: every later request on it fails, and
// Xlib's default handler would print its dump and exit. The window cannot be
// hidden or destroyed any more, so the run ends as on a lost display, without
// another word to the server. Other errors keep their handling.
int OnRequestFailed(Display* display, XErrorEvent* error) {
    const bool aboutOurWindow = (error->error_code == BadWindow || error->error_code == BadDrawable) &&
                                getpid() == g_watcher && OneOfOurWindows(display, error->resourceid);
    if (!aboutOurWindow) return g_previousErrorHandler ? g_previousErrorHandler(display, error) : 0;
    auto& ctx = Ctx();
    if (ctx.displayLost) return 0;  // already on the way out
    ctx.displayLost = true;
    EndOnUnhandledError("the window was destroyed");
}

Display* OurDisplay() {
    for (const auto& e : Ctx().windows.entries) {
        if (e.window == nullptr) continue;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(e.window, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
    }
    return nullptr;
}

}  // namespace
#endif

void WatchDisplayConnection() {
#ifdef BOXBED_WATCH_X11
    // SDL loads the same libX11 this program links, so the handlers are the
    // ones its connection reports to.
    if (DriverIsX11()) {
        g_watcher = getpid();
        XSetIOErrorHandler(&OnConnectionLost);
        // SDL's own (which restores the display mode, then calls Xlib's) stays
        // behind ours for every other error.
        const XErrorHandler previous = XSetErrorHandler(&OnRequestFailed);
        if (previous != &OnRequestFailed) g_previousErrorHandler = previous;
        // A server that goes away between two of our requests makes the next
        // write to its socket raise SIGPIPE, which would end us before Xlib
        // saw the lost connection. Ignored, the write fails instead and the
        // handler above reports it.
        std::signal(SIGPIPE, SIG_IGN);
    }
#endif
}

void CheckDisplayConnection() {
#ifdef BOXBED_WATCH_X11
    if (!Ctx().videoUp || Ctx().displayLost || !DriverIsX11()) return;
    if (Display* display = OurDisplay()) XSync(display, False);
#endif
}

}  // namespace boxbed::toolkit
