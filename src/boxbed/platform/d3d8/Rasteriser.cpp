// The rasteriser: DrawPrimitiveUP's line lists and triangle fans drawn into
// the back buffer in the vertex colour.
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <SDL.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include <boxbed/platform/d3d8/D3D8Objects.hpp>

namespace boxbed {

using namespace d3d8;

namespace {

// Makes a stale back buffer the copy of the presented picture it stands for.
void RefreshBackBuffer(Direct3DDevice8& dev) {
    // A back buffer that is not stale already holds drawing since the last present and must not be
    // overwritten.
    if (!dev.backStale) return;
    // The whole front surface is copied over the back one.
    SDL_BlitSurface(dev.front, nullptr, dev.back, nullptr);
    dev.backStale = false;
}

struct RawVertex {
    float x, y, z, rhw;
    std::uint32_t color, specular;
    float tu, tv;
};
// memcpy in VertexAt reads exactly one stride, so the struct must match it byte for byte.
static_assert(sizeof(RawVertex) == kScreenVertexStride);

RawVertex VertexAt(const void* data, std::size_t i) {
    RawVertex v;
    // memcpy lets the caller's vertex data be read without it being aligned for floats.
    std::memcpy(&v, static_cast<const unsigned char*>(data) + i * kScreenVertexStride, sizeof v);
    return v;
}

// Far outside the target the rasteriser's fixed-point arithmetic would
// overflow; such primitives are dropped rather than drawn wrongly.
constexpr float kFarthest = 16384.0f;
bool Drawable(const RawVertex& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= kFarthest && std::fabs(v.y) <= kFarthest;
}

SDL_Vertex ToSdl(const RawVertex& v) {
    SDL_Vertex s{};
    s.position = SDL_FPoint{v.x, v.y};
    // D3D colours are 0xAARRGGBB; SDL_Color takes red, green, blue and alpha as separate bytes.
    s.color = SDL_Color{Uint8(v.color >> 16), Uint8(v.color >> 8), Uint8(v.color), Uint8(v.color >> 24)};
    return s;
}

}  // namespace

void DrawPrimitiveUP(const Ref<Direct3DDevice8>& device, std::int32_t primitiveType, std::uint32_t primitiveCount,
                     const void* vertexData, std::uint32_t vertexStride) {
    const char* op = "DrawPrimitiveUP";
    Begin(op);
    auto& dev = Need(device, op, "device");
    if (dev.shader != kScreenVertexFVF) Fail(D3DERR_INVALIDCALL, op, "no vertex shader set");
    if (vertexData == nullptr || vertexStride != kScreenVertexStride)
        Fail(D3DERR_INVALIDCALL, op, "vertices must be 32-byte screen vertices");
    std::size_t vertexCount = 0;
    // Three fan triangles use five vertices (the hub plus four), two lines use four.
    if (primitiveType == D3DPT_LINELIST)
        vertexCount = std::size_t(primitiveCount) * 2;
    else if (primitiveType == D3DPT_TRIANGLEFAN)
        vertexCount = primitiveCount == 0 ? 0 : std::size_t(primitiveCount) + 2;
    else
        Fail(D3DERR_INVALIDCALL, op, "only line lists and triangle fans are offered");
    // The hook sees every valid call, even one with no primitives, and is given the vertex data's
    // byte size, for example 5 × 32 = 160.
    if (g_hooks.onDraw) g_hooks.onDraw(primitiveType, primitiveCount, vertexData, vertexCount * kScreenVertexStride);
    // Returning here leaves a stale back buffer stale.
    if (primitiveCount == 0) return;
    RefreshBackBuffer(dev);  // drawn over the presented picture

    if (primitiveType == D3DPT_LINELIST) {
        for (std::size_t i = 0; i + 1 < vertexCount; i += 2) {
            const RawVertex a = VertexAt(vertexData, i), b = VertexAt(vertexData, i + 1);
            // A segment with either end out of range is skipped whole.
            if (!Drawable(a) || !Drawable(b)) continue;
            // A line takes the first vertex's colour only.
            SDL_SetRenderDrawColor(dev.raster, Uint8(a.color >> 16), Uint8(a.color >> 8), Uint8(a.color),
                                   Uint8(a.color >> 24));
            SDL_RenderDrawLineF(dev.raster, a.x, a.y, b.x, b.y);
        }
    } else {
        // Fan (0, k, k+1), drawn in batches from a fixed buffer: no allocation.
        constexpr std::size_t kBatch = 32;
        // 32 triangles of three vertices each, 96 in all.
        SDL_Vertex tri[kBatch * 3];
        std::size_t n = 0;
        const RawVertex v0 = VertexAt(vertexData, 0);
        for (std::size_t k = 1; k + 1 < vertexCount; ++k) {
            const RawVertex v1 = VertexAt(vertexData, k), v2 = VertexAt(vertexData, k + 1);
            // An undrawable hub skips every triangle of the fan.
            if (!Drawable(v0) || !Drawable(v1) || !Drawable(v2)) continue;
            tri[n * 3] = ToSdl(v0);
            tri[n * 3 + 1] = ToSdl(v1);
            tri[n * 3 + 2] = ToSdl(v2);
            // A full batch is drawn and the buffer reused.
            if (++n == kBatch) {
                SDL_RenderGeometry(dev.raster, nullptr, tri, int(n * 3), nullptr, 0);
                n = 0;
            }
        }
        // The last, partly filled batch.
        if (n) SDL_RenderGeometry(dev.raster, nullptr, tri, int(n * 3), nullptr, 0);
    }
    // Pending render commands are carried out before the call returns.
    SDL_RenderFlush(dev.raster);
}

}  // namespace boxbed
