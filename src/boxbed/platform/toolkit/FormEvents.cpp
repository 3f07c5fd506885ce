// Forms' life cycle and events: loading, showing and closing a window, the
// event pump that turns SDL's events into the handlers' calls, and the
// toolkit's own dispatch that runs a program.
#include <boxbed/platform/toolkit/Toolkit.hpp>

#include <SDL.h>

#include <algorithm>
#include <exception>

#include <boxbed/platform/toolkit/InputTranslation.hpp>
#include <boxbed/platform/toolkit/TerminationSignals.hpp>
#include <boxbed/platform/toolkit/ToolkitContext.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>
#include <boxbed/platform/toolkit/TwipsAndPixels.hpp>
#include <boxbed/platform/toolkit/WindowRegistry.hpp>

namespace boxbed {

using namespace toolkit;

namespace {

// How long the toolkit's own dispatch waits for an event before it looks
// again for activations and open windows.
constexpr int kIdleWaitMs = 100;

using MouseHandler = void (*)(std::int16_t&, std::int16_t&, float&, float&);

// Finds the form by its SDL window id and calls the handler member that `which` selects. Events
// for an unknown window, a window without a form, a form that is closing or a null handler are
// dropped. The Shift state is read live from SDL, not from the event, and coordinates are turned
// from pixels into the form's unit.
void DeliverMouse(std::uint32_t windowID, MouseHandler FormHandlers::*which, std::int16_t button, int x, int y) {
    NativeEntry* e = EntryBySdlId(windowID);
    if (!e || !e->form || e->form->closing) return;
    MouseHandler handler = e->form->handlers.*which;
    if (!handler) return;
    std::int16_t shift = ShiftState(Uint16(SDL_GetModState()));
    float fx = PixelsInFormUnit(*e->form, x, Axis::kX), fy = PixelsInFormUnit(*e->form, y, Axis::kY);
    handler(button, shift, fx, fy);
}

// An event whose window id matches no entry falls back to the window that holds keyboard focus.
void DeliverKey(const SDL_KeyboardEvent& key) {
    NativeEntry* e = EntryBySdlId(key.windowID);
    if (!e) {
        SDL_Window* focus = SDL_GetKeyboardFocus();
        e = focus ? EntryBySdlId(SDL_GetWindowID(focus)) : nullptr;
    }
    if (!e || !e->form || e->form->closing) return;
    std::int16_t code = VirtualKey(key.keysym.sym);
    std::int16_t shift = ShiftState(key.keysym.mod);
    // A key that VirtualKey does not know gives 0 and never reaches Form_KeyDown.
    if (code != 0 && e->form->handlers.Form_KeyDown) e->form->handlers.Form_KeyDown(code, shift);
}

void DeliverActivations() {
    auto& pending = Ctx().pendingActivate;
    // The queue is drained from the front, so forms are activated in the order FormShow queued
    // them.
    while (!pending.empty()) {
        Form* form = pending.front();
        // Removed before its handler runs, so a handler that pumps events from inside cannot take
        // the same form off the queue again.
        pending.erase(pending.begin());
        // Marked first: the handler may run the program and pump from inside.
        form->activated = true;
        if (form->handlers.Form_Activate) form->handlers.Form_Activate();
    }
}

void Dispatch(const SDL_Event& ev) {
    switch (ev.type) {
        case SDL_KEYDOWN: DeliverKey(ev.key); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Buttons other than left, right and middle give 0 and are dropped.
            if (const std::int16_t button = ButtonCode(ev.button.button); button != 0)
                DeliverMouse(ev.button.windowID,
                             ev.type == SDL_MOUSEBUTTONDOWN ? &FormHandlers::Form_MouseDown
                                                            : &FormHandlers::Form_MouseUp,
                             button, ev.button.x, ev.button.y);
            break;
        case SDL_MOUSEMOTION:
            // For motion, the button argument carries the mask of the buttons held at that moment.
            DeliverMouse(ev.motion.windowID, &FormHandlers::Form_MouseMove, HeldButtons(ev.motion.state),
                         ev.motion.x, ev.motion.y);
            break;
        case SDL_MOUSEWHEEL:
            // A wheel event with no vertical turn gives 0 and is dropped.
            if (const std::int16_t delta = WheelDelta(ev.wheel); delta != 0)
                DeliverMouse(ev.wheel.windowID, &FormHandlers::Form_MouseWheel, delta, ev.wheel.mouseX,
                             ev.wheel.mouseY);
            break;
        case SDL_WINDOWEVENT:
            if (NativeEntry* e = EntryBySdlId(ev.window.windowID); e && e->form) {
                // A close request goes through FormClose, so Form_Unload can still cancel it.
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE)
                    FormClose(*e->form);
                else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED)
                    PaintBackground(*e);
            }
            break;
        default: break;  // SDL_QUIT follows the last window's close request, handled above
    }
}

}  // namespace

