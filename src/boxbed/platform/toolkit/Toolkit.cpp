/*
 * Maps the toolkit's forms onto SDL windows. Each loaded form gets one entry in a single static
 * context holding its window, renderer, a handle the form keeps in hWnd, and a generation.
 * FormLoad creates the hidden window and FormShow shows it, loading first if needed. Activation is
 * queued and delivered by DoEvents or the RunApplication loop rather than at once. SDL events are
 * translated into key and mouse codes and sent to the form's handlers, with sizes converted
 * between twips and pixels from the display's density.
 */
#include <boxbed/platform/toolkit/Toolkit.hpp>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed {

namespace {

// The status carried by every PlatformError this file raises.
constexpr std::int32_t kToolkitFailure = static_cast<std::int32_t>(0x80004005u);

// One open window. generation changes whenever the window and renderer are replaced, so a holder
// of the old renderer can tell. While deviceBound is set, PaintBackground leaves the window to
// whoever draws it.
struct NativeEntry {
    std::uint32_t hWnd;
    SDL_Window* window;
    SDL_Renderer* renderer;
    std::uint32_t generation;
    Form* form;
    bool deviceBound;
};

// The toolkit's one context: SDL's state and the open windows.
struct ToolkitContext {
    bool videoUp = false;
    // Handles start here and grow by 4 per FormLoad: 0x00010010, then 0x00010014. They are never
    // 0, which EntryByHandle treats as no window.
    std::uint32_t nextHandle = 0x00010010;
    std::uint32_t nextGeneration = 1;
    std::vector<NativeEntry> entries;
    // Forms shown but not yet given Form_Activate, in the order they were shown.
    std::vector<Form*> pendingActivate;
    MsgBoxFunction msgBox = &ShowSystemMsgBox;
    EndProcessHook endHook = nullptr;
    Form* applicationForm = nullptr;
};

// Built on first use and kept for the life of the process; ToolkitReset empties it.
ToolkitContext& Ctx() {
    static ToolkitContext ctx;
    return ctx;
}

// A linear search; handle 0 matches nothing, so a form that was never loaded or was closed finds
// no entry.
NativeEntry* EntryByHandle(std::uint32_t hWnd) {
    for (auto& e : Ctx().entries)
        if (e.hWnd == hWnd && hWnd != 0) return &e;
    return nullptr;
}

NativeEntry* EntryByForm(const Form& form) { return EntryByHandle(form.hWnd); }

// Matches on SDL's own window id, which is how events name their window.
NativeEntry* EntryBySdlId(std::uint32_t id) {
    for (auto& e : Ctx().entries)
        if (SDL_GetWindowID(e.window) == id) return &e;
    return nullptr;
}

// The density is only read while video is up; otherwise, or when it is implausible, 15 twips per
// pixel is used. Examples: 96 dpi gives 1440 / 96 = 15, 120 gives 12, and 110 gives 13.09, rounded
// to 13.
float TwipsPerPixel(bool horizontal) {
    // Whole twips per pixel, as the toolkit's screens report them; only a
    // plausible density replaces the usual 96 dots per inch.
    float ddpi = 0, hdpi = 0, vdpi = 0;
    if (Ctx().videoUp && SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) == 0) {
        const float dpi = horizontal ? hdpi : vdpi;
        if (dpi >= 48.0f && dpi <= 480.0f) return std::round(1440.0f / dpi);
    }
    return 15.0f;
}

// Example: 1500 twips at 15 twips per pixel gives 100 pixels; 1507 also rounds to 100.
int TwipsToPixels(float twips, bool horizontal) {
    const double px = std::round(double(twips) / double(TwipsPerPixel(horizontal)));
    if (!(px > -1e6 && px < 1e6)) return 0;  // NaN or absurd: keep SDL's ints sane
    return static_cast<int>(px);
}

