#include "render/DirectXGraphics.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "render/DirectX.hpp"

namespace boxbed {

namespace {
constexpr std::int32_t kWriteFailed = static_cast<std::int32_t>(0x80004005u);

// A name beside the target, so the final rename stays on one file system.
std::string TemporaryName(const std::string& fileName) {
    static unsigned counter = 0;
    return fileName + ".tmp" + std::to_string(++counter);
}
}  // namespace

void SaveScreenshot(const std::string& fileName) {
    D3DDISPLAYMODE mode{};
    Ref<Direct3DSurface8> surface;  // freed on every path when it leaves scope
    RECT rect{};
    PALETTEENTRY palette{};

    GetDisplayMode(Device, mode);
    surface = CreateImageSurface(Device, std::uint32_t(mode.Width), std::uint32_t(mode.Height), D3DFMT_A8R8G8B8);
    GetFrontBuffer(Device, surface);
    rect.left = 0;
    rect.top = 0;
    rect.right = mode.Width;
    rect.bottom = mode.Height;

    const std::string temporary = TemporaryName(fileName);
    try {
        SaveSurfaceToFile(D3DX, temporary, D3DXIFF_BMP, surface, &palette, &rect);
    } catch (...) {
        std::remove(temporary.c_str());
        Release(surface);
        throw;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, fileName, ec);  // replaces an existing file
    if (ec) {
        std::remove(temporary.c_str());
        Release(surface);
        throw PlatformError(kWriteFailed, "cannot save the screenshot as \"" + fileName + "\": " + ec.message());
    }
    Release(surface);
}

}  // namespace boxbed
