// SdlDiagnostics: what SDL, and the libraries it loads while it looks for a
// display, say on their own, and the program's own answer when no display can
// be opened. A person running the program sees only the program's messages;
// BOXBED_SDL_LOG=1 in the environment shows SDL's too, for troubleshooting.
// The toolkit's own sources and the inspector include this: both programs
// give the same answer.
#pragma once

#include <string>

namespace boxbed::toolkit {

// BOXBED_SDL_LOG is set, and not to 0.
bool SdlDiagnosticsWanted();

// SDL's log: dropped, or when wanted every priority of every category.
void RouteSdlLog();

// While it lives, standard error goes nowhere unless diagnostics are wanted:
// around SDL's start, where display back ends print their complaints (no
// Wayland socket, no X server) before SDL gives its own reason.
class QuietStandardError {
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

// Brings SDL's video up quietly, on a display a person can see. With no
// display server SDL falls back to an off-screen driver, where nobody could
// see or end the program: that is taken only when SDL_VIDEODRIVER names it.
// Empty when up; else "cannot open the display: ..." with the display that
// failed (or that none is set) and the reason.
std::string StartSdlVideo();

// Why no display server answered, from the environment: for DISPLAY and
// WAYLAND_DISPLAY, each that is set, what it names and what stopped it there
// (the system's reason where a local socket refuses); or that neither is set.
std::string DescribeUnreachableDisplays();

}  // namespace boxbed::toolkit
