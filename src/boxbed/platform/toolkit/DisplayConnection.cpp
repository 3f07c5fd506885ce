#include <boxbed/platform/toolkit/DisplayConnection.hpp>

#include <SDL.h>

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
    if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(&OnConnectionLost);
#endif
}

}  // namespace boxbed::toolkit
