// InputTranslation: SDL's keys, modifiers, buttons and wheel turned into the
// virtual-key codes, Shift bits, button codes and wheel deltas of InputNames:
// what the form's handlers and the inspector's reducer receive.
#pragma once

#include <cstdint>

#include <SDL.h>

namespace boxbed::toolkit {

// The virtual-key code of a key; 0 for a key the handlers are not told of.
std::int16_t VirtualKey(SDL_Keycode sym);
// Shift, Ctrl and Alt as the handlers' Shift bits.
std::int16_t ShiftState(Uint16 mod);
// The held buttons of SDL's state as or-ed button codes.
std::int16_t HeldButtons(Uint32 state);
// One button's code; 0 for one the handlers are not told of.
std::int16_t ButtonCode(Uint8 button);
// The wheel's turn as a delta (kWheelDelta per notch, positive away from the
// user), held to what a 16-bit value can carry; 0 when it did not turn.
std::int16_t WheelDelta(const SDL_MouseWheelEvent& wheel);

}  // namespace boxbed::toolkit
