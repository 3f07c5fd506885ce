// NativeScreen: what the window system shows (its density is
// ScreenDensity's). Known under X11; elsewhere these report nothing and
// the callers fall back to what they know themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include <SDL_video.h>

namespace boxbed {

// The desktop's mode on display `display` (size, refresh rate, SDL pixel
// format): SDL's, with the headless size below where one was given. False,
// with SDL's error set, when SDL cannot tell.
bool NativeDesktopMode(int display, SDL_DisplayMode& mode);

// Headless drivers (dummy, offscreen) have a fixed 1024 x 768 desktop; tests
// and benchmarks give them another size here (0, 0: back to theirs). A
// driver with a real display ignores it.
void SetHeadlessDesktopSize(int width, int height);
// True when the desktop's size is such a given one.
bool HeadlessDesktopGiven();

// The screen's pixels in the rectangle (x, y, width, height), as shown, other
// programs' windows included, written as 0xFFRRGGBB rows `pitch` bytes apart.
// `window` is any of ours: its connection to the window system is used.
// False when the screen cannot be read (no X11, or the request failed).
bool NativeReadScreen(SDL_Window* window, int x, int y, int width, int height, std::uint32_t* argb,
                      std::ptrdiff_t pitch);

}  // namespace boxbed
