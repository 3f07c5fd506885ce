/*
 * Turns SDL's keyboard, modifier, button and wheel values into the codes of InputNames. Keys go
 * first through range arithmetic for letters, digits, function keys and keypad digits, then
 * through a switch. Modifier and held-button masks go through small tables of bit pairs that
 * TranslateBits folds together. A wheel turn is scaled by kWheelDelta and clamped.
 */
#include <boxbed/platform/toolkit/InputTranslation.hpp>

#include <algorithm>
#include <cstddef>
#include <limits>

#include <boxbed/platform/InputNames.hpp>

namespace boxbed::toolkit {

std::int16_t VirtualKey(SDL_Keycode sym) {
    // Letters are upper-case ASCII, digits '0'..'9'.
    if (sym >= SDLK_a && sym <= SDLK_z) return std::int16_t('A' + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return std::int16_t('0' + (sym - SDLK_0));
    // SDL's F1..F12 are taken as one contiguous run, so F5 gives kKeyF1 + 4.
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return std::int16_t(kKeyF1 + (sym - SDLK_F1));
    // Keypad 1..9 give kKeyNumpad0 + 1..9, so keypad 7 gives kKeyNumpad0 + 7. Keypad 0 is in the
    // switch because SDLK_KP_0 follows SDLK_KP_9 rather than preceding SDLK_KP_1.
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) return std::int16_t(kKeyNumpad0 + 1 + (sym - SDLK_KP_1));
    switch (sym) {
        case SDLK_ESCAPE: return kKeyEscape;
        // Several SDL keys share one code: Return and keypad Enter here, and the left and right
        // Shift, Ctrl and Alt below.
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
        case SDLK_KP_0: return kKeyNumpad0;
        case SDLK_KP_MULTIPLY: return kKeyMultiply;
        case SDLK_KP_PLUS: return kKeyAdd;
        case SDLK_KP_MINUS: return kKeySubtract;
        case SDLK_KP_PERIOD: return kKeyDecimal;
        case SDLK_KP_DIVIDE: return kKeyDivide;
        default: return 0;
    }
}

namespace {
// One SDL bit (or group of bits) and the handlers' bit it stands for.
struct BitMapping {
    Uint32 sdl;
    std::int16_t ours;
};

// ORs together the `ours` bit of every entry whose SDL mask shares any bit with the input.
// KMOD_SHIFT covers both Shift keys, so either one sets kShiftMask.
template <std::size_t N>
std::int16_t TranslateBits(Uint32 sdlBits, const BitMapping (&table)[N]) {
    std::int16_t bits = 0;
    for (const BitMapping& m : table)
        if (sdlBits & m.sdl) bits |= m.ours;
    return bits;
}
}  // namespace

std::int16_t ShiftState(Uint16 mod) {
    static constexpr BitMapping kModifiers[] = {
        {KMOD_SHIFT, kShiftMask}, {KMOD_CTRL, kCtrlMask}, {KMOD_ALT, kAltMask}};
    return TranslateBits(mod, kModifiers);
}

std::int16_t HeldButtons(Uint32 state) {
    static constexpr BitMapping kButtons[] = {
        {SDL_BUTTON_LMASK, kButtonLeft}, {SDL_BUTTON_RMASK, kButtonRight}, {SDL_BUTTON_MMASK, kButtonMiddle}};
    return TranslateBits(state, kButtons);
}

std::int16_t ButtonCode(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return kButtonLeft;
        case SDL_BUTTON_RIGHT: return kButtonRight;
        case SDL_BUTTON_MIDDLE: return kButtonMiddle;
        default: return 0;
    }
}

std::int16_t WheelDelta(const SDL_MouseWheelEvent& wheel) {
    // The largest notch count whose product with kWheelDelta still fits in int16, so the clamped
    // product never goes beyond 32767 in either direction.
    constexpr int kMostNotches = std::numeric_limits<std::int16_t>::max() / kWheelDelta;
    int notches = wheel.y;
    // With flipped scrolling, SDL reports y with the opposite sign; negating it keeps positive
    // meaning away from the user.
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    return std::int16_t(std::clamp(notches, -kMostNotches, kMostNotches) * kWheelDelta);
}

}  // namespace boxbed::toolkit
