/*
 * Reports what the window system shows: the desktop mode, and the screen's own pixels read from
 * the X root window over SDL's connection. Tests can impose a desktop size on the headless drivers
 * through the toolkit context. That size takes effect only while video runs on the dummy or
 * offscreen driver, so SetHeadlessDesktopSize may be called before or after SDL starts. Reading
 * the screen needs X11 compiled in and the x11 driver current; otherwise it returns false.
 */
#include <boxbed/platform/toolkit/NativeScreen.hpp>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <cstring>

#include <boxbed/platform/toolkit/ToolkitContext.hpp>

#if defined(BOXBED_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace boxbed {

namespace {

// False before SDL's video is up, since SDL then names no driver.
bool DriverIs(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, name) == 0;
}

#if defined(BOXBED_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
bool DriverIsX11() { return DriverIs("x11"); }

// One channel of an X pixel widened to 0..255.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    // The shift is the position of the mask's lowest set bit, and the value is scaled by the
    // mask's full range. With mask 0xF800 and pixel 0x8000, the shift is 11, value 16 and top 31,
    // giving 16 * 255 / 31 = 131; a full channel gives 255.
    const unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
    return static_cast<std::uint32_t>(value * 255 / top);
}
#endif

}  // namespace

bool HeadlessDesktopGiven() {
    const auto& headless = toolkit::Ctx().headlessDesktop;
    // Both sides must be positive, so (0, 0) turns the given size off again.
    return headless.width > 0 && headless.height > 0 && (DriverIs("dummy") || DriverIs("offscreen"));
}

bool NativeDesktopMode(int display, SDL_DisplayMode& mode) {
    // SDL's mode is read first so that its refresh rate and pixel format stay SDL's; only the
    // width and height are replaced.
    if (SDL_GetDesktopDisplayMode(display, &mode) != 0) return false;
    if (HeadlessDesktopGiven()) {
        mode.w = toolkit::Ctx().headlessDesktop.width;
        mode.h = toolkit::Ctx().headlessDesktop.height;
    }
    return true;
}

void SetHeadlessDesktopSize(int width, int height) { toolkit::Ctx().headlessDesktop = {width, height}; }

bool NativeReadScreen(SDL_Window* window, int x, int y, int width, int height, std::uint32_t* argb,
                      std::ptrdiff_t pitch) {
#if defined(BOXBED_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    if (window == nullptr || width <= 0 || height <= 0 || !DriverIsX11()) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    // The common layout is already 0x00RRGGBB in little-endian 32-bit words, so it is copied word
    // for word with alpha forced on. Any other layout is read pixel by pixel and widened through
    // its masks.
    const bool plain = image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
                       image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int row = 0; row < height; ++row) {
        // pitch counts bytes, not pixels, so row r of the output starts pitch * r bytes past argb.
        auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(argb) + pitch * row);
        if (plain) {
            const auto* in = reinterpret_cast<const std::uint32_t*>(image->data + std::ptrdiff_t(image->bytes_per_line) * row);
            for (int col = 0; col < width; ++col) out[col] = 0xFF000000u | (in[col] & 0x00FFFFFFu);
        } else {
            for (int col = 0; col < width; ++col) {
                const unsigned long p = XGetPixel(image, col, row);
                out[col] = 0xFF000000u | (Channel(p, image->red_mask) << 16) | (Channel(p, image->green_mask) << 8) |
                           Channel(p, image->blue_mask);
            }
        }
    }
    XDestroyImage(image);
    return true;
#else
    (void)window, (void)x, (void)y, (void)width, (void)height, (void)argb, (void)pitch;
    return false;
#endif
}

}  // namespace boxbed