// Toolkit colours are 0x00BBGGRR; 0x80000000 | n is system colour n.
SDL_Color ResolveColor(std::int32_t color) {
    auto c = static_cast<std::uint32_t>(color);
    if (c & 0x80000000u) {
        switch (c & 0xFFu) {
            case 0x05: c = 0xFFFFFF; break;  // window background
            case 0x08: c = 0x000000; break;  // window text
            default: c = 0xF0F0F0; break;    // button face and the rest
        }
    }
    // Red sits in the lowest byte: 0x00336699 gives r 0x99, g 0x66, b 0x33. System colour 5 gives
    // white, 8 black, and any other n light grey.
    return SDL_Color{Uint8(c & 0xFF), Uint8((c >> 8) & 0xFF), Uint8((c >> 16) & 0xFF), 255};
}

// Clears the whole window to the form's back colour and presents it. A window drawn by a bound
// device, a hidden form, and an entry without renderer or form are skipped.
void PaintBackground(NativeEntry& e) {
    if (e.deviceBound || !e.renderer || !e.form || !e.form->visible) return;
    const SDL_Color c = ResolveColor(e.form->backColor);
    SDL_SetRenderDrawColor(e.renderer, c.r, c.g, c.b, 255);
    SDL_RenderClear(e.renderer);
    SDL_RenderPresent(e.renderer);
}

// SDL's first matching driver is tried with vsync, then without, and a software renderer is the
// last resort. The result may be null.
SDL_Renderer* MakeRenderer(SDL_Window* window) {
    // Vertical sync where the display has it; any renderer otherwise.
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC)) return r;
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, 0)) return r;
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

// closed and activated are left alone; each caller sets closed itself.
void ResetRuntime(Form& form) {
    form.hWnd = 0;
    form.loaded = false;
    form.visible = false;
    form.closing = false;
}

// The form is dropped from the activation queue first, so Form_Activate never reaches a form whose
// window is gone. Only its first entry is erased, and the loop stops there because the iterator is
// no longer valid.
void DestroyNative(Form& form) {
    auto& ctx = Ctx();
    std::erase(ctx.pendingActivate, &form);
    for (auto it = ctx.entries.begin(); it != ctx.entries.end(); ++it) {
        if (it->form == &form) {
            if (it->renderer) SDL_DestroyRenderer(it->renderer);
            SDL_DestroyWindow(it->window);
            ctx.entries.erase(it);
            break;
        }
    }
    ResetRuntime(form);
    form.closed = true;
}

std::int16_t VirtualKey(SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) return std::int16_t('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return std::int16_t('0' + (sym - SDLK_0));
    // Relies on SDL's F1..F12 keycodes being consecutive: F5 gives kKeyF1 + 4.
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return std::int16_t(kKeyF1 + (sym - SDLK_F1));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return std::int16_t(97 + (sym - SDLK_KP_1));
    switch (sym) {
        case SDLK_ESCAPE: return kKeyEscape;
        case SDLK_RETURN: case SDLK_KP_ENTER: return kKeyReturn;
        case SDLK_BACKSPACE: return kKeyBack;
        case SDLK_TAB: return kKeyTab;
        case SDLK_SPACE: return kKeySpace;
        case SDLK_LEFT: return kKeyLeft;
        case SDLK_UP: return kKeyUp;
        case SDLK_RIGHT: return kKeyRight;
        case SDLK_DOWN: return kKeyDown;
        case SDLK_PAGEUP: return kKeyPageUp;
        case SDLK_PAGEDOWN: return kKeyPageDown;
        case SDLK_HOME: return kKeyHome;
        case SDLK_END: return kKeyEnd;
        case SDLK_INSERT: return kKeyInsert;
        case SDLK_DELETE: return kKeyDelete;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return kKeyShift;
        case SDLK_LCTRL: case SDLK_RCTRL: return kKeyControl;
        case SDLK_LALT: case SDLK_RALT: return kKeyMenu;
        case SDLK_PAUSE: return kKeyPause;
        case SDLK_CAPSLOCK: return kKeyCapital;
        case SDLK_KP_0: return 96;
        case SDLK_KP_MULTIPLY: return 106;
        case SDLK_KP_PLUS: return 107;
        case SDLK_KP_MINUS: return 109;
        case SDLK_KP_PERIOD: return 110;
        case SDLK_KP_DIVIDE: return 111;
        default: return 0;
    }
}

