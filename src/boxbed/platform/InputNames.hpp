// InputNames: the one set of key, modifier and button codes that both
// programs' input arrives in — boxbed's form handlers and the inspector's
// reducer alike. SDL's own codes are turned into these in one place
// (toolkit/InputTranslation).
#pragma once

#include <cstdint>

namespace boxbed {

// Virtual-key codes (letters are upper-case ASCII, digits are '0'..'9'),
// and the modifier bits that come with them.
constexpr std::int16_t kKeyBack = 8, kKeyTab = 9, kKeyReturn = 13, kKeyShift = 16,
                       kKeyControl = 17, kKeyMenu = 18, kKeyPause = 19, kKeyCapital = 20,
                       kKeyEscape = 27, kKeySpace = 32, kKeyPageUp = 33, kKeyPageDown = 34,
                       kKeyEnd = 35, kKeyHome = 36, kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39,
                       kKeyDown = 40, kKeyInsert = 45, kKeyDelete = 46,
                       kKeyNumpad0 = 96,  // the keypad's digits are 96..105
                       kKeyMultiply = 106, kKeyAdd = 107, kKeySubtract = 109, kKeyDecimal = 110,
                       kKeyDivide = 111, kKeyF1 = 112, kKeyF12 = 123;  // F1..F12 = 112..123
constexpr std::int16_t kShiftMask = 1, kCtrlMask = 2, kAltMask = 4;

// Mouse buttons; a move gets the held ones or-ed together.
constexpr std::int16_t kButtonLeft = 1, kButtonRight = 2, kButtonMiddle = 4;
// One notch of the wheel.
constexpr std::int16_t kWheelDelta = 120;

}  // namespace boxbed
