// TwipsAndPixels: the screen's density and conversions between twips
// (1/1440 inch) and pixels, per axis. Only the toolkit's own sources include this.
#pragma once

#include <boxbed/platform/toolkit/Toolkit.hpp>

namespace boxbed::toolkit {

enum class Axis { kX, kY };

// Where nothing sets a plausible density: 96 dots per inch.
constexpr float kDefaultTwipsPerPixel = 15.0f;

// Whole twips per pixel of the screen along `axis`, from the desktop's
// logical density (X11: the resource Xft.dpi); the default while video is
// down or where none is set.
float TwipsPerPixel(Axis axis);
// Rounded to whole pixels; NaN or absurd values give 0, keeping SDL's ints sane.
int TwipsToPixels(float twips, Axis axis);
// Exact in double, rounded to single once.
float PixelsToTwips(double pixels, Axis axis);
// A pixel length in the form's current unit (pixels, or else twips).
float PixelsInFormUnit(const Form& form, int pixels, Axis axis);

}  // namespace boxbed::toolkit
