#include <boxbed/platform/toolkit/DisplayConnection.hpp>

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <boxbed/platform/toolkit/Toolkit.hpp>
#include <boxbed/platform/toolkit/ToolkitContext.hpp>

#ifdef BOXBED_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace boxbed::toolkit {

#ifdef BOXBED_HAVE_X11
namespace {
// Xlib ends the process itself if this returns: it never does.
int OnConnectionLost(Display*) {
    auto& ctx = Ctx();
    if (ctx.displayLost) std::_Exit(1);  // noticed again on the way out
    ctx.displayLost = true;
    EndOnUnhandledError("the connection to the display was lost");
}
}  // namespace
#endif

void WatchDisplayConnection() {
#ifdef BOXBED_HAVE_X11
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL loads the same libX11 this program links, so the handler is the one
    // its connection reports to.
    if (driver && std::strcmp(driver, "x11") == 0) {
        XSetIOErrorHandler(&OnConnectionLost);
        // A server that goes away between two of our requests makes the next
        // write to its socket raise SIGPIPE, which would end us before Xlib
        // saw the lost connection. Ignored, the write fails instead and the
        // handler above reports it.
        std::signal(SIGPIPE, SIG_IGN);
    }
#endif
}

}  // namespace boxbed::toolkit
