// The device: creating it over a window, its vertex shader, Clear, the
// display mode and image surfaces.
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <new>

#include <boxbed/platform/d3d8/D3D8Objects.hpp>
#include <boxbed/platform/d3d8/PixelFormats.hpp>
#include <boxbed/platform/toolkit/NativeScreen.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed {

using namespace d3d8;

namespace {

// The largest back buffer or surface, on either side.
constexpr int kMaxSide = 16384;
// Larger than the back-buffer count a caller may ask for; zero is also accepted and becomes one.
constexpr std::int32_t kMaxBackBuffers = 3;

// Reports one display's desktop mode; SDL's error text becomes the failure's reason.
void DesktopMode(int display, D3DDISPLAYMODE& mode, const char* operation) {
    SDL_DisplayMode m{};
    if (!NativeDesktopMode(display, m)) Fail(D3DERR_NOTAVAILABLE, operation, SDL_GetError());
    mode.Width = m.w;
    mode.Height = m.h;
    mode.RefreshRate = m.refresh_rate;
    mode.Format = FormatFromSdl(m.format);
}

}  // namespace

// Unbinding runs for every destroyed device, including one that a failed CreateDevice dropped
// before binding.
Direct3DDevice8::~Direct3DDevice8() { NativeBindDevice(hWnd, false); }

void GetAdapterDisplayMode(const Ref<Direct3D8>& d3d, std::uint32_t adapter, D3DDISPLAYMODE& mode) {
    const char* op = "GetAdapterDisplayMode";
    Begin(op);
    Need(d3d, op, "Direct3D8");
    // SDL_GetNumVideoDisplays is negative on error; clamped to 0, every adapter is then refused.
    if (adapter >= std::uint32_t(std::max(0, SDL_GetNumVideoDisplays())))
        Fail(D3DERR_INVALIDCALL, op, "no such adapter");
    DesktopMode(int(adapter), mode, op);
}