// Does nothing for a form that is already loaded. Each axis is at least 1 pixel. The window is
// created hidden, and FormShow shows it. The flags are reset before Form_Load runs, so a form
// loaded again after a close starts fresh, and the handler already sees it as loaded.
void FormLoad(Form& form) {
    if (form.loaded) return;
    NativeEnsureVideo();
    const int w = std::max(1, TwipsToPixels(form.clientWidth, Axis::kX));
    const int h = std::max(1, TwipsToPixels(form.clientHeight, Axis::kY));
    // The system's default place, unless the form is placed by hand or its
    // left or top was set while it was not loaded yet.
    const bool manual = form.startUpPosition == kStartUpManual;
    const int x = manual || form.leftSet ? TwipsToPixels(form.left, Axis::kX) : int(SDL_WINDOWPOS_UNDEFINED);
    const int y = manual || form.topSet ? TwipsToPixels(form.top, Axis::kY) : int(SDL_WINDOWPOS_UNDEFINED);
    SDL_Window* window = SDL_CreateWindow(form.caption.c_str(), x, y, w, h, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    // On failure the form is left unloaded and unregistered.
    if (!window) throw PlatformError(E_FAIL, std::string("cannot create a window: ") + SDL_GetError());
    form.hWnd = RegisterWindow(form, window);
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
    // Queued at most once, and never after it has been activated. Form_Activate runs later, from
    // DoEvents or RunApplication's loop, not here.
    if (!form.activated && std::find(pending.begin(), pending.end(), &form) == pending.end())
        pending.push_back(&form);
}

void FormClose(Form& form) {
    // A repeated call, or one made from inside Form_Unload while `closing` is set, is ignored.
    if (!form.loaded || form.closing || form.closed) return;
    form.closing = true;
    std::int16_t cancel = 0;
    if (form.handlers.Form_Unload) form.handlers.Form_Unload(cancel);
    // A nonzero cancel from the handler leaves the window open and makes the form closable again.
    if (cancel != 0) {
        form.closing = false;
        return;
    }
    DestroyNative(form);
}

void DoEvents() {
    // Does nothing before video is up. Activations are delivered before the pump and after every
    // event, so a form shown by a handler is activated within the same call.
    if (!Ctx().videoUp) return;
    HandleTerminationSignal();
    DeliverActivations();
    SDL_PumpEvents();
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        Dispatch(ev);
        DeliverActivations();
    }
}

int RunApplication(Form& startup) {
    Ctx().applicationForm = &startup;
    CatchTerminationSignals();
    try {
        FormLoad(startup);
        FormShow(startup);
        // Each wait is at most kIdleWaitMs, so signals and queued activations are looked at again
        // at least that often when there are no events.
        while (AnyWindowOpen()) {
            HandleTerminationSignal();
            DeliverActivations();
            // An activation handler may have closed the last window, so this is checked again
            // before waiting.
            if (!AnyWindowOpen()) break;
            SDL_Event ev;
            if (SDL_WaitEventTimeout(&ev, kIdleWaitMs)) Dispatch(ev);
        }
        HandleTerminationSignal();
    } catch (const std::exception& e) {
        EndOnUnhandledError(e.what());
    }
    return 0;
}

Form* ApplicationForm() { return Ctx().applicationForm; }

void SetApplicationForm(Form* form) { Ctx().applicationForm = form; }

}  // namespace boxbed
