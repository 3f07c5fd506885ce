// Present: the back buffer becomes the front and is shown in the device
// window (full screen: scaled to the desktop with its aspect kept).
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include <boxbed/platform/d3d8/D3D8Objects.hpp>
#include <boxbed/platform/d3d8/PixelFormats.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed {

using namespace d3d8;

void Present(const Ref<Direct3DDevice8>& device, const RECT* source, const RECT* dest, std::uint32_t overrideWindow,
             const void* dirtyRegion) {
    const char* op = "Present";
    Begin(op);
    auto& dev = Need(device, op, "device");
    if (source || dest || overrideWindow || dirtyRegion)
        Fail(D3DERR_INVALIDCALL, op, "only the whole back buffer to the device window is offered");
    std::uint32_t gen = 0;
    SDL_Renderer* out = NativeRenderer(dev.hWnd, &gen);
    if (!out) Fail(D3DERR_INVALIDCALL, op, "the device window is closed");

    SDL_RenderFlush(dev.raster);
    // The back buffer becomes the front. A stale one already holds the
    // front's picture, which is then simply shown again.
    if (!dev.backStale) {
        std::swap(dev.back, dev.front);
        std::swap(dev.raster, dev.frontRaster);
        dev.backStale = true;
    }

    if (!dev.texture || dev.textureOwner != out || dev.textureGeneration != gen) {
        // A re-made renderer has already freed the old texture.
        dev.texture = SDL_CreateTexture(out, SdlFromFormat(dev.format), SDL_TEXTUREACCESS_STREAMING, dev.width,
                                        dev.height);
        if (!dev.texture) Fail(D3DERR_OUTOFVIDEOMEMORY, op, SDL_GetError());
        dev.textureOwner = out;
        dev.textureGeneration = gen;
    }
    if (SDL_UpdateTexture(dev.texture, nullptr, dev.front->pixels, dev.front->pitch) != 0)
        Fail(E_FAIL, op, SDL_GetError());

    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(out, &ow, &oh);
    SDL_Rect dst{0, 0, ow, oh};
    if (!dev.windowed && ow > 0 && oh > 0) {
        // The picture scaled to the screen with its aspect kept, bars around.
        const double s = std::min(double(ow) / dev.width, double(oh) / dev.height);
        dst.w = int(std::lround(dev.width * s));
        dst.h = int(std::lround(dev.height * s));
        dst.x = (ow - dst.w) / 2;
        dst.y = (oh - dst.h) / 2;
    }
    SDL_SetRenderDrawColor(out, 0, 0, 0, 255);
    SDL_RenderClear(out);
    SDL_RenderCopy(out, dev.texture, nullptr, &dst);
    SDL_RenderPresent(out);  // waits for the vertical blank where the renderer has one
}

}  // namespace boxbed
