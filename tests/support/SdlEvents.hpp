// SdlEvents: input as the window system delivers it to a form, pushed into
// SDL's queue so that the toolkit's own pump and translation handle it.
#pragma once

#include <SDL.h>

#include <boxbed/platform/toolkit/Toolkit.hpp>

namespace boxbed {

// SDL's id of the form's window; 0 when it has none.
Uint32 FormWindowId(const Form& form);

void PushKey(const Form& form, SDL_Keycode key, Uint16 mod = KMOD_NONE);
// The user's close request (the window's close button).
void PushClose(const Form& form);
// A button pressed (down) or released at (x, y), client pixels.
void PushMouseButton(const Form& form, bool down, Uint8 button, int x, int y);
// The pointer at (x, y) with `buttons` (SDL_BUTTON_LMASK, ...) held.
void PushMouseMotion(const Form& form, Uint32 buttons, int x, int y);
// The wheel turned by `notches` (positive away from the user) at (x, y).
void PushMouseWheel(const Form& form, int notches, int x, int y,
                    Uint32 direction = SDL_MOUSEWHEEL_NORMAL);

}  // namespace boxbed
