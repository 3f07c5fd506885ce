// Modal message boxes: the replaceable function that answers them, and the
// real one over SDL's dialog.
#include <boxbed/platform/toolkit/Toolkit.hpp>

#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <boxbed/platform/toolkit/DisplayConnection.hpp>
#include <boxbed/platform/toolkit/TerminationSignals.hpp>
#include <boxbed/platform/toolkit/ToolkitContext.hpp>

#if defined(BOXBED_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
// After the project's headers: Xlib's macros (None, Status, ...) would clash.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#define BOXBED_YES_NO_KEYS 1
#endif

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

#ifdef BOXBED_YES_NO_KEYS
// SDL's box under X11 answers Return and Escape alone; a Yes/No question on
// the desktop also answers Y and N. SDL draws the box in a helper process of
// its own, so a second helper of ours watches it from another connection:
// key events go to every client that asks for them, and ours turns a Y into
// Return and an N into Escape, sent to the box, which takes them as its own.

int IgnoreRequestFailure(Display*, XErrorEvent*) { return 0; }  // the box may go at any moment
int EndWatcher(Display*) { _exit(0); }

bool Titled(Display* d, Window w, const std::string& title) {
    bool same = false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* bytes = nullptr;
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &bytes) == Success &&
        bytes != nullptr) {
        same = format == 8 && std::string(reinterpret_cast<char*>(bytes), count) == title;
        XFree(bytes);
    }
    char* name = nullptr;
    if (!same && XFetchName(d, w, &name) && name != nullptr) {
        same = title == name;
        XFree(name);
    }
    return same;
}

void SendKey(Display* d, Window w, KeySym sym) {
    XEvent e{};
    e.xkey.display = d;
    e.xkey.window = w;
    e.xkey.root = DefaultRootWindow(d);
    e.xkey.same_screen = True;
    e.xkey.keycode = XKeysymToKeycode(d, sym);
    e.xkey.type = KeyPress;
    XSendEvent(d, w, True, KeyPressMask, &e);
    e.xkey.type = KeyRelease;
    XSendEvent(d, w, True, KeyReleaseMask, &e);
    XFlush(d);
}

// The watcher's life: says on `ready` once it sees new windows, then finds
// the one titled `title` and answers its keys until it goes.
[[noreturn]] void WatchYesNoKeys(const std::string& title, int ready) {
    XSetErrorHandler(&IgnoreRequestFailure);
    XSetIOErrorHandler(&EndWatcher);
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) _exit(0);
    const Window root = DefaultRootWindow(d);
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);
    if (write(ready, "", 1) < 0) _exit(0);
    close(ready);
    const Atom wmName = XA_WM_NAME, netName = XInternAtom(d, "_NET_WM_NAME", False);
    Window box = 0;
    KeySym pressed = NoSymbol;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == CreateNotify && box == 0 && e.xcreatewindow.parent == root) {
            // Asked for first, then looked at: a title set in between still
            // shows as a property change.
            const Window w = e.xcreatewindow.window;
            XSelectInput(d, w, PropertyChangeMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask);
            if (Titled(d, w, title)) box = w;
        } else if (e.type == PropertyNotify && box == 0 &&
                   (e.xproperty.atom == wmName || e.xproperty.atom == netName)) {
            if (Titled(d, e.xproperty.window, title)) box = e.xproperty.window;
        } else if (e.type == KeyPress && box != 0 && e.xkey.window == box) {
            pressed = XLookupKeysym(&e.xkey, 0);
        } else if (e.type == KeyRelease && box != 0 && e.xkey.window == box) {
            // Answered on the release of a key pressed in the box, as the box
            // answers Return and Escape.
            const KeySym key = XLookupKeysym(&e.xkey, 0);
            if (key == pressed && (key == XK_y || key == XK_Y)) SendKey(d, box, XK_Return);
            if (key == pressed && (key == XK_n || key == XK_N)) SendKey(d, box, XK_Escape);
            pressed = NoSymbol;
        } else if (e.type == DestroyNotify && box != 0 && e.xdestroywindow.window == box) {
            _exit(0);
        }
    }
}

// The watcher for one question, from before the box shows until it is
// answered; it dies with us, whatever ends us.
class YesNoKeys {
public:
    explicit YesNoKeys(const std::string& title) {
        int ready[2];
        if (pipe2(ready, O_CLOEXEC) != 0) return;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(0);
            WatchYesNoKeys(title, ready[1]);
        }
        close(ready[1]);
        // Until it watches, a box would show unseen; a server too slow to
        // answer in this time leaves the box with Return and Escape alone.
        if (pid_ > 0) {
            pollfd p{ready[0], POLLIN, 0};
            while (poll(&p, 1, 1000) < 0 && errno == EINTR) {
            }
        }
        close(ready[0]);
    }
    ~YesNoKeys() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    YesNoKeys(const YesNoKeys&) = delete;
    YesNoKeys& operator=(const YesNoKeys&) = delete;

private:
    pid_t pid_ = -1;
};
#endif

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
        int shown = 0;
        {
#ifdef BOXBED_YES_NO_KEYS
            std::optional<YesNoKeys> keys;
            if (yesNo && std::getenv("DISPLAY") != nullptr) keys.emplace(title);
#endif
            shown = SDL_ShowMessageBox(&data, &answer);
        }
        if (shown == 0) return answer < 0 ? fallback : std::int16_t(answer);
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
