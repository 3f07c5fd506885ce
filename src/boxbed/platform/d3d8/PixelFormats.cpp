/*
 * Translates between D3DFMT_ codes, SDL pixel formats and the rasteriser's layouts, and reads or
 * writes single pixels of SDL surfaces as 0xAARRGGBB. The format maps are plain switches:
 * FormatFromSdl and RasterFormatOf fall back to X8R8G8B8 for anything unlisted, while
 * SdlFromFormat and RasterFormatFromSdl report no match instead. ReadPixel and WritePixel find a
 * pixel by row pitch and bytes per pixel, and leave the channel layout to SDL's own format
 * description.
 */
#include <boxbed/platform/d3d8/PixelFormats.hpp>

#include <cstddef>
#include <cstring>

#include <boxbed/platform/d3d8/D3D8.hpp>

namespace boxbed::d3d8 {

std::int32_t FormatFromSdl(Uint32 sdlFormat) {
    switch (sdlFormat) {
        case SDL_PIXELFORMAT_RGB565: return D3DFMT_R5G6B5;
        case SDL_PIXELFORMAT_ARGB8888: return D3DFMT_A8R8G8B8;
        default: return D3DFMT_X8R8G8B8;  // RGB888 and every other layout
    }
}

Uint32 SdlFromFormat(std::int32_t format) {
    switch (format) {
        case D3DFMT_R5G6B5: return SDL_PIXELFORMAT_RGB565;
        case D3DFMT_A8R8G8B8: return SDL_PIXELFORMAT_ARGB8888;
        case D3DFMT_X8R8G8B8: return SDL_PIXELFORMAT_RGB888;
        default: return SDL_PIXELFORMAT_UNKNOWN;
    }
}

RasterFormat RasterFormatOf(std::int32_t format) {
    switch (format) {
        case D3DFMT_R5G6B5: return RasterFormat::R5G6B5;
        case D3DFMT_A8R8G8B8: return RasterFormat::A8R8G8B8;
        default: return RasterFormat::X8R8G8B8;
    }
}

// There is no fallback here: only the three layouts the rasteriser draws in match, so false tells
// the caller that SDL must convert the picture.
bool RasterFormatFromSdl(Uint32 sdlFormat, RasterFormat& out) {
    switch (sdlFormat) {
        case SDL_PIXELFORMAT_RGB565: out = RasterFormat::R5G6B5; return true;
        case SDL_PIXELFORMAT_RGB888: out = RasterFormat::X8R8G8B8; return true;
        case SDL_PIXELFORMAT_ARGB8888: out = RasterFormat::A8R8G8B8; return true;
        default: return false;
    }
}

std::uint32_t ReadPixel(const SDL_Surface* s, int x, int y) {
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch;
    const int bpp = s->format->BytesPerPixel;
    Uint32 raw = 0;
    const Uint8* p = row + std::ptrdiff_t(x) * bpp;
    switch (bpp) {
        // memcpy reads the pixel without assuming its address is aligned for a Uint16.
        case 2: { Uint16 v; std::memcpy(&v, p, 2); raw = v; break; }
        // Three-byte pixels are assembled lowest byte first, so bytes 0x11, 0x22, 0x33 read as
        // 0x332211.
        case 3: raw = Uint32(p[0]) | (Uint32(p[1]) << 8) | (Uint32(p[2]) << 16); break;
        // Any size other than two or three is read as four bytes.
        default: std::memcpy(&raw, p, 4); break;
    }
    Uint8 r, g, b, a;
    SDL_GetRGBA(raw, s->format, &r, &g, &b, &a);
    // Repacked alpha first, so opaque pure red comes out as 0xFFFF0000 whatever the surface's own
    // order.
    return (Uint32(a) << 24) | (Uint32(r) << 16) | (Uint32(g) << 8) | b;
}

void WritePixel(SDL_Surface* s, int x, int y, std::uint32_t argb) {
    // The argb value is split as red in bits 16 to 23, green 8 to 15, blue 0 to 7 and alpha 24 to
    // 31, then packed by the surface's format.
    const Uint32 raw = SDL_MapRGBA(s->format, Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb), Uint8(argb >> 24));
    Uint8* p = static_cast<Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch +
               std::ptrdiff_t(x) * s->format->BytesPerPixel;
    std::memcpy(p, &raw, 4);  // only four-byte surfaces are written this way
}

}  // namespace boxbed::d3d8
