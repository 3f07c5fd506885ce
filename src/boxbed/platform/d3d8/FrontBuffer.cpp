// GetFrontBuffer: a copy of the displayed picture in an image surface.
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <SDL.h>

#include <boxbed/platform/d3d8/D3D8Objects.hpp>
#include <boxbed/platform/d3d8/PixelFormats.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed {

using namespace d3d8;

void GetFrontBuffer(const Ref<Direct3DDevice8>& device, const Ref<Direct3DSurface8>& surface) {
    const char* op = "GetFrontBuffer";
    Begin(op);
    auto& dev = Need(device, op, "device");
    auto& dst = Need(surface, op, "surface");
    D3DDISPLAYMODE mode{};
    GetDisplayMode(device, mode);
    if (dst.pixels->w != mode.Width || dst.pixels->h != mode.Height)
        Fail(D3DERR_INVALIDCALL, op, "the surface must have the display mode's size");

    // Full screen the picture is the whole display; windowed it sits at the
    // window's place on an otherwise black desktop (other windows' pixels
    // are not ours to read).
    int ox = 0, oy = 0;
    if (dev.windowed) {
        if (SDL_Window* w = NativeWindow(dev.hWnd)) SDL_GetWindowPosition(w, &ox, &oy);
    }
    SDL_FillRect(dst.pixels, nullptr, 0xFF000000u);
    for (int y = 0; y < dev.height; ++y) {
        const int ty = y + oy;
        if (ty < 0 || ty >= dst.pixels->h) continue;
        for (int x = 0; x < dev.width; ++x) {
            const int tx = x + ox;
            if (tx < 0 || tx >= dst.pixels->w) continue;
            WritePixel(dst.pixels, tx, ty, ReadPixel(dev.front, x, y) | 0xFF000000u);
        }
    }
}

}  // namespace boxbed
