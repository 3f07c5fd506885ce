// PixelCopy: what Present does with pixels — convert a picture to another
// layout once, at its own size, and scale it into a larger (or smaller)
// picture by a precomputed map of which source pixel each destination pixel
// shows. Pure: plain buffers, no window system; only MakeScaleMap allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boxbed/platform/d3d8/Rasterizer.hpp>

namespace boxbed {

// A rectangle of pixels, `bytesPerPixel` each, rows `pitch` bytes apart.
struct PixelRect {
    std::uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    std::ptrdiff_t pitch = 0;
    int bytesPerPixel = 4;
};

// The pixels of `target` as a rectangle.
PixelRect WholeTarget(const RasterTarget& target);
// The part of `r` at (x, y), `width` by `height`; the caller keeps it inside.
PixelRect SubRect(const PixelRect& r, int x, int y, int width, int height);

// `from` into `to` (same size), each pixel converted from one layout to the
// other; the same layout is a row copy. Alpha of a layout without it reads
// as opaque, and is dropped by one without it.
void ConvertPixels(const RasterTarget& from, const RasterTarget& to);

// Nearest-pixel scaling: destination pixel (x, y) shows source pixel
// (column[x], row[y]), the one under its centre.
struct ScaleMap {
    int sourceWidth = 0, sourceHeight = 0;
    std::vector<std::uint32_t> column;  // one per destination column
    std::vector<std::uint32_t> row;     // one per destination row
};

// Fills `map` for a source of sw x sh scaled to dw x dh; keeps its storage
// when the sizes are the same as last time.
void MakeScaleMap(ScaleMap& map, int sw, int sh, int dw, int dh);

// `from` scaled into `to` by `map` (made for their sizes); both with the
// same bytes per pixel, 2 or 4. A destination row that shows the same
// source row as the one above it is copied from it.
void ScalePixels(const ScaleMap& map, const PixelRect& from, const PixelRect& to);

// `from` scaled into `to` by `map`, converted to `to`'s layout on the way:
// each source row that is shown is converted once, into `row` (room for a
// source row in `to`'s layout), and spread from there over the destination
// rows that show it. The same layout needs no conversion and no `row`.
void ScaleConverted(const ScaleMap& map, const RasterTarget& from, const RasterTarget& to, void* row);

// Every pixel of `r` set to `value` (its low bytesPerPixel bytes).
void FillPixels(const PixelRect& r, std::uint32_t value);

}  // namespace boxbed