std::int16_t ShiftState(Uint16 mod) {
    std::int16_t s = 0;
    if (mod & KMOD_SHIFT) s |= kShiftMask;
    if (mod & KMOD_CTRL) s |= kCtrlMask;
    if (mod & KMOD_ALT) s |= kAltMask;
    return s;
}

// The buttons held during a motion event, combined as in ButtonCode.
std::int16_t HeldButtons(Uint32 state) {
    std::int16_t b = 0;
    if (state & SDL_BUTTON_LMASK) b |= kButtonLeft;
    if (state & SDL_BUTTON_RMASK) b |= kButtonRight;
    if (state & SDL_BUTTON_MMASK) b |= kButtonMiddle;
    return b;
}

// Buttons other than left, right and middle give 0, and such events are not delivered.
std::int16_t ButtonCode(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return kButtonLeft;
        case SDL_BUTTON_RIGHT: return kButtonRight;
        case SDL_BUTTON_MIDDLE: return kButtonMiddle;
        default: return 0;
    }
}

// A client-area pixel position in the form's current unit.
float MouseUnit(const Form& form, int pixels, bool horizontal) {
    if (form.scaleMode == kScalePixels) return float(pixels);
    return float(double(pixels) * double(TwipsPerPixel(horizontal)));
}

using MouseHandler = void (*)(std::int16_t&, std::int16_t&, float&, float&);

// which picks the handler member, so one path serves down, up, move and wheel. Nothing is
// delivered to a form that is closing, and the handler receives copies that it may change freely.
void DeliverMouse(std::uint32_t windowID, MouseHandler FormHandlers::*which, std::int16_t button, int x, int y) {
    NativeEntry* e = EntryBySdlId(windowID);
    if (!e || !e->form || e->form->closing) return;
    MouseHandler handler = e->form->handlers.*which;
    if (!handler) return;
    std::int16_t shift = ShiftState(Uint16(SDL_GetModState()));
    float fx = MouseUnit(*e->form, x, true), fy = MouseUnit(*e->form, y, false);
    handler(button, shift, fx, fy);
}

// Each form leaves the queue before its handler runs, so a DoEvents called from inside the handler
// does not deliver it twice. Forms shown by the handler join the queue and are delivered in the
// same loop.
void DeliverActivations() {
    auto& pending = Ctx().pendingActivate;
    while (!pending.empty()) {
        Form* form = pending.front();
        pending.erase(pending.begin());
        // Marked first: the handler may run the program and pump from inside.
        form->activated = true;
        if (form->handlers.Form_Activate) form->handlers.Form_Activate();
    }
}

