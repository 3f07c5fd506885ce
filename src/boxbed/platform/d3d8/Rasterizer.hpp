// Rasterizer: pre-transformed triangles and lines drawn into a pixel buffer
// the way a Direct3D 8 device does with its default states. Pure: no window
// system, no allocation, nothing kept between calls.
//
// The rules, in screen pixels (x to the right, y downward):
// - Pixel (i, j) has its centre at the integer point (i, j).
// - Positions are snapped to a grid of 1/256 pixel (kSubPixelBits = 8),
//   rounding to the nearest grid point, ties to even. Everything after the
//   snap is exact integer arithmetic.
// - Triangles: a pixel is drawn when its centre lies inside the triangle;
//   a centre exactly on an edge is drawn when that edge is a top edge
//   (horizontal, the triangle below it) or a left edge (the triangle to its
//   right), so triangles sharing an edge never draw a pixel twice or leave a
//   gap. Triangles whose vertices run counter-clockwise on the screen are
//   culled (the default cull mode); degenerate ones draw nothing.
// - Lines (diamond exit): each pixel owns the diamond |x - i| + |y - j| < 1/2
//   around its centre. A line draws the pixels whose diamond it leaves; a
//   diamond in which the line ends is drawn only as the line's last pixel,
//   which the device's default state asks for (lastPixel). A line running
//   exactly along a diamond's edge or through a corner is settled as if both
//   end points were moved by (-e, -e*e) for a vanishing e. So a mostly
//   vertical line between two columns takes the left one; a mostly
//   horizontal line between two rows takes the lower one when it runs down
//   to the right on the screen, else the upper one; each column (row) of a
//   mostly horizontal (vertical) line gets one pixel.
// - Colour: the vertices' diffuse colours (0xAARRGGBB), interpolated
//   linearly across the primitive (Gouraud shading, the default), each
//   channel rounded to the nearest step; equal colours are written as they
//   are. No blending: the value replaces the pixel.
//
// Vertices that are not finite or lie beyond kRasterLimit pixels from the
// origin make the primitive draw nothing: the integer arithmetic is exact up
// to there. Everything outside the target is clipped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace boxbed {

constexpr int kSubPixelBits = 8;
constexpr float kRasterLimit = 2097152.0f;  // 2^21 pixels

// Pixel layouts the rasteriser writes. X8R8G8B8 keeps its unused byte 0.
enum class RasterFormat { R5G6B5, X8R8G8B8, A8R8G8B8 };

constexpr int RasterBytesPerPixel(RasterFormat format) { return format == RasterFormat::R5G6B5 ? 2 : 4; }

// A pixel buffer: `pitch` bytes from the start of one row to the next.
struct RasterTarget {
    void* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t pitch = 0;
    RasterFormat format = RasterFormat::X8R8G8B8;
};

struct RasterVertex {
    float x, y;
    std::uint32_t color;  // 0xAARRGGBB
};

// A colour as the format stores it (5-6-5 keeps each channel's top bits).
std::uint32_t RasterPack(RasterFormat format, std::uint32_t argb);
// A stored pixel back as 0xAARRGGBB; 5-6-5 channels are widened to the full
// 0..255 range and read as opaque, as does X8R8G8B8.
std::uint32_t RasterUnpack(RasterFormat format, std::uint32_t pixel);

// Pixel (x, y) of the target, inside it, as 0xAARRGGBB (RasterUnpack).
std::uint32_t RasterGet(const RasterTarget& target, int x, int y);

// The whole target in one colour.
void RasterFill(const RasterTarget& target, std::uint32_t argb);

void RasterTriangle(const RasterTarget& target, const RasterVertex& v0, const RasterVertex& v1,
                    const RasterVertex& v2);

void RasterLine(const RasterTarget& target, const RasterVertex& from, const RasterVertex& to,
                bool lastPixel = true);

}  // namespace boxbed
