// Modal message boxes: the replaceable function that answers them, and the
// real one over SDL's dialog.
#include <boxbed/platform/toolkit/Toolkit.hpp>

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <boxbed/platform/toolkit/DisplayConnection.hpp>
#include <boxbed/platform/toolkit/TerminationSignals.hpp>
#include <boxbed/platform/toolkit/ToolkitContext.hpp>

namespace boxbed {

using namespace toolkit;

namespace {

bool IsHeadlessDriver(const char* driver) {
    return std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

bool DisplayAvailable() {
    if (Ctx().displayLost) return false;
    if (Ctx().videoUp) {
        // SDL's dialog helper cannot run beside a headless video driver.
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && !IsHeadlessDriver(driver);
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && IsHeadlessDriver(driver)) return false;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

Uint32 IconFlags(std::int32_t style) {
    switch (style & kMbIconMask) {
        case kMbCritical: return SDL_MESSAGEBOX_ERROR;
        case kMbExclamation: return SDL_MESSAGEBOX_WARNING;
        default: return SDL_MESSAGEBOX_INFORMATION;  // SDL has no question icon
    }
}

}  // namespace

std::int16_t MsgBox(const std::string& prompt, std::int32_t style, const std::string& title) {
    const std::string& shown = title.empty() ? std::string(kDefaultMessageBoxTitle) : title;
    // A run that a signal is ending asks nothing more.
    HandleTerminationSignal();
    ModalWait wait;
    return Ctx().msgBox(prompt, style, shown);
}

std::string ProgramName() {
    // argv[0]'s base name, as the C library keeps it.
    const char* name = program_invocation_short_name;
    return name && *name ? name : kDefaultMessageBoxTitle;
}

MsgBoxFunction SetMsgBoxFunction(MsgBoxFunction fn) {
    MsgBoxFunction old = Ctx().msgBox;
    Ctx().msgBox = fn ? fn : &ShowSystemMsgBox;
    return old;
}

std::int16_t ShowSystemMsgBox(const std::string& prompt, std::int32_t style, const std::string& title) {
    const bool yesNo = (style & kMbButtonsMask) == kMbYesNo;
    const std::int16_t fallback = yesNo ? kAnswerNo : kAnswerOk;
    if (DisplayAvailable()) {
        SDL_MessageBoxButtonData yesNoButtons[2] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAnswerYes, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAnswerNo, "No"},
        };
        SDL_MessageBoxButtonData okButton[1] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAnswerOk, "OK"},
        };
        SDL_MessageBoxData data{};
        data.flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT | IconFlags(style);
        data.window = nullptr;
        data.title = title.c_str();
        data.message = prompt.c_str();
        data.numbuttons = yesNo ? 2 : 1;
        data.buttons = yesNo ? yesNoButtons : okButton;
        int answer = -1;
        if (SDL_ShowMessageBox(&data, &answer) == 0) return answer < 0 ? fallback : std::int16_t(answer);
        SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "no message box: %s", SDL_GetError());
        // The helper that draws the box may have failed because the server
        // went away: then the run ends here, told once, rather than asking
        // on standard error and failing again at the next request.
        CheckDisplayConnection();
    }
    // Where no box can be shown the text goes to standard error, said by the
    // program, with the box's own title if it has one; the answer is the one
    // that chooses nothing (No, or OK).
    const std::string titled = title == kDefaultMessageBoxTitle ? std::string() : title + ": ";
    std::fprintf(stderr, "%s: %s%s\n", ProgramName().c_str(), titled.c_str(), prompt.c_str());
    std::fflush(stderr);
    return fallback;
}

}  // namespace boxbed
