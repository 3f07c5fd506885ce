// DirectXGraphics: drawing through the open Device, and the screenshot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <boxbed/physics/modBody.hpp>
#include <boxbed/platform/d3d8/D3D8.hpp>
#include <boxbed/platform/toolkit/Toolkit.hpp>

namespace boxbed {

// A pre-transformed vertex, laid out as the device's vertex shader 0x1C4
// expects: screen position, 1/w, diffuse and specular colours, one texture
// coordinate pair. Positions are screen pixels and reach the device unchanged.
struct ScreenVertex {
    float x;                 // pixels, growing to the right
    float y;                 // pixels, growing downward
    float z;                 // always 0 here
    float rhw;               // always 1 here
    std::uint32_t color;     // 0xAARRGGBB
    std::uint32_t specular;  // always 0 here
    float tu;
    float tv;
};
static_assert(sizeof(ScreenVertex) == kScreenVertexStride);
static_assert(offsetof(ScreenVertex, color) == 16 && offsetof(ScreenVertex, tu) == 24 &&
              offsetof(ScreenVertex, tv) == 28);
static_assert(std::is_standard_layout_v<ScreenVertex> && std::is_trivial_v<ScreenVertex>);

ScreenVertex MakeScreenVertex(float x, float y, float z, float rhw, std::uint32_t color,
                              std::uint32_t specular, float tu, float tv);

// One line from (x1, y1) to (x2, y2) in screen pixels.
void DrawLine(float x1, float y1, float x2, float y2, std::uint32_t color);

// A quad with opposite corners (x1, y1) and (x2, y2), turned by `angle`
// degrees (clockwise on screen) about its centre. Texture coordinates run
// 0..1 across it, shifted by the offsets and then divided by the divisors;
// `halfPixel` moves every vertex up and left by half a pixel.
void DrawQuad(float x1, float y1, float x2, float y2, std::uint32_t color, float angle,
              float uDivisor, float vDivisor, Bool16 halfPixel, float uOffset, float vOffset);

// The body as a filled white rectangle, turned by its angle and placed at
// ScreenCenter plus its position.
void DrawBody(const Body& body);


// Writes the displayed picture, at the display mode's size, to `fileName` as
// a BMP. The file is written whole or not at all (beside the target under a
// name nobody can guess or plant, then renamed into place), so a failure
// never leaves a partial file; an existing file is replaced. Throws
// PlatformError naming the file and the system's reason on failure.
void SaveScreenshot(const std::string& fileName);

}  // namespace boxbed