Ref<Direct3DDevice8> CreateDevice(const Ref<Direct3D8>& d3d, std::uint32_t adapter, std::int32_t deviceType,
                                  std::uint32_t focusWindow, std::int32_t behaviorFlags,
                                  D3DPRESENT_PARAMETERS& params) {
    const char* op = "CreateDevice";
    Begin(op);
    // The hook sees the record as passed in, before any checks or filled-in defaults, so calls
    // that fail are recorded too.
    if (g_hooks.onCreateDevice) g_hooks.onCreateDevice(adapter, deviceType, focusWindow, behaviorFlags, params);
    Need(d3d, op, "Direct3D8");
    if (adapter != 0) Fail(D3DERR_INVALIDCALL, op, "no such adapter");
    if (deviceType != D3DDEVTYPE_HAL) Fail(D3DERR_NOTAVAILABLE, op, "only the hardware device type is offered");
    // Swap effects 1 through D3DSWAPEFFECT_COPY_VSYNC (4) are accepted.
    if (params.SwapEffect < 1 || params.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        Fail(D3DERR_INVALIDCALL, op, "unknown swap effect");
    if (params.BackBufferCount < 0 || params.BackBufferCount > kMaxBackBuffers)
        Fail(D3DERR_INVALIDCALL, op, "back-buffer count out of range");

    // A zero device window falls back to the focus window.
    const std::uint32_t hWnd =
        params.hDeviceWindow != 0 ? static_cast<std::uint32_t>(params.hDeviceWindow) : focusWindow;
    SDL_Window* window = NativeWindow(hWnd);
    if (!window) Fail(D3DERR_INVALIDCALL, op, "no such window");

    // Made before the remaining checks: any later Fail drops it through the shared pointer.
    auto dev = std::make_shared<Direct3DDevice8>();
    dev->hWnd = hWnd;
    dev->windowed = params.Windowed != 0;
    if (dev->windowed) {
        D3DDISPLAYMODE desk{};
        DesktopMode(0, desk, op);
        // Both formats are D3DFMT_ codes, the desktop's taken from SDL's format by DesktopMode.
        if (params.BackBufferFormat != desk.Format)
            Fail(D3DERR_INVALIDCALL, op, "a windowed back buffer must have the desktop's format");
        // Zeroes mean: the client area, one back buffer, the focus window.
        int cw = 0, ch = 0;
        SDL_GetWindowSize(window, &cw, &ch);
        // Zero fields are written back into the caller's record, so the caller sees the size
        // actually used.
        if (params.BackBufferWidth == 0) params.BackBufferWidth = cw;
        if (params.BackBufferHeight == 0) params.BackBufferHeight = ch;
        if (params.BackBufferCount == 0) params.BackBufferCount = 1;
        if (params.hDeviceWindow == 0) params.hDeviceWindow = static_cast<std::int32_t>(hWnd);
    } else {
        // Full screen takes no size from the window, so a zero width or height fails the range
        // check below.
        if (params.BackBufferFormat != D3DFMT_R5G6B5 && params.BackBufferFormat != D3DFMT_X8R8G8B8 &&
            params.BackBufferFormat != D3DFMT_A8R8G8B8)
            Fail(D3DERR_INVALIDCALL, op, "unsupported full-screen format");
        if (params.BackBufferCount == 0) params.BackBufferCount = 1;
    }
    // Checked after the defaults: a windowed device over a window with a zero-sized client area
    // fails here. The cap keeps the size arithmetic in range: 16384 × 4 bytes × 16384 rows is 1
    // GiB per store.
    if (params.BackBufferWidth <= 0 || params.BackBufferHeight <= 0 || params.BackBufferWidth > kMaxSide ||
        params.BackBufferHeight > kMaxSide)
        Fail(D3DERR_INVALIDCALL, op, "back-buffer size out of range");

    dev->format = params.BackBufferFormat;
    dev->width = params.BackBufferWidth;
    dev->height = params.BackBufferHeight;
    const RasterFormat layout = RasterFormatOf(dev->format);
    // Rows are packed: the pitch is the width times 2 or 4 bytes, with no padding.
    const std::ptrdiff_t pitch = std::ptrdiff_t(dev->width) * RasterBytesPerPixel(layout);
    const std::size_t bytes = std::size_t(pitch) * std::size_t(dev->height);
    try {
        // Both stores start at zero bytes, so both buffers begin black.
        dev->backStore.assign(bytes, 0);
        dev->frontStore.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        Fail(D3DERR_OUTOFVIDEOMEMORY, op, "no memory for the back buffer");
    }
    // The targets point into the vectors' data, which is why the device cannot be copied and the
    // stores must not be resized afterwards.
    dev->back = RasterTarget{dev->backStore.data(), dev->width, dev->height, pitch, layout};
    dev->front = RasterTarget{dev->frontStore.data(), dev->width, dev->height, pitch, layout};

    // Full screen, the window is made to cover the screen only after the buffers exist.
    if (!dev->windowed && !NativeMakeFullScreen(hWnd))
        Fail(D3DERR_NOTAVAILABLE, op, std::string("cannot cover the screen: ") + SDL_GetError());
    // Present draws through the window's own picture: a window that has none
    // cannot be shown to, and is better refused now than at the first frame.
    if (!SDL_GetWindowSurface(NativeWindow(hWnd)))
        Fail(D3DERR_OUTOFVIDEOMEMORY, op, std::string("cannot draw into the window: ") + SDL_GetError());
    // The window is bound only once every check has passed.
    NativeBindDevice(hWnd, true);
    return dev;
}

void SetVertexShader(const Ref<Direct3DDevice8>& device, std::int32_t handle) {
    const char* op = "SetVertexShader";
    Begin(op);
    auto& dev = Need(device, op, "device");
    // Any other handle fails and leaves the previous shader in place.
    if (handle != kScreenVertexFVF) Fail(D3DERR_INVALIDCALL, op, "only the pre-transformed layout 0x1C4 is offered");
    dev.shader = handle;
}

void Clear(const Ref<Direct3DDevice8>& device, std::uint32_t rectCount, const void* rects, std::int32_t flags,
           std::uint32_t color, float /*z*/, std::uint32_t /*stencil*/) {
    const char* op = "Clear";
    Begin(op);
    auto& dev = Need(device, op, "device");
    // Both the count and the pointer must be empty.
    if (rectCount != 0 || rects != nullptr) Fail(D3DERR_INVALIDCALL, op, "only the whole target can be cleared");
    // There is no depth or stencil buffer to clear.
    if ((flags & ~D3DCLEAR_TARGET) != 0) Fail(D3DERR_INVALIDCALL, op, "no depth or stencil buffer");
    // Flags of 0 pass the check above and clear nothing, leaving a stale back buffer stale.
    if (flags & D3DCLEAR_TARGET) {
        RasterFill(dev.back, color);
        dev.backStale = false;  // nothing of the presented picture is left to copy
    }
}

void GetDisplayMode(const Ref<Direct3DDevice8>& device, D3DDISPLAYMODE& mode) {
    const char* op = "GetDisplayMode";
    Begin(op);
    auto& dev = Need(device, op, "device");
    // The refresh rate always comes from the desktop. Full screen, the size and format are the
    // back buffer's.
    DesktopMode(0, mode, op);
    if (!dev.windowed) {
        mode.Width = dev.width;
        mode.Height = dev.height;
        mode.Format = dev.format;
    }
}

Ref<Direct3DSurface8> CreateImageSurface(const Ref<Direct3DDevice8>& device, std::uint32_t width,
                                         std::uint32_t height, std::int32_t format) {
    const char* op = "CreateImageSurface";
    Begin(op);
    Need(device, op, "device");
    // Only one format is accepted, matching the ARGB8888 pixels SDL is asked for below.
    if (format != D3DFMT_A8R8G8B8) Fail(D3DERR_INVALIDCALL, op, "only A8R8G8B8 image surfaces are offered");
    if (width == 0 || height == 0 || width > std::uint32_t(kMaxSide) || height > std::uint32_t(kMaxSide))
        Fail(D3DERR_INVALIDCALL, op, "surface size out of range");
    auto surface = std::make_shared<Direct3DSurface8>();
    // The size checks above keep the cast to int in range.
    surface->pixels = SDL_CreateRGBSurfaceWithFormat(0, int(width), int(height), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface->pixels) Fail(D3DERR_OUTOFVIDEOMEMORY, op, SDL_GetError());
    return surface;
}

// These skip Begin, so no test hook can make them fail.
std::int32_t BackBufferWidth(const Ref<Direct3DDevice8>& device) { return Need(device, "BackBufferWidth", "device").width; }
std::int32_t BackBufferHeight(const Ref<Direct3DDevice8>& device) {
    return Need(device, "BackBufferHeight", "device").height;
}
std::int32_t BackBufferFormat(const Ref<Direct3DDevice8>& device) {
    return Need(device, "BackBufferFormat", "device").format;
}

}  // namespace boxbed