void Dispatch(const SDL_Event& ev) {
    if (ev.type == SDL_KEYDOWN) {
        // A key event for a window that is not ours, or with no window, goes to the window holding
        // keyboard focus, if that one is ours.
        NativeEntry* e = EntryBySdlId(ev.key.windowID);
        if (!e) {
            SDL_Window* focus = SDL_GetKeyboardFocus();
            e = focus ? EntryBySdlId(SDL_GetWindowID(focus)) : nullptr;
        }
        if (!e || !e->form || e->form->closing) return;
        std::int16_t key = VirtualKey(ev.key.keysym.sym);
        std::int16_t shift = ShiftState(ev.key.keysym.mod);
        if (key != 0 && e->form->handlers.Form_KeyDown) e->form->handlers.Form_KeyDown(key, shift);
    } else if (ev.type == SDL_MOUSEBUTTONDOWN || ev.type == SDL_MOUSEBUTTONUP) {
        const std::int16_t button = ButtonCode(ev.button.button);
        if (button == 0) return;
        DeliverMouse(ev.button.windowID,
                     ev.type == SDL_MOUSEBUTTONDOWN ? &FormHandlers::Form_MouseDown : &FormHandlers::Form_MouseUp,
                     button, ev.button.x, ev.button.y);
    } else if (ev.type == SDL_MOUSEMOTION) {
        DeliverMouse(ev.motion.windowID, &FormHandlers::Form_MouseMove, HeldButtons(ev.motion.state), ev.motion.x,
                     ev.motion.y);
    } else if (ev.type == SDL_MOUSEWHEEL) {
        int notches = ev.wheel.y;
        // Flipped wheels are negated so that a positive delta always means the same direction for
        // the handler.
        if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        if (notches == 0) return;
        const int delta = std::clamp(notches, -273, 273) * kWheelDelta;  // stays a 16-bit value
        DeliverMouse(ev.wheel.windowID, &FormHandlers::Form_MouseWheel, std::int16_t(delta), ev.wheel.mouseX,
                     ev.wheel.mouseY);
    } else if (ev.type == SDL_WINDOWEVENT) {
        NativeEntry* e = EntryBySdlId(ev.window.windowID);
        if (!e || !e->form) return;
        // FormClose runs Form_Unload, which may cancel; the window then stays.
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
            FormClose(*e->form);
        } else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
            PaintBackground(*e);
        }
    }
    // SDL_QUIT follows the last window's close request, which is handled above.
}

bool AnyOpen() { return !Ctx().entries.empty(); }

}  // namespace

// ---- native side ----

void NativeEnsureVideo() {
    auto& ctx = Ctx();
    // Does nothing once up. videoUp is set only after every check passes, so a failed attempt is
    // tried again on the next call.
    if (ctx.videoUp) return;
    // Signals keep their usual meaning: Ctrl+C ends the program, not a queued quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw PlatformError(kToolkitFailure, std::string("cannot open the display: ") + SDL_GetError());
    // With no display server SDL falls back to its off-screen driver, and the
    // program would run where nobody can see or end it. A headless driver is
    // taken only when one was named.
    const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* driver = SDL_GetCurrentVideoDriver();
    if ((!named || !*named) && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        // Shut down before throwing so that the next attempt starts from scratch.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw PlatformError(kToolkitFailure,
                            "cannot open the display: no display server could be reached "
                            "(DISPLAY or WAYLAND_DISPLAY)");
    }
    ctx.videoUp = true;
}

SDL_Window* NativeWindow(std::uint32_t hWnd) {
    NativeEntry* e = EntryByHandle(hWnd);
    return e ? e->window : nullptr;
}

// generation is optional; when given, it receives the entry's current generation next to the
// renderer.
SDL_Renderer* NativeRenderer(std::uint32_t hWnd, std::uint32_t* generation) {
    NativeEntry* e = EntryByHandle(hWnd);
    if (!e) return nullptr;
    if (generation) *generation = e->generation;
    return e->renderer;
}

