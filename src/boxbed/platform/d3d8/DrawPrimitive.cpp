// DrawPrimitiveUP: line lists and triangle fans drawn into the back buffer by
// the rasteriser, in the vertex colours.
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <cstddef>
#include <cstring>

#include <boxbed/platform/d3d8/D3D8Objects.hpp>
#include <boxbed/platform/d3d8/PixelCopy.hpp>
#include <boxbed/platform/d3d8/Rasterizer.hpp>

namespace boxbed {

using namespace d3d8;

namespace {

// Makes a stale back buffer the copy of the presented picture it stands for.
void RefreshBackBuffer(Direct3DDevice8& dev) {
    if (!dev.backStale) return;
    ConvertPixels(dev.front, dev.back);
    dev.backStale = false;
}

// Position and diffuse colour of vertex i (x at offset 0, y at 4, colour at 16).
RasterVertex VertexAt(const void* data, std::size_t i) {
    const auto* v = static_cast<const unsigned char*>(data) + i * kScreenVertexStride;
    RasterVertex out{};
    std::memcpy(&out.x, v, 4);
    std::memcpy(&out.y, v + 4, 4);
    std::memcpy(&out.color, v + 16, 4);
    return out;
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
    if (primitiveType == D3DPT_LINELIST)
        vertexCount = std::size_t(primitiveCount) * 2;
    else if (primitiveType == D3DPT_TRIANGLEFAN)
        vertexCount = primitiveCount == 0 ? 0 : std::size_t(primitiveCount) + 2;
    else
        Fail(D3DERR_INVALIDCALL, op, "only line lists and triangle fans are offered");
    if (g_hooks.onDraw) g_hooks.onDraw(primitiveType, primitiveCount, vertexData, vertexCount * kScreenVertexStride);
    if (primitiveCount == 0) return;
    RefreshBackBuffer(dev);  // drawn over the presented picture

    if (primitiveType == D3DPT_LINELIST) {
        // The device's default state draws each line's last pixel.
        constexpr bool kLastPixel = true;
        for (std::size_t i = 0; i + 1 < vertexCount; i += 2)
            RasterLine(dev.back, VertexAt(vertexData, i), VertexAt(vertexData, i + 1), kLastPixel);
    } else {
        // Triangle k of a fan is (0, k + 1, k + 2).
        const RasterVertex hub = VertexAt(vertexData, 0);
        for (std::size_t k = 1; k + 1 < vertexCount; ++k)
            RasterTriangle(dev.back, hub, VertexAt(vertexData, k), VertexAt(vertexData, k + 1));
    }
}

}  // namespace boxbed
