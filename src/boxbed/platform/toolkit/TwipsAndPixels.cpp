#include <boxbed/platform/toolkit/TwipsAndPixels.hpp>

#include <SDL.h>

#include <cmath>
#include <string>

#include <boxbed/platform/toolkit/Toolkit.hpp>
#include <boxbed/platform/toolkit/ScreenDensity.hpp>
#include <boxbed/platform/toolkit/ToolkitContext.hpp>

namespace boxbed::toolkit {

namespace {
constexpr float kTwipsPerInch = 1440.0f;
// Beyond this a pixel count is no window's.
constexpr double kPixelLimit = 1e6;
}  // namespace

float TwipsPerPixel(Axis /*axis*/) {
    // The desktop's logical density, the one the user's scaling choice sets
    // and other programs draw at; the screen's physical density would make
    // the same window a different size on every monitor. It is the same
    // along both axes.
    auto& ctx = Ctx();
    if (!ctx.videoUp) return kDefaultTwipsPerPixel;
    if (ctx.logicalDpi < 0) ctx.logicalDpi = NativeLogicalDpi();
    // The density the inspector draws at as well (ScreenDpi): one answer.
    return std::round(kTwipsPerInch / float(UsableDpi(ctx.logicalDpi)));
}

int TwipsToPixels(float twips, Axis axis) {
    const double px = std::round(double(twips) / double(TwipsPerPixel(axis)));
    if (!(px > -kPixelLimit && px < kPixelLimit)) return 0;
    return static_cast<int>(px);
}

float PixelsToTwips(double pixels, Axis axis) { return float(pixels * double(TwipsPerPixel(axis))); }

float PixelsInFormUnit(const Form& form, int pixels, Axis axis) {
    return form.scaleMode == kScalePixels ? float(pixels) : PixelsToTwips(pixels, axis);
}

}  // namespace boxbed::toolkit

namespace boxbed {

using namespace toolkit;

namespace {
float ScreenTwipsPerPixel(Axis axis) {
    // The screen's density needs the display; where none can be reached the
    // usual density stands, so the reason why is not an error here.
    if (!StartVideo().empty()) return kDefaultTwipsPerPixel;
    return TwipsPerPixel(axis);
}
}  // namespace

float ScreenTwipsPerPixelX() { return ScreenTwipsPerPixel(Axis::kX); }
float ScreenTwipsPerPixelY() { return ScreenTwipsPerPixel(Axis::kY); }

}  // namespace boxbed
