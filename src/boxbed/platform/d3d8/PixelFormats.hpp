// PixelFormats: D3DFMT_ codes and SDL's pixel formats, and single pixels of
// SDL surfaces as 0xAARRGGBB. Only the stand-in's own sources include this.
#pragma once

#include <cstdint>

#include <SDL.h>

#include <boxbed/platform/d3d8/Rasterizer.hpp>

namespace boxbed::d3d8 {

// The D3DFMT_ code a desktop or window of this SDL format is reported in;
// layouts the rasteriser has no twin for are reported as X8R8G8B8 (the
// picture is converted for them when it is shown).
std::int32_t FormatFromSdl(Uint32 sdlFormat);
// SDL_PIXELFORMAT_UNKNOWN for a code the stand-in does not offer.
Uint32 SdlFromFormat(std::int32_t format);
// The rasteriser's layout for a D3DFMT_ code the device offers.
RasterFormat RasterFormatOf(std::int32_t format);
// The rasteriser's layout that is this SDL format; false when none is.
bool RasterFormatFromSdl(Uint32 sdlFormat, RasterFormat& out);

// One pixel as 0xAARRGGBB with full-range expansion (a 6-bit 63 reads 255).
std::uint32_t ReadPixel(const SDL_Surface* s, int x, int y);
// Writes one pixel of a four-byte surface.
void WritePixel(SDL_Surface* s, int x, int y, std::uint32_t argb);

}  // namespace boxbed::d3d8