// The full-screen window and its renderer are made before the old pair is destroyed, so on any
// failure the old window stays as it was. It covers the desktop size from (0, 0), is shown only if
// the form is visible, and gets a new generation.
bool NativeMakeFullScreen(std::uint32_t hWnd) {
    NativeEntry* e = EntryByHandle(hWnd);
    if (!e) return false;
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(0, &desk) != 0) return false;
    const char* title = SDL_GetWindowTitle(e->window);
    SDL_Window* w = SDL_CreateWindow(title ? title : "", 0, 0, desk.w, desk.h,
                                     SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS |
                                         (e->form && e->form->visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    if (!w) return false;
    SDL_Renderer* r = MakeRenderer(w);
    if (!r) {
        SDL_DestroyWindow(w);
        return false;
    }
    if (e->renderer) SDL_DestroyRenderer(e->renderer);
    SDL_DestroyWindow(e->window);
    e->window = w;
    e->renderer = r;
    e->generation = Ctx().nextGeneration++;
    SDL_RaiseWindow(w);
    return true;
}

void NativeBindDevice(std::uint32_t hWnd, bool bound) {
    if (NativeEntry* e = EntryByHandle(hWnd)) e->deviceBound = bound;
}

// ---- life cycle ----

void FormLoad(Form& form) {
    // Already loaded: nothing happens and Form_Load does not run again.
    if (form.loaded) return;
    NativeEnsureVideo();
    // Sizes come from the stored client size in twips, at least 1 pixel each way. The position is
    // used only for manual start-up; otherwise SDL places the window.
    const int w = std::max(1, TwipsToPixels(form.clientWidth, true));
    const int h = std::max(1, TwipsToPixels(form.clientHeight, false));
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    if (form.startUpPosition == kStartUpManual) {
        x = TwipsToPixels(form.left, true);
        y = TwipsToPixels(form.top, false);
    }
    SDL_Window* window = SDL_CreateWindow(form.caption.c_str(), x, y, w, h,
                                          SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!window) throw PlatformError(kToolkitFailure, std::string("cannot create a window: ") + SDL_GetError());
    // The renderer is made before the window is first shown: on X11 it may
    // re-create the native window, which then keeps one identity once visible.
    SDL_Renderer* renderer = MakeRenderer(window);
    if (!renderer) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(window);
        throw PlatformError(kToolkitFailure, "cannot draw into a window: " + why);
    }
    auto& ctx = Ctx();
    const std::uint32_t handle = ctx.nextHandle;
    ctx.nextHandle += 4;
    // The entry exists before Form_Load runs, so the handler can use hWnd and may even close the
    // form.
    ctx.entries.push_back(NativeEntry{handle, window, renderer, ctx.nextGeneration++, &form, false});
    form.hWnd = handle;
    form.loaded = true;
    form.closed = false;
    form.closing = false;
    form.activated = false;
    if (form.handlers.Form_Load) form.handlers.Form_Load();
}

void FormShow(Form& form) {
    if (!form.loaded) FormLoad(form);
    NativeEntry* e = EntryByForm(form);
    if (!e) return;  // Form_Load closed it again
    SDL_ShowWindow(e->window);
    form.visible = true;
    PaintBackground(*e);
    auto& pending = Ctx().pendingActivate;
    // Queued only once, and only if never activated since loading.
    if (!form.activated && std::find(pending.begin(), pending.end(), &form) == pending.end())
        pending.push_back(&form);
}

void FormClose(Form& form) {
    // Loaded, not already closing and not closed: the flag set next blocks a second close from
    // inside Form_Unload.
    if (!form.loaded || form.closing || form.closed) return;
    form.closing = true;
    std::int16_t cancel = 0;
    if (form.handlers.Form_Unload) form.handlers.Form_Unload(cancel);
    // Any non-zero cancel from Form_Unload keeps the form open and able to close again later.
    if (cancel != 0) {
        form.closing = false;
        return;
    }
    DestroyNative(form);
}

void DoEvents() {
    // Before video is up there are no windows and no events to pump.
    if (!Ctx().videoUp) return;
    DeliverActivations();
    SDL_PumpEvents();
    SDL_Event ev;
    // Activations are delivered before the first event and after each one, so a form shown by a
    // handler is activated before the next event.
    while (SDL_PollEvent(&ev)) {
        Dispatch(ev);
        DeliverActivations();
    }
}

