/*
 * Test-only access to the Direct3D 8 layer: swapping the hook set, counting live objects by their
 * kind name, and reading single pixels from a device's back buffer or from a surface. A read
 * outside the picture goes to Fail with D3DERR_INVALIDCALL.
 */
#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>

#include <SDL.h>

#include <cstring>

#include <boxbed/platform/d3d8/D3D8Objects.hpp>
#include <boxbed/platform/d3d8/PixelFormats.hpp>

namespace boxbed {

using namespace d3d8;

// The previous set is returned, so a caller can put it back afterwards.
D3D8Hooks SetD3D8Hooks(const D3D8Hooks& hooks) {
    D3D8Hooks old = g_hooks;
    g_hooks = hooks;
    return old;
}

// A kind that matches none of kKindNames counts as 0, the same as a known kind with no live
// objects.
int D3D8LiveObjects(const char* kind) {
    for (int k = 0; k < kKindCount; ++k)
        if (std::strcmp(kind, kKindNames[k]) == 0) return g_live[k];
    return 0;
}

std::uint32_t BackBufferPixel(const Ref<Direct3DDevice8>& device, int x, int y) {
    auto& dev = Need(device, "BackBufferPixel", "device");
    if (x < 0 || y < 0 || x >= dev.width || y >= dev.height) Fail(D3DERR_INVALIDCALL, "BackBufferPixel", "outside");
    // A stale back buffer reads as the picture it stands for.
    return RasterGet(dev.backStale ? dev.front : dev.back, x, y) & 0x00FFFFFFu;
}

std::uint32_t SurfacePixel(const Ref<Direct3DSurface8>& surface, int x, int y) {
    auto& s = Need(surface, "SurfacePixel", "surface");
    if (x < 0 || y < 0 || x >= s.pixels->w || y >= s.pixels->h) Fail(D3DERR_INVALIDCALL, "SurfacePixel", "outside");
    return ReadPixel(s.pixels, x, y);
}

}  // namespace boxbed
