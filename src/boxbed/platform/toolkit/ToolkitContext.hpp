// ToolkitContext: the toolkit's one context — SDL's video state, the open
// windows, the activations waiting for the pump, the replaceable message-box
// and end-of-process functions, the application's main form and what the
// platform's teardown must do. Only the toolkit's own sources include this.
#pragma once

#include <string>
#include <vector>

#include <boxbed/platform/toolkit/Toolkit.hpp>
#include <boxbed/platform/toolkit/WindowRegistry.hpp>

namespace boxbed::toolkit {

struct ToolkitContext {
    bool videoUp = false;
    // The window system's connection broke, or another client destroyed our
    // window: nothing may talk to it any more.
    bool displayLost = false;
    bool tornDown = false;
    WindowRegistry windows;
    std::vector<Form*> pendingActivate;
    MsgBoxFunction msgBox = &ShowSystemMsgBox;
    EndProcessHook endHook = nullptr;
    Form* applicationForm = nullptr;
    struct {
        int width = 0, height = 0;
    } headlessDesktop;  // 0: the headless driver's own
    double logicalDpi = -1;  // the desktop's, once read; 0: none set; -1: not read yet
};

// Never destroyed: whatever runs while the process ends (an exit() from a
// library, a static object's destructor) still finds it whole.
ToolkitContext& Ctx();

// The platform's one teardown, in its fixed order: the display devices let go
// of the window system's objects, the windows are destroyed, SDL shuts down.
// Once only; nothing of it runs once the display connection is lost.
void PlatformTeardown();

// Brings SDL's video up once; the reason when it cannot, empty when it is up.
std::string StartVideo();

}  // namespace boxbed::toolkit
