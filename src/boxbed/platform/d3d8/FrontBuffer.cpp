// GetFrontBuffer: a copy of the displayed picture in an image surface.
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <SDL.h>

#include <boxbed/platform/d3d8/D3D8Objects.hpp>
#include <boxbed/platform/d3d8/PixelFormats.hpp>
#include <boxbed/platform/d3d8/Rasterizer.hpp>
#include <boxbed/platform/toolkit/NativeScreen.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed {

using namespace d3d8;

namespace {

// The presented picture at the window's place on a black desktop: what is
// known of the screen where the window system cannot be read.
void ComposeOnBlack(const Direct3DDevice8& dev, SDL_Surface& dst) {
    int ox = 0, oy = 0;
    if (SDL_Window* w = NativeWindow(dev.hWnd)) SDL_GetWindowPosition(w, &ox, &oy);
    SDL_FillRect(&dst, nullptr, 0xFF000000u);
    for (int y = 0; y < dev.height; ++y) {
        const int ty = y + oy;
        if (ty < 0 || ty >= dst.h) continue;
        for (int x = 0; x < dev.width; ++x) {
            const int tx = x + ox;
            if (tx < 0 || tx >= dst.w) continue;
            WritePixel(&dst, tx, ty, RasterGet(dev.front, x, y) | 0xFF000000u);
        }
    }
}

}  // namespace

void GetFrontBuffer(const Ref<Direct3DDevice8>& device, const Ref<Direct3DSurface8>& surface) {
    const char* op = "GetFrontBuffer";
    Begin(op);
    auto& dev = Need(device, op, "device");
    auto& dst = Need(surface, op, "surface");
    D3DDISPLAYMODE mode{};
    GetDisplayMode(device, mode);
    if (dst.pixels->w != mode.Width || dst.pixels->h != mode.Height)
        Fail(D3DERR_INVALIDCALL, op, "the surface must have the display mode's size");

    if (!dev.windowed) {
        // Full screen the display mode is the picture's own.
        for (int y = 0; y < dev.height; ++y)
            for (int x = 0; x < dev.width; ++x) WritePixel(dst.pixels, x, y, RasterGet(dev.front, x, y) | 0xFF000000u);
        return;
    }
    // Windowed the display is the whole desktop, other programs' windows and
    // all, as the window system shows it.
    SDL_Rect bounds{0, 0, mode.Width, mode.Height};
    SDL_GetDisplayBounds(0, &bounds);
    if (!NativeReadScreen(NativeWindow(dev.hWnd), bounds.x, bounds.y, mode.Width, mode.Height,
                          static_cast<std::uint32_t*>(dst.pixels->pixels), dst.pixels->pitch))
        ComposeOnBlack(dev, *dst.pixels);
}

}  // namespace boxbed
