// D3D8TestHooks: what tests see of the Direct3D stand-in beyond the real
// interface — hooks that record calls or make them fail, counts of live
// objects, and single pixels of the back buffer and of image surfaces.
#pragma once

#include <cstddef>
#include <cstdint>

#include <boxbed/platform/d3d8/D3D8.hpp>

namespace boxbed {

// Every hook may be null. Hooks take no context: tests keep their records in
// their own statics.
struct D3D8Hooks {
    // Called as each operation starts, with its name ("CreateDevice", ...);
    // a non-zero result makes that operation fail with the returned code.
    std::int32_t (*onCall)(const char* operation) = nullptr;
    // What CreateDevice received, before it acts.
    void (*onCreateDevice)(std::uint32_t adapter, std::int32_t deviceType,
                           std::uint32_t focusWindow, std::int32_t behaviorFlags,
                           const D3DPRESENT_PARAMETERS& params) = nullptr;
    // What DrawPrimitiveUP received: the raw vertices (count * stride bytes).
    void (*onDraw)(std::int32_t primitiveType, std::uint32_t primitiveCount,
                   const void* vertices, std::size_t bytes) = nullptr;
    // A non-empty reference being dropped, by kind ("D3DX8", "Direct3DDevice8", ...).
    void (*onRelease)(const char* kind) = nullptr;
};
D3D8Hooks SetD3D8Hooks(const D3D8Hooks& hooks);  // returns the previous hooks

// Objects of a kind still alive ("Direct3DSurface8", ...).
int D3D8LiveObjects(const char* kind);

// One pixel of the back buffer as 0x00RRGGBB (a stale back buffer reads as
// the picture it stands for).
std::uint32_t BackBufferPixel(const Ref<Direct3DDevice8>& device, int x, int y);
// One pixel of an image surface as 0xAARRGGBB.
std::uint32_t SurfacePixel(const Ref<Direct3DSurface8>& surface, int x, int y);

}  // namespace boxbed
