// Present: the back buffer becomes the front and is shown in the device
// window, through the window system's own picture of the window (on X11 a
// shared-memory image): windowed over the client area, full screen scaled to
// the desktop with its aspect kept and black bars around.
//
// The cost is held near one copy of the shown picture: each row of the
// picture is converted to the window's layout once, at its own size, then
// spread by a map made when the sizes change; rows that repeat are copied.
// Nothing is allocated once the sizes stay.
//
// Vertical sync: the swap effect D3DSWAPEFFECT_COPY_VSYNC asks that the copy
// to the window wait for the display's vertical blank, so that it does not
// tear. The window system's image path has no vertical blank to wait for
// (under Xvfb and the headless driver there is no display refresh at all),
// and a wait timed by the program would only slow a loop that is meant to
// run as fast as it can. So a present never waits, whatever the swap effect.
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <boxbed/platform/d3d8/D3D8Objects.hpp>
#include <boxbed/platform/d3d8/PixelCopy.hpp>
#include <boxbed/platform/d3d8/PixelFormats.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed {

using namespace d3d8;

namespace {

// Where the picture goes in a window surface of w x h.
SDL_Rect PictureArea(const Direct3DDevice8& dev, int w, int h) {
    SDL_Rect area{0, 0, w, h};
    if (dev.windowed || w <= 0 || h <= 0) return area;  // the client area, stretched if it was resized
    const double s = std::min(double(w) / dev.width, double(h) / dev.height);
    area.w = std::clamp(int(std::lround(dev.width * s)), 1, w);
    area.h = std::clamp(int(std::lround(dev.height * s)), 1, h);
    area.x = (w - area.w) / 2;
    area.y = (h - area.h) / 2;
    return area;
}

// Everything of `whole` outside `inner` in `value`.
void FillAround(const PixelRect& whole, const SDL_Rect& inner, std::uint32_t value) {
    FillPixels(SubRect(whole, 0, 0, whole.width, inner.y), value);
    FillPixels(SubRect(whole, 0, inner.y + inner.h, whole.width, whole.height - inner.y - inner.h), value);
    FillPixels(SubRect(whole, 0, inner.y, inner.x, inner.h), value);
    FillPixels(SubRect(whole, inner.x + inner.w, inner.y, whole.width - inner.x - inner.w, inner.h), value);
}

// The front in a layout the stand-in does not draw in, converted by SDL at
// its own size into the device's staging store.
PixelRect FrontConvertedBySdl(Direct3DDevice8& dev, const SDL_Surface& out, const char* op) {
    const int bpp = out.format->BytesPerPixel;
    const std::ptrdiff_t pitch = std::ptrdiff_t(dev.width) * bpp;
    dev.staging.resize(std::size_t(pitch) * std::size_t(dev.height));  // the same size allocates nothing
    if (SDL_ConvertPixels(dev.width, dev.height, SdlFromFormat(dev.format), dev.front.pixels, int(dev.front.pitch),
                          out.format->format, dev.staging.data(), int(pitch)) != 0)
        Fail(E_FAIL, op, SDL_GetError());
    return PixelRect{dev.staging.data(), dev.width, dev.height, pitch, bpp};
}

void ShowIn(Direct3DDevice8& dev, SDL_Surface& out, const char* op) {
    const SDL_Rect area = PictureArea(dev, out.w, out.h);
    if (area.w <= 0 || area.h <= 0) return;
    const int bpp = out.format->BytesPerPixel;
    const PixelRect whole{static_cast<std::uint8_t*>(out.pixels), out.w, out.h, out.pitch, bpp};
    const PixelRect target = SubRect(whole, area.x, area.y, area.w, area.h);
    RasterFormat layout{};
    if (RasterFormatFromSdl(out.format->format, layout)) {
        const RasterTarget to{target.pixels, area.w, area.h, target.pitch, layout};
        if (area.w == dev.width && area.h == dev.height) {
            // Shown as it is: converted straight into the window's picture.
            ConvertPixels(dev.front, to);
        } else {
            // Each row converted once, into a row of staging, then spread.
            dev.staging.resize(std::size_t(dev.width) * 4);  // the same size allocates nothing
            MakeScaleMap(dev.scale, dev.width, dev.height, area.w, area.h);
            ScaleConverted(dev.scale, dev.front, to, dev.staging.data());
        }
    } else if (bpp == 2 || bpp == 4) {
        const PixelRect source = FrontConvertedBySdl(dev, out, op);
        MakeScaleMap(dev.scale, dev.width, dev.height, area.w, area.h);
        ScalePixels(dev.scale, source, target);
    } else {
        // A layout of three bytes a pixel: rare enough for SDL's own scaling,
        // over a black window.
        const PixelRect source = FrontConvertedBySdl(dev, out, op);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(source.pixels, source.width, source.height, bpp * 8,
                                                            int(source.pitch), out.format->format);
        SDL_Rect to = area;
        const bool shown = s != nullptr && SDL_FillRect(&out, nullptr, SDL_MapRGB(out.format, 0, 0, 0)) == 0 &&
                           SDL_BlitScaled(s, nullptr, &out, &to) == 0;
        SDL_FreeSurface(s);
        if (!shown) Fail(E_FAIL, op, SDL_GetError());
        return;
    }
    FillAround(whole, area, SDL_MapRGB(out.format, 0, 0, 0));
}

}  // namespace

void Present(const Ref<Direct3DDevice8>& device, const RECT* source, const RECT* dest, std::uint32_t overrideWindow,
             const void* dirtyRegion) {
    const char* op = "Present";
    Begin(op);
    auto& dev = Need(device, op, "device");
    if (source || dest || overrideWindow || dirtyRegion)
        Fail(D3DERR_INVALIDCALL, op, "only the whole back buffer to the device window is offered");
    SDL_Window* window = NativeWindow(dev.hWnd);
    if (!window) Fail(D3DERR_INVALIDCALL, op, "the device window is closed");

    // The back buffer becomes the front. A stale one already holds the
    // front's picture, which is then simply shown again.
    if (!dev.backStale) {
        std::swap(dev.back, dev.front);
        dev.backStale = true;
    }

    SDL_Surface* out = SDL_GetWindowSurface(window);
    if (!out) Fail(E_FAIL, op, SDL_GetError());
    const bool locked = SDL_MUSTLOCK(out);
    if (locked && SDL_LockSurface(out) != 0) Fail(E_FAIL, op, SDL_GetError());
    ShowIn(dev, *out, op);
    if (locked) SDL_UnlockSurface(out);
    if (SDL_UpdateWindowSurface(window) != 0) Fail(E_FAIL, op, SDL_GetError());
}

}  // namespace boxbed
