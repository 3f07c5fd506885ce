// SdlDiagnostics: what SDL, and the libraries it loads while it looks for a
// display, say on their own. A person running the program sees only the
// program's messages; BOXBED_SDL_LOG=1 in the environment shows SDL's too,
// for troubleshooting. Only the toolkit's own sources include this.
#pragma once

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

}  // namespace boxbed::toolkit
