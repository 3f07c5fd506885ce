// SaveSurfaceToFile: an image surface written as a BMP file.
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <SDL.h>

#include <vector>

#include <boxbed/platform/AtomicFile.hpp>
#include <boxbed/platform/d3d8/D3D8Objects.hpp>
#include <boxbed/platform/d3d8/PixelFormats.hpp>

namespace boxbed {

using namespace d3d8;

void SaveSurfaceToFile(const Ref<D3DX8>& d3dx, const std::string& fileName, std::int32_t fileFormat,
                       const Ref<Direct3DSurface8>& surface, const PALETTEENTRY* /*palette*/, const RECT* sourceRect) {
    const char* op = "SaveSurfaceToFile";
    Begin(op);
    Need(d3dx, op, "D3DX8");
    auto& src = Need(surface, op, "surface");
    if (fileFormat != D3DXIFF_BMP) Fail(D3DERR_INVALIDCALL, op, "only BMP files are offered");
    RECT r{0, 0, src.pixels->w, src.pixels->h};
    if (sourceRect) r = *sourceRect;
    if (r.left < 0 || r.top < 0 || r.right > src.pixels->w || r.bottom > src.pixels->h || r.left >= r.right ||
        r.top >= r.bottom)
        Fail(D3DERR_INVALIDCALL, op, "rectangle outside the surface");

    // 24-bit, bottom-up, rows padded to four bytes: the plainest BMP.
    const std::uint32_t w = std::uint32_t(r.right - r.left), h = std::uint32_t(r.bottom - r.top);
    const std::uint32_t rowBytes = (w * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * h;
    std::vector<unsigned char> file(54 + std::size_t(imageBytes), 0);
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        file[at] = Uint8(v);
        file[at + 1] = Uint8(v >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, 54 + imageBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    put16(26, 1);
    put16(28, 24);
    put32(34, imageBytes);
    put32(38, 2835);  // 72 dots per inch
    put32(42, 2835);
    for (std::uint32_t y = 0; y < h; ++y) {
        unsigned char* row = file.data() + 54 + std::size_t(h - 1 - y) * rowBytes;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = ReadPixel(src.pixels, r.left + int(x), r.top + int(y));
            row[x * 3] = Uint8(p);
            row[x * 3 + 1] = Uint8(p >> 8);
            row[x * 3 + 2] = Uint8(p >> 16);
        }
    }

    // Whole or not at all: a short file is worse than none, and the old one
    // stays until the new one is complete.
    if (const std::string why = WriteFileAtomically(fileName, file.data(), file.size()); !why.empty())
        Fail(E_FAIL, op, "cannot save \"" + fileName + "\": " + why);
}

}  // namespace boxbed
