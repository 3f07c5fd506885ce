// ToolkitContext: the toolkit's one context — SDL's video state, the open
// windows, the activations waiting for the pump, the replaceable message-box
// and end-of-process functions, and the application's main form. Only the
// toolkit's own sources include this.
#pragma once

#include <string>
#include <vector>

#include <boxbed/platform/toolkit/Toolkit.hpp>
#include <boxbed/platform/toolkit/WindowRegistry.hpp>

namespace boxbed::toolkit {

struct ToolkitContext {
    bool videoUp = false;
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

ToolkitContext& Ctx();

// Brings SDL's video up once; the reason when it cannot, empty when it is up.
std::string StartVideo();

}  // namespace boxbed::toolkit
