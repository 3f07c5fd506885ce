/*
 * Copies, converts and scales pixels between the raster layouts, working on RasterTarget or
 * PixelRect views. ConvertPixels copies a whole target row by row through ConvertRow. MakeScaleMap
 * builds nearest-pixel column and row maps and keeps them while the sizes are unchanged.
 * ScalePixels and ScaleConverted apply those maps, and ScaleConverted first converts each source
 * row it needs into a caller's scratch row. FillPixels fills a rectangle with one packed value.
 */
#include <boxbed/platform/d3d8/PixelCopy.hpp>

#include <algorithm>
#include <cstring>

namespace boxbed {

namespace {

// Rows are a pitch apart in bytes, which may be more than width times pixel size.
std::uint8_t* RowOf(const PixelRect& r, int y) { return r.pixels + r.pitch * y; }

template <class Pixel>
Pixel* Pixels(const PixelRect& r, int y) {
    return reinterpret_cast<Pixel*>(RowOf(r, y));
}

// 5-6-5 widened to 8-8-8, each channel's top bits repeated below it so that
// full intensity stays full. Plain arithmetic the compiler turns into vector
// code: this runs over every pixel of the picture once per frame.
void WidenRow(const std::uint16_t* in, std::uint32_t* out, int n, std::uint32_t alpha) {
    for (int i = 0; i < n; ++i) {
        const std::uint32_t p = in[i];
        const std::uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
        // Full channels stay full: red 31 becomes 248 | 7 = 255 and green 63 becomes 252 | 3 =
        // 255. Red 16 becomes 128 | 4 = 132.
        out[i] = alpha | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
}

void NarrowRow(const std::uint32_t* in, std::uint16_t* out, int n) {
    // RasterPack does the narrowing for each pixel.
    for (int i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(RasterPack(RasterFormat::R5G6B5, in[i]));
}

void MaskRow(const std::uint32_t* in, std::uint32_t* out, int n, std::uint32_t andMask, std::uint32_t orMask) {
    for (int i = 0; i < n; ++i) out[i] = (in[i] & andMask) | orMask;
}

// One row of `n` pixels from one layout to another.
void ConvertRow(const std::uint8_t* in, RasterFormat from, std::uint8_t* out, RasterFormat to, int n) {
    const auto* in16 = reinterpret_cast<const std::uint16_t*>(in);
    const auto* in32 = reinterpret_cast<const std::uint32_t*>(in);
    auto* out16 = reinterpret_cast<std::uint16_t*>(out);
    auto* out32 = reinterpret_cast<std::uint32_t*>(out);
    // Widening puts a top byte of 0 for X8R8G8B8 and 0xFF for A8R8G8B8. Converting into X8R8G8B8
    // clears the top byte.
    if (from == to)
        std::memcpy(out, in, std::size_t(n) * std::size_t(RasterBytesPerPixel(from)));
    else if (from == RasterFormat::R5G6B5)
        WidenRow(in16, out32, n, to == RasterFormat::A8R8G8B8 ? 0xFF000000u : 0);
    else if (to == RasterFormat::R5G6B5)
        NarrowRow(in32, out16, n);
    else if (to == RasterFormat::X8R8G8B8)
        MaskRow(in32, out32, n, 0x00FFFFFFu, 0);
    else  // X8R8G8B8 to A8R8G8B8
        MaskRow(in32, out32, n, 0x00FFFFFFu, 0xFF000000u);
}

// Destination rows of `to` from source rows that `rowOf` gives: each row the
// map shows is asked for once; one that repeats the row above is copied.
template <class Pixel, class SourceRow>
void ScaleRows(const ScaleMap& map, const PixelRect& to, SourceRow rowOf) {
    const std::uint32_t* column = map.column.data();
    for (int y = 0; y < to.height; ++y) {
        Pixel* out = Pixels<Pixel>(to, y);
        // When scaling up, a row may repeat the one above it, for example every second row at
        // twice the height. The copy then saves the lookups and, in ScaleConverted, the row
        // conversion too.
        if (y > 0 && map.row[std::size_t(y)] == map.row[std::size_t(y) - 1]) {
            std::memcpy(out, Pixels<Pixel>(to, y - 1), std::size_t(to.width) * sizeof(Pixel));
            continue;
        }
        const Pixel* in = rowOf(int(map.row[std::size_t(y)]));
        // Each destination pixel takes the source pixel whose index the column map holds.
        for (int x = 0; x < to.width; ++x) out[x] = in[column[x]];
    }
}

// Which source pixel lies under the centre of destination pixel i.
void MapAxis(std::vector<std::uint32_t>& out, int source, int destination) {
    // For a source of 640 and a destination of 1280, i = 0, 1, 2 give 640/2560 = 0, 1920/2560 = 0
    // and 3200/2560 = 1. For a source of 4 and a destination of 2, they give 1 and 3. The 64-bit
    // products keep large sizes from overflowing, and min keeps the index below source.
    out.resize(std::size_t(destination));
    for (int i = 0; i < destination; ++i)
        out[std::size_t(i)] =
            std::uint32_t(std::min<std::int64_t>(source - 1, (2 * std::int64_t(i) + 1) * source / (2 * destination)));
}

}  // namespace

PixelRect WholeTarget(const RasterTarget& target) {
    return PixelRect{static_cast<std::uint8_t*>(target.pixels), target.width, target.height, target.pitch,
                     RasterBytesPerPixel(target.format)};
}

PixelRect SubRect(const PixelRect& r, int x, int y, int width, int height) {
    // The offset moves y rows by the pitch and x pixels by the pixel size; the rectangle keeps the
    // parent's pitch.
    return PixelRect{r.pixels + r.pitch * y + std::ptrdiff_t(x) * r.bytesPerPixel, width, height, r.pitch,
                     r.bytesPerPixel};
}

void ConvertPixels(const RasterTarget& from, const RasterTarget& to) {
    const PixelRect in = WholeTarget(from), out = WholeTarget(to);
    // Only the overlap of the two sizes is copied; the rest of the destination is left as it was.
    const int n = std::min(from.width, to.width);
    for (int y = 0; y < std::min(from.height, to.height); ++y)
        ConvertRow(RowOf(in, y), from.format, RowOf(out, y), to.format, n);
}

void MakeScaleMap(ScaleMap& map, int sw, int sh, int dw, int dh) {
    // With unchanged sizes the maps built earlier are reused, so a frame allocates nothing.
    if (map.sourceWidth == sw && map.sourceHeight == sh && map.column.size() == std::size_t(std::max(0, dw)) &&
        map.row.size() == std::size_t(std::max(0, dh)))
        return;
    map.sourceWidth = sw;
    map.sourceHeight = sh;
    // Negative destination sizes give empty maps.
    MapAxis(map.column, sw, std::max(0, dw));
    MapAxis(map.row, sh, std::max(0, dh));
}

void ScalePixels(const ScaleMap& map, const PixelRect& from, const PixelRect& to) {
    // The pixel size is chosen from the destination, so both views must have the same layout.
    if (to.bytesPerPixel == 2)
        ScaleRows<std::uint16_t>(map, to, [&](int y) { return Pixels<std::uint16_t>(from, y); });
    else
        ScaleRows<std::uint32_t>(map, to, [&](int y) { return Pixels<std::uint32_t>(from, y); });
}

void ScaleConverted(const ScaleMap& map, const RasterTarget& from, const RasterTarget& to, void* row) {
    const PixelRect in = WholeTarget(from), out = WholeTarget(to);
    // With the same format no conversion is needed and the scratch row is not touched.
    if (from.format == to.format) {
        ScalePixels(map, in, out);
        return;
    }
    // The scratch row must hold a whole source row in the destination's layout: from.width pixels
    // of 2 or 4 bytes.
    auto* converted = static_cast<std::uint8_t*>(row);
    const auto rowOf = [&](int y) {
        // One scratch row serves all rows because ScaleRows uses each converted row before it asks
        // for the next.
        ConvertRow(RowOf(in, y), from.format, converted, to.format, from.width);
        return converted;
    };
    if (out.bytesPerPixel == 2)
        ScaleRows<std::uint16_t>(map, out, [&](int y) { return reinterpret_cast<std::uint16_t*>(rowOf(y)); });
    else
        ScaleRows<std::uint32_t>(map, out, [&](int y) { return reinterpret_cast<std::uint32_t*>(rowOf(y)); });
}

void FillPixels(const PixelRect& r, std::uint32_t value) {
    // An empty width returns at once; an empty height simply runs no rows.
    if (r.width <= 0) return;
    for (int y = 0; y < r.height; ++y) {
        // For 2-byte pixels only the value's low 16 bits are written.
        if (r.bytesPerPixel == 2)
            std::fill_n(Pixels<std::uint16_t>(r, y), r.width, static_cast<std::uint16_t>(value));
        else
            std::fill_n(Pixels<std::uint32_t>(r, y), r.width, value);
    }
}

}  // namespace boxbed
