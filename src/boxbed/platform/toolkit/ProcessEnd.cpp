// The end of the process: at once, with a status, on an error that no
// handler caught, or on a noted termination signal.
#include <boxbed/platform/toolkit/Toolkit.hpp>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include <boxbed/platform/toolkit/TerminationSignals.hpp>
#include <boxbed/platform/toolkit/ToolkitContext.hpp>

namespace boxbed {

using namespace toolkit;

void EndOnUnhandledError(const std::string& what) {
    // Hidden first: a full-screen picture must not cover the box or stay on
    // screen frozen while it waits. A lost display has nothing left to hide.
    if (!Ctx().displayLost)
        for (auto& e : Ctx().windows.entries) SDL_HideWindow(e.window);
    MsgBox("Run-time error: " + what, kMbOkCritical);
    // A failure must not end as a success, nor as a crash.
    EndProcess(1);
}

void EndProcess(int status) {
    if (EndProcessHook hook = Ctx().endHook) hook(status);
    std::fflush(stdout);
    std::fflush(stderr);
    // Destroying the windows gives a full-screen desktop back as it was.
    PlatformTeardown();
    // Ended by a signal: by the signal, so that whoever sent it sees it.
    RaiseTerminationSignal();
    std::_Exit(status);
}

EndProcessHook SetEndProcessHook(EndProcessHook hook) {
    EndProcessHook old = Ctx().endHook;
    Ctx().endHook = hook;
    return old;
}

namespace toolkit {

void HandleTerminationSignal() {
    const int sig = TerminationSignal();
    if (sig == 0) return;
    StopNotingTerminationSignals();  // another one ends the process at once
    // The application's way out, as when the user closes its window: its
    // close handler releases what it holds and, for our programs, ends the
    // process itself.
    if (Form* form = Ctx().applicationForm) FormClose(*form);
    EndProcess(128 + sig);
}

}  // namespace toolkit

}  // namespace boxbed