int RunApplication(Form& startup) {
    Ctx().applicationForm = &startup;
    try {
        // FormShow would load the form itself; Form_Load runs once either way.
        FormLoad(startup);
        FormShow(startup);
        while (AnyOpen()) {
            DeliverActivations();
            // Form_Activate may have closed the last window.
            if (!AnyOpen()) break;
            SDL_Event ev;
            // A 100 ms wait bounds how long queued activations wait when no events come.
            if (SDL_WaitEventTimeout(&ev, 100)) Dispatch(ev);
        }
    } catch (const std::exception& e) {
        // Only std::exception is caught; EndOnUnhandledError ends the process, so the return below
        // is reached only once every window has closed.
        EndOnUnhandledError(e.what());
    }
    return 0;
}

Form* ApplicationForm() { return Ctx().applicationForm; }

void SetApplicationForm(Form* form) { Ctx().applicationForm = form; }

void EndOnUnhandledError(const std::string& what) {
    // Hidden first: a full-screen picture must not cover the box or stay on
    // screen frozen while it waits.
    for (auto& e : Ctx().entries) SDL_HideWindow(e.window);
    MsgBox("Run-time error: " + what, kMbOkCritical);
    // A failure must not end as a success, nor as a crash.
    EndProcess(1);
}

// ---- properties ----

void FormSetCaption(Form& form, const std::string& caption) {
    // The frame loop writes the same title every frame: don't make the window
    // system do anything for a title that stays as it is.
    if (form.caption == caption) return;
    // Stored even before the window exists, so FormLoad creates the window with it.
    form.caption = caption;
    if (NativeEntry* e = EntryByForm(form)) SDL_SetWindowTitle(e->window, caption.c_str());
}

// An open window's own title is read back; a closed form gives the stored caption.
std::string FormCaption(const Form& form) {
    if (NativeEntry* e = EntryByHandle(form.hWnd)) {
        const char* t = SDL_GetWindowTitle(e->window);
        return t ? std::string(t) : std::string();
    }
    return form.caption;
}

void FormSetScaleMode(Form& form, std::int16_t scaleMode) { form.scaleMode = scaleMode; }

namespace {
// An open form reports its window's actual client size. A closed one reports the stored twips, or
// those twips in whole pixels for a pixel form: 1500 twips at 15 twips per pixel give 100.
float ClientSize(const Form& form, bool horizontal) {
    float twips = horizontal ? form.clientWidth : form.clientHeight;
    if (NativeEntry* e = EntryByHandle(form.hWnd)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(e->window, &w, &h);
        const int px = horizontal ? w : h;
        if (form.scaleMode == kScalePixels) return float(px);
        twips = float(double(px) * double(TwipsPerPixel(horizontal)));
        return twips;
    }
    if (form.scaleMode == kScalePixels)
        return float(std::round(double(twips) / double(TwipsPerPixel(horizontal))));
    return twips;
}

// Both borders are 0 when the form is not open or SDL cannot tell their size.
void Borders(const Form& form, int& horizontal, int& vertical) {
    horizontal = vertical = 0;
    if (NativeEntry* e = EntryByHandle(form.hWnd)) {
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(e->window, &top, &left, &bottom, &right) == 0) {
            horizontal = left + right;
            vertical = top + bottom;
        }
    }
}
}  // namespace

float FormScaleWidth(const Form& form) { return ClientSize(form, true); }
float FormScaleHeight(const Form& form) { return ClientSize(form, false); }

void FormSetAutoRedraw(Form& form, Bool16 autoRedraw) { form.autoRedraw = autoRedraw; }

void FormSetLeft(Form& form, float twips) {
    form.left = twips;
    if (NativeEntry* e = EntryByForm(form)) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(e->window, &x, &y);
        // Only x changes; the window's current y is kept.
        SDL_SetWindowPosition(e->window, TwipsToPixels(twips, true), y);
    }
}

void FormSetTop(Form& form, float twips) {
    form.top = twips;
    if (NativeEntry* e = EntryByForm(form)) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(e->window, &x, &y);
        SDL_SetWindowPosition(e->window, x, TwipsToPixels(twips, false));
    }
}

