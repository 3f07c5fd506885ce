/*
 * Builds SDL events addressed to a form's window by its SDL window id and pushes them onto SDL's
 * queue, where they wait for the toolkit's next pump. Each function zero-fills an event, sets its
 * type, the window id and the fields that kind of event carries, then pushes it; a form without a
 * window gets id 0.
 */
#include "SdlEvents.hpp"

#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed {

Uint32 FormWindowId(const Form& form) {
    SDL_Window* w = form.hWnd ? NativeWindow(form.hWnd) : nullptr;
    return w ? SDL_GetWindowID(w) : 0;
}

void PushKey(const Form& form, SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = FormWindowId(form);
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    // The scancode is derived from the key, so code reading either field sees a matching pair.
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

void PushClose(const Form& form) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = FormWindowId(form);
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);
}

void PushMouseButton(const Form& form, bool down, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = FormWindowId(form);
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void PushMouseMotion(const Form& form, Uint32 buttons, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = FormWindowId(form);
    e.motion.state = buttons;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void PushMouseWheel(const Form& form, int notches, int x, int y, Uint32 direction) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = FormWindowId(form);
    // Only the vertical wheel is set; the horizontal amount stays 0 from the zero fill.
    e.wheel.y = notches;
    e.wheel.direction = direction;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    SDL_PushEvent(&e);
}

}  // namespace boxbed
