// ScreenDensity: the density the desktop asks programs to draw at. Both
// programs take it from here — boxbed's twips per pixel and the inspector's
// scale of text and marks — so that on one screen they agree on it.
#pragma once

namespace boxbed {

// The density a program draws at where the desktop names none, in dots per inch.
inline constexpr double kDefaultDpi = 96;
// A density outside this is a mistake, not the desktop's.
inline constexpr double kLowestDpi = 48, kHighestDpi = 480;

// The desktop's logical dots per inch: the X resource Xft.dpi, which desktops
// set from the user's scaling choice. 0 when nothing is configured or the
// window system is not X11 (SDL's video must be up to tell).
double NativeLogicalDpi();

// The number an Xft.dpi line gives in an X resource string ("Xft.dpi:\t120\n"
// ...), 0 when it has none.
double LogicalDpiFromResources(const char* resources);

// A logical density as the programs use it: kDefaultDpi for none or one
// outside kLowestDpi..kHighestDpi.
double UsableDpi(double logicalDpi);

// The screen's density to draw at: UsableDpi(NativeLogicalDpi()).
double ScreenDpi();

}  // namespace boxbed