// The width asked for includes the frame, so the border pixels are subtracted and the client width
// is stored back in whole pixels. Example: 3000 twips at 15 twips per pixel is 200 px; with 4 px
// of border, the client is 196 px and clientWidth becomes 2940.
void FormSetWidth(Form& form, float twips) {
    int bh = 0, bv = 0;
    Borders(form, bh, bv);
    const int client = std::max(1, TwipsToPixels(twips, true) - bh);
    form.clientWidth = float(double(client) * double(TwipsPerPixel(true)));
    if (NativeEntry* e = EntryByForm(form)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(e->window, &w, &h);
        SDL_SetWindowSize(e->window, client, h);
    }
}

void FormSetHeight(Form& form, float twips) {
    int bh = 0, bv = 0;
    Borders(form, bh, bv);
    const int client = std::max(1, TwipsToPixels(twips, false) - bv);
    form.clientHeight = float(double(client) * double(TwipsPerPixel(false)));
    if (NativeEntry* e = EntryByForm(form)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(e->window, &w, &h);
        SDL_SetWindowSize(e->window, w, client);
    }
}

// Position reads back what was set: a window manager may place the frame
// elsewhere, but the stored value is what the program asked for.
float FormLeft(const Form& form) { return form.left; }
float FormTop(const Form& form) { return form.top; }

// Client pixels plus borders, in twips. A closed form has no borders, so its stored client width
// is returned.
float FormWidth(const Form& form) {
    int bh = 0, bv = 0;
    Borders(form, bh, bv);
    const double tpp = TwipsPerPixel(true);
    if (NativeEntry* e = EntryByHandle(form.hWnd)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(e->window, &w, &h);
        return float(double(w + bh) * tpp);
    }
    return form.clientWidth;
}

float FormHeight(const Form& form) {
    int bh = 0, bv = 0;
    Borders(form, bh, bv);
    const double tpp = TwipsPerPixel(false);
    if (NativeEntry* e = EntryByHandle(form.hWnd)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(e->window, &w, &h);
        return float(double(h + bv) * tpp);
    }
    return form.clientHeight;
}

void FormSetBackColor(Form& form, std::int32_t color) {
    form.backColor = color;
    if (NativeEntry* e = EntryByForm(form)) PaintBackground(*e);
}

void FormRefresh(Form& form) {
    if (NativeEntry* e = EntryByForm(form)) PaintBackground(*e);
}

void FormSetFocus(Form& form) {
    NativeEntry* e = EntryByForm(form);
    // A hidden or closed form is not raised.
    if (!e || !form.visible) return;
    SDL_RaiseWindow(e->window);
    SDL_SetWindowInputFocus(e->window);  // refused harmlessly where nothing manages focus
}

std::uint32_t FormHWnd(const Form& form) {
    // Throws instead of returning a handle whose window is gone.
    if (!EntryByHandle(form.hWnd)) throw PlatformError(kToolkitFailure, "the window is not open");
    return form.hWnd;
}

float ScreenTwipsPerPixelX() {
    try {
        // A display that cannot be opened is not an error here; the usual 15 twips per pixel is
        // returned.
        NativeEnsureVideo();
    } catch (const PlatformError&) {
    }
    return TwipsPerPixel(true);
}

float ScreenTwipsPerPixelY() {
    try {
        NativeEnsureVideo();
    } catch (const PlatformError&) {
    }
    return TwipsPerPixel(false);
}

// ---- message boxes ----

std::int16_t MsgBox(const std::string& prompt, std::int32_t style, const std::string& title) {
    // An empty title means kDefaultMessageBoxTitle.
    const std::string& shown = title.empty() ? std::string(kDefaultMessageBoxTitle) : title;
    return Ctx().msgBox(prompt, style, shown);
}

MsgBoxFunction SetMsgBoxFunction(MsgBoxFunction fn) {
    MsgBoxFunction old = Ctx().msgBox;
    // Null restores the system box; the previous function is returned so that a caller can put it
    // back.
    Ctx().msgBox = fn ? fn : &ShowSystemMsgBox;
    return old;
}

