/*
 * Finds the density the desktop asks for by reading the X resource string over a short connection
 * of its own and picking the Xft.dpi line out of it. Only the x11 driver is asked; every other
 * driver and every failure gives 0. UsableDpi turns 0, and any value outside
 * kLowestDpi..kHighestDpi, into kDefaultDpi.
 */
#include <boxbed/platform/toolkit/ScreenDensity.hpp>

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#if defined(BOXBED_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace boxbed {

double LogicalDpiFromResources(const char* resources) {
    if (resources == nullptr) return 0;
    static constexpr char kName[] = "Xft.dpi:";
    for (const char* line = resources; *line != '\0';) {
        if (std::strncmp(line, kName, sizeof kName - 1) == 0) {
            const char* value = line + sizeof kName - 1;
            char* end = nullptr;
            const double dpi = std::strtod(value, &end);
            // Only the first line that starts with Xft.dpi: counts. If that line has no number, or
            // a number of 0 or less, the result is 0 and later lines are not read. strtod skips
            // the tab in "Xft.dpi:\t120", giving 120.
            return end != value && dpi > 0 ? dpi : 0;
        }
        const char* next = std::strchr(line, '\n');
        if (next == nullptr) break;
        line = next + 1;
    }
    return 0;
}

double NativeLogicalDpi() {
#if defined(BOXBED_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return 0;
    // SDL keeps its connection to itself until a window exists; the resource
    // string is read on a short connection of our own to the same display.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    const double dpi = LogicalDpiFromResources(XResourceManagerString(display));
    XCloseDisplay(display);
    return dpi;
#else
    return 0;
#endif
}

double UsableDpi(double logicalDpi) {
    // Example: 144 stays 144, while 30 or 0 gives 96; the bounds 48 and 480 are kept as they are.
    return logicalDpi >= kLowestDpi && logicalDpi <= kHighestDpi ? logicalDpi : kDefaultDpi;
}

double ScreenDpi() { return UsableDpi(NativeLogicalDpi()); }

}  // namespace boxbed