namespace {
// With video up, only the driver matters. Before that, the environment decides: a headless driver
// named in SDL_VIDEODRIVER means no display, and otherwise DISPLAY or WAYLAND_DISPLAY must be
// non-empty.
bool DisplayAvailable() {
    if (Ctx().videoUp) {
        // SDL's dialog helper cannot run beside a headless video driver.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver) return false;
        return std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}
}  // namespace

std::int16_t ShowSystemMsgBox(const std::string& prompt, std::int32_t style, const std::string& title) {
    // The low four bits of style choose the buttons and bits 0x70 the icon. Anything but yes/no
    // shows a single OK.
    const bool yesNo = (style & 0xF) == kMbYesNo;
    const std::int16_t fallback = yesNo ? kAnswerNo : kAnswerOk;
    if (DisplayAvailable()) {
        SDL_MessageBoxButtonData yesNoButtons[2] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kAnswerYes, "Yes"},
            {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAnswerNo, "No"},
        };
        SDL_MessageBoxButtonData okButton[1] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kAnswerOk, "OK"},
        };
        Uint32 flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
        switch (style & 0x70) {
            case kMbCritical: flags |= SDL_MESSAGEBOX_ERROR; break;
            case 48: flags |= SDL_MESSAGEBOX_WARNING; break;
            default: flags |= SDL_MESSAGEBOX_INFORMATION; break;  // SDL has no question icon
        }
        SDL_MessageBoxData data{};
        data.flags = flags;
        data.window = nullptr;
        data.title = title.c_str();
        data.message = prompt.c_str();
        data.numbuttons = yesNo ? 2 : 1;
        data.buttons = yesNo ? yesNoButtons : okButton;
        int answer = -1;
        // An answer still negative means no button was chosen, and the fallback is returned. If
        // SDL cannot show the box, the line below is printed instead.
        if (SDL_ShowMessageBox(&data, &answer) == 0) return answer < 0 ? fallback : std::int16_t(answer);
    }
    // Without a display the prompt goes to standard error and the box answers as if No or OK had
    // been chosen.
    std::fprintf(stderr, "%s: %s [no display: answered %s]\n", title.c_str(), prompt.c_str(),
                 yesNo ? "No" : "OK");
    std::fflush(stderr);
    return fallback;
}

// ---- ending the process ----

void EndProcess(int status) {
    // The hook runs first and sees the status. _Exit then skips atexit handlers and static
    // destructors, so everything that must reach its destination is flushed or torn down before
    // it.
    if (EndProcessHook hook = Ctx().endHook) hook(status);
    std::fflush(stdout);
    std::fflush(stderr);
    // Destroying the windows gives a full-screen desktop back as it was.
    if (Ctx().videoUp) SDL_Quit();
    std::_Exit(status);
}

EndProcessHook SetEndProcessHook(EndProcessHook hook) {
    EndProcessHook old = Ctx().endHook;
    Ctx().endHook = hook;
    return old;
}

void ToolkitReset() {
    auto& ctx = Ctx();
    // Windows are destroyed newest first, and each form is marked closed as if FormClose had run,
    // without Form_Unload.
    while (!ctx.entries.empty()) {
        Form* form = ctx.entries.back().form;
        if (ctx.entries.back().renderer) SDL_DestroyRenderer(ctx.entries.back().renderer);
        SDL_DestroyWindow(ctx.entries.back().window);
        ctx.entries.pop_back();
        if (form) {
            ResetRuntime(*form);
            form->closed = true;
        }
    }
    ctx.pendingActivate.clear();
    ctx.applicationForm = nullptr;
    if (ctx.videoUp) {
        SDL_Event ev;
        // SDL's queued events are drained so that none from the destroyed windows reach the next
        // run.
        while (SDL_PollEvent(&ev)) {
        }
    }
}

}  // namespace boxbed
