/*
 * Provides a small software Direct3D 8-style API on top of SDL: a root, a Direct3D object,
 * devices, image surfaces and a D3DX object, all handed out as shared references and each counted
 * per kind while alive. Every public operation first calls Begin so a test hook can force a
 * failure, then checks its references with Need, and refuses bad input by throwing PlatformError
 * through Fail. A device owns two equal SDL surfaces with software renderers: Clear and
 * DrawPrimitiveUP draw into the back one, Present swaps the pair and uploads the front into a
 * streaming texture on the window's renderer. GetFrontBuffer, SaveSurfaceToFile and the pixel
 * accessors read pixels through ReadPixel, and SetD3D8Hooks lets a test watch creation, draws and
 * releases.
 */
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed {

namespace {

// Hooks shared by every operation; value-initialised, so nothing is observed or failed until
// SetD3D8Hooks installs some.
D3D8Hooks g_hooks{};

// The order here must match kKindNames, because DropRef and D3D8LiveObjects turn a Kind into a
// name by indexing that array; kKindCount is the array size.
enum Kind { kRoot, kD3D, kDevice, kSurface, kD3DX, kKindCount };
// The names given to onRelease and matched by D3D8LiveObjects.
const char* const kKindNames[kKindCount] = {"DirectX8", "Direct3D8", "Direct3DDevice8",
                                            "Direct3DSurface8", "D3DX8"};
// One live count per Kind, changed only by Alive's constructor and destructor.
int g_live[kKindCount] = {};

// Counts the live objects of one kind.
template <Kind K>
struct Alive {
    // Alive is a member of each object, so the count rises when the object is made and falls when
    // its last reference goes away.
    Alive() { ++g_live[K]; }
    // Copying is deleted so the object holding an Alive cannot be copied; that keeps every
    // increment paired with exactly one decrement.
    Alive(const Alive&) = delete;
    Alive& operator=(const Alive&) = delete;
    ~Alive() { --g_live[K]; }
};

// The code is cast to unsigned so a negative code prints as its bits, e.g. E_FAIL gives
// "0x80004005"; ten characters plus the terminator fit the 16-byte buffer.
std::string Hex(std::int32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
    return buf;
}

// The message names the operation and the code, e.g. "Present failed (0x80004005): ...", and the
// code stays readable as PlatformError::code.
[[noreturn]] void Fail(std::int32_t code, const char* operation, const std::string& why) {
    throw PlatformError(code, std::string(operation) + " failed (" + Hex(code) + "): " + why);
}

// Every operation starts here: a test may make it fail.
void Begin(const char* operation) {
    // The hook gets the operation's name; a non-zero return is thrown as that code before the
    // operation touches any state.
    if (g_hooks.onCall) {
        if (std::int32_t code = g_hooks.onCall(operation); code != 0)
            Fail(code, operation, "failure requested by the test hook");
    }
}

template <class T>
T& Need(const Ref<T>& ref, const char* operation, const char* what) {
    // A null reference is refused with D3DERR_INVALIDCALL and a message such as "no device
    // object"; the object is returned so callers work on a plain reference.
    if (!ref) Fail(D3DERR_INVALIDCALL, operation, std::string("no ") + what + " object");
    return *ref;
}

// Any SDL format not listed is reported as X8R8G8B8, so a desktop mode always has one of these
// four codes.
std::int32_t FormatFromSdl(Uint32 f) {
    switch (f) {
        case SDL_PIXELFORMAT_RGB565: return D3DFMT_R5G6B5;
        case SDL_PIXELFORMAT_ARGB8888: return D3DFMT_A8R8G8B8;
        case SDL_PIXELFORMAT_RGB24: return D3DFMT_R8G8B8;
        default: return D3DFMT_X8R8G8B8;  // RGB888 and anything wider
    }
}

// Every format CreateDevice admits maps to a known SDL format here; anything else gives
// SDL_PIXELFORMAT_UNKNOWN.
Uint32 SdlFromFormat(std::int32_t f) {
    switch (f) {
        case D3DFMT_R5G6B5: return SDL_PIXELFORMAT_RGB565;
        case D3DFMT_A8R8G8B8: return SDL_PIXELFORMAT_ARGB8888;
        case D3DFMT_X8R8G8B8: return SDL_PIXELFORMAT_RGB888;
        case D3DFMT_R8G8B8: return SDL_PIXELFORMAT_RGB24;
        default: return SDL_PIXELFORMAT_UNKNOWN;
    }
}

// An SDL failure becomes D3DERR_NOTAVAILABLE carrying SDL's own message.
void DesktopMode(int display, D3DDISPLAYMODE& mode, const char* operation) {
    SDL_DisplayMode m{};
    if (SDL_GetDesktopDisplayMode(display, &m) != 0) Fail(D3DERR_NOTAVAILABLE, operation, SDL_GetError());
    mode.Width = m.w;
    mode.Height = m.h;
    mode.RefreshRate = m.refresh_rate;
    mode.Format = FormatFromSdl(m.format);
}

// One pixel as 0xAARRGGBB with full-range expansion (a 6-bit 63 reads 255).
std::uint32_t ReadPixel(const SDL_Surface* s, int x, int y) {
    // Rows are found through the pitch, which may be wider than width times bytes per pixel.
    const Uint8* row = static_cast<const Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch;
    const int bpp = s->format->BytesPerPixel;
    Uint32 raw = 0;
    const Uint8* p = row + std::ptrdiff_t(x) * bpp;
    // Two-byte pixels are read as one 16-bit value, three-byte ones are put together byte by byte,
    // and all others are read as four bytes.
    switch (bpp) {
        case 2: { Uint16 v; std::memcpy(&v, p, 2); raw = v; break; }
        case 3: raw = Uint32(p[0]) | (Uint32(p[1]) << 8) | (Uint32(p[2]) << 16); break;
        default: std::memcpy(&raw, p, 4); break;
    }
    Uint8 r, g, b, a;
    // SDL_GetRGBA widens narrow channels to the full range and gives alpha 255 for formats without
    // alpha, e.g. RGB565 0xFFFF reads as 0xFFFFFFFF.
    SDL_GetRGBA(raw, s->format, &r, &g, &b, &a);
    return (Uint32(a) << 24) | (Uint32(r) << 16) | (Uint32(g) << 8) | b;
}

void WritePixel(SDL_Surface* s, int x, int y, std::uint32_t argb) {
    // The 0xAARRGGBB value is split into the red, green, blue and alpha order that SDL_MapRGBA
    // takes.
    const Uint32 raw = SDL_MapRGBA(s->format, Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb), Uint8(argb >> 24));
    Uint8* p = static_cast<Uint8*>(s->pixels) + std::ptrdiff_t(y) * s->pitch +
               std::ptrdiff_t(x) * s->format->BytesPerPixel;
    std::memcpy(p, &raw, 4);  // only four-byte surfaces are written this way
}

}  // namespace

// ---- the objects ----

struct DirectX8 {
    // The root carries nothing but its live count.
    Alive<kRoot> alive;
};

// Holds no state; only its existence and count matter to the operations that take it.
struct Direct3D8 {
    Alive<kD3D> alive;
};

// Needed only as an argument that Need can check.
struct D3DX8 {
    Alive<kD3DX> alive;
};

struct Direct3DSurface8 {
    Alive<kSurface> alive;
    SDL_Surface* pixels = nullptr;  // always ARGB8888
    // The surface owns its pixels and frees them when the last reference goes.
    ~Direct3DSurface8() { SDL_FreeSurface(pixels); }
};

struct Direct3DDevice8 {
    Alive<kDevice> alive;
    // The window handle through which the Native* functions find the SDL window and its renderer.
    std::uint32_t hWnd = 0;
    bool windowed = true;
    // The D3D format of both buffers, also used for the texture.
    std::int32_t format = D3DFMT_UNKNOWN;
    int width = 0, height = 0;
    // Zero until SetVertexShader stores the one layout it accepts; DrawPrimitiveUP refuses to draw
    // with any other value.
    std::int32_t shader = 0;
    // Present swaps the two buffers instead of copying one into the other.
    // The swap effect is a copy, so the back buffer must still show the
    // presented picture afterwards: it is marked stale, and the front is
    // copied back into it only when something draws into it or reads it
    // before a whole-target Clear (which the frame loop always does first).
    SDL_Surface* back = nullptr;   // drawn into
    SDL_Surface* front = nullptr;  // what was last presented
    SDL_Renderer* raster = nullptr;       // software renderer over `back`
    SDL_Renderer* frontRaster = nullptr;  // over `front`; the two swap with their surfaces
    bool backStale = false;               // `back` stands for a copy of `front`
    SDL_Texture* texture = nullptr;  // on the window's renderer
    // Together with textureGeneration, identifies the renderer the texture was made on, so a
    // renderer re-made at the same address is still told apart.
    SDL_Renderer* textureOwner = nullptr;
    std::uint32_t textureGeneration = 0;

    // Destruction order: the texture only if its renderer still lives, then the two renderers,
    // then the surfaces they draw into.
    ~Direct3DDevice8() {
        // The texture died with its renderer if the window was re-made or closed.
        std::uint32_t gen = 0;
        // If the window's renderer changed or its generation moved on, the texture was freed with
        // the old renderer and must not be destroyed again.
        if (texture && NativeRenderer(hWnd, &gen) == textureOwner && gen == textureGeneration)
            SDL_DestroyTexture(texture);
        if (raster) SDL_DestroyRenderer(raster);
        if (frontRaster) SDL_DestroyRenderer(frontRaster);
        SDL_FreeSurface(back);
        SDL_FreeSurface(front);
        // Undoes the binding CreateDevice makes on its last step.
        NativeBindDevice(hWnd, false);
    }
};

// ---- references ----

namespace {
template <class T>
void DropRef(Ref<T>& ref, Kind kind) {
    // A null reference is ignored and the hook is not called.
    if (!ref) return;
    if (g_hooks.onRelease) g_hooks.onRelease(kKindNames[kind]);
    // Only this reference is dropped; the object, and its live count, go once every other
    // reference is gone too.
    ref.reset();
}
}  // namespace

// Each overload supplies the Kind whose name onRelease reports.
void Release(Ref<DirectX8>& ref) { DropRef(ref, kRoot); }
void Release(Ref<Direct3D8>& ref) { DropRef(ref, kD3D); }
void Release(Ref<Direct3DDevice8>& ref) { DropRef(ref, kDevice); }
void Release(Ref<Direct3DSurface8>& ref) { DropRef(ref, kSurface); }
void Release(Ref<D3DX8>& ref) { DropRef(ref, kD3DX); }

Ref<DirectX8> NewDirectX8() {
    Begin("NewDirectX8");
    // The toolkit's video side is set up here, when the root object is made.
    NativeEnsureVideo();
    return std::make_shared<DirectX8>();
}

Ref<D3DX8> NewD3DX8() {
    Begin("NewD3DX8");
    return std::make_shared<D3DX8>();
}

// The root is only checked for presence; the new object keeps no link to it.
Ref<Direct3D8> Direct3DCreate(const Ref<DirectX8>& root) {
    Begin("Direct3DCreate");
    Need(root, "Direct3DCreate", "DirectX8");
    return std::make_shared<Direct3D8>();
}

void GetAdapterDisplayMode(const Ref<Direct3D8>& d3d, std::uint32_t adapter, D3DDISPLAYMODE& mode) {
    const char* op = "GetAdapterDisplayMode";
    Begin(op);
    Need(d3d, op, "Direct3D8");
    // A negative display count from SDL is held to zero, so every adapter is refused; with two
    // displays, adapters 0 and 1 are accepted.
    if (adapter >= std::uint32_t(std::max(0, SDL_GetNumVideoDisplays())))
        Fail(D3DERR_INVALIDCALL, op, "no such adapter");
    DesktopMode(int(adapter), mode, op);
}

Ref<Direct3DDevice8> CreateDevice(const Ref<Direct3D8>& d3d, std::uint32_t adapter, std::int32_t deviceType,
                                  std::uint32_t focusWindow, std::int32_t behaviorFlags,
                                  D3DPRESENT_PARAMETERS& params) {
    const char* op = "CreateDevice";
    Begin(op);
    // The hook sees the request as the caller gave it, before any check and before the defaults
    // below are filled in.
    if (g_hooks.onCreateDevice) g_hooks.onCreateDevice(adapter, deviceType, focusWindow, behaviorFlags, params);
    Need(d3d, op, "Direct3D8");
    // Only adapter 0 makes a device, even where GetAdapterDisplayMode accepts others.
    if (adapter != 0) Fail(D3DERR_INVALIDCALL, op, "no such adapter");
    if (deviceType != D3DDEVTYPE_HAL) Fail(D3DERR_NOTAVAILABLE, op, "only the hardware device type is offered");
    // Swap effects 1 to D3DSWAPEFFECT_COPY_VSYNC are accepted; whichever is chosen, Present
    // behaves the same.
    if (params.SwapEffect < 1 || params.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        Fail(D3DERR_INVALIDCALL, op, "unknown swap effect");
    if (params.BackBufferCount < 0 || params.BackBufferCount > 3)
        Fail(D3DERR_INVALIDCALL, op, "back-buffer count out of range");

    // The device window wins over the focus window when both are given.
    const std::uint32_t hWnd =
        params.hDeviceWindow != 0 ? static_cast<std::uint32_t>(params.hDeviceWindow) : focusWindow;
    SDL_Window* window = NativeWindow(hWnd);
    if (!window) Fail(D3DERR_INVALIDCALL, op, "no such window");

    auto dev = std::make_shared<Direct3DDevice8>();
    dev->hWnd = hWnd;
    dev->windowed = params.Windowed != 0;
    if (dev->windowed) {
        D3DDISPLAYMODE desk{};
        DesktopMode(0, desk, op);
        // The format must equal the desktop's as FormatFromSdl reports it, e.g. an ARGB8888
        // desktop demands D3DFMT_A8R8G8B8.
        if (params.BackBufferFormat != desk.Format)
            Fail(D3DERR_INVALIDCALL, op, "a windowed back buffer must have the desktop's format");
        // Zeroes mean: the client area, one back buffer, the focus window.
        int cw = 0, ch = 0;
        SDL_GetWindowSize(window, &cw, &ch);
        // The defaults are written back into params, so the caller sees the size actually used.
        if (params.BackBufferWidth == 0) params.BackBufferWidth = cw;
        if (params.BackBufferHeight == 0) params.BackBufferHeight = ch;
        if (params.BackBufferCount == 0) params.BackBufferCount = 1;
        if (params.hDeviceWindow == 0) params.hDeviceWindow = static_cast<std::int32_t>(hWnd);
    } else {
        if (params.BackBufferFormat != D3DFMT_R5G6B5 && params.BackBufferFormat != D3DFMT_X8R8G8B8 &&
            params.BackBufferFormat != D3DFMT_A8R8G8B8)
            Fail(D3DERR_INVALIDCALL, op, "unsupported full-screen format");
        if (params.BackBufferCount == 0) params.BackBufferCount = 1;
    }
    // Checked after the defaults, so a window with an empty client area still fails here; the
    // bound matches the one Drawable uses.
    if (params.BackBufferWidth <= 0 || params.BackBufferHeight <= 0 || params.BackBufferWidth > 16384 ||
        params.BackBufferHeight > 16384)
        Fail(D3DERR_INVALIDCALL, op, "back-buffer size out of range");

    dev->format = params.BackBufferFormat;
    dev->width = params.BackBufferWidth;
    dev->height = params.BackBufferHeight;
    // Both buffers share one format and size, which lets Present swap them and RefreshBackBuffer
    // blit one into the other.
    const Uint32 sdlFormat = SdlFromFormat(dev->format);
    dev->back = SDL_CreateRGBSurfaceWithFormat(0, dev->width, dev->height, 0, sdlFormat);
    dev->front = SDL_CreateRGBSurfaceWithFormat(0, dev->width, dev->height, 0, sdlFormat);
    // If anything fails from here on, the device's destructor frees whatever was already made.
    if (!dev->back || !dev->front) Fail(D3DERR_OUTOFVIDEOMEMORY, op, SDL_GetError());
    // Either may be copied into the other: pixels as they are, alpha included.
    SDL_SetSurfaceBlendMode(dev->back, SDL_BLENDMODE_NONE);
    SDL_SetSurfaceBlendMode(dev->front, SDL_BLENDMODE_NONE);
    // Both buffers start as all-zero pixels.
    SDL_FillRect(dev->back, nullptr, 0);
    SDL_FillRect(dev->front, nullptr, 0);
    // Software renderers draw straight into the surfaces' memory, so Present can upload
    // front->pixels directly.
    dev->raster = SDL_CreateSoftwareRenderer(dev->back);
    dev->frontRaster = SDL_CreateSoftwareRenderer(dev->front);
    if (!dev->raster || !dev->frontRaster) Fail(D3DERR_OUTOFVIDEOMEMORY, op, SDL_GetError());
    // No blending: the vertex colour is written as it is.
    SDL_SetRenderDrawBlendMode(dev->raster, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawBlendMode(dev->frontRaster, SDL_BLENDMODE_NONE);

    // Full screen is taken last, after every check that could refuse the request.
    if (!dev->windowed && !NativeMakeFullScreen(hWnd))
        Fail(D3DERR_NOTAVAILABLE, op, std::string("cannot cover the screen: ") + SDL_GetError());
    // Marks the window as driven by a device; the destructor clears the mark.
    NativeBindDevice(hWnd, true);
    return dev;
}

void SetVertexShader(const Ref<Direct3DDevice8>& device, std::int32_t handle) {
    const char* op = "SetVertexShader";
    Begin(op);
    auto& dev = Need(device, op, "device");
    // The handle is stored only after it passes this check.
    if (handle != kScreenVertexFVF) Fail(D3DERR_INVALIDCALL, op, "only the pre-transformed layout 0x1C4 is offered");
    dev.shader = handle;
}

void Clear(const Ref<Direct3DDevice8>& device, std::uint32_t rectCount, const void* rects, std::int32_t flags,
           std::uint32_t color, float /*z*/, std::uint32_t /*stencil*/) {
    const char* op = "Clear";
    Begin(op);
    auto& dev = Need(device, op, "device");
    // A rectangle list, or a count without one, is refused.
    if (rectCount != 0 || rects != nullptr) Fail(D3DERR_INVALIDCALL, op, "only the whole target can be cleared");
    // There is no depth or stencil buffer to clear.
    if ((flags & ~D3DCLEAR_TARGET) != 0) Fail(D3DERR_INVALIDCALL, op, "no depth or stencil buffer");
    // Flags of zero are accepted and change nothing.
    if (flags & D3DCLEAR_TARGET) {
        // Queued renderer work is flushed first; otherwise it could be drawn on top of the cleared
        // surface later.
        SDL_RenderFlush(dev.raster);
        // The colour is 0xAARRGGBB, as D3DColorRGBA builds it.
        const Uint32 px = SDL_MapRGBA(dev.back->format, Uint8(color >> 16), Uint8(color >> 8), Uint8(color),
                                      Uint8(color >> 24));
        SDL_FillRect(dev.back, nullptr, px);
        dev.backStale = false;  // nothing of the presented picture is left to copy
    }
}

namespace {

// Makes a stale back buffer the copy of the presented picture it stands for.
void RefreshBackBuffer(Direct3DDevice8& dev) {
    // A buffer that is not stale already holds its own drawing, which must not be overwritten.
    if (!dev.backStale) return;
    // Both surfaces have blending off, so this copies the pixels exactly, alpha included.
    SDL_BlitSurface(dev.front, nullptr, dev.back, nullptr);
    dev.backStale = false;
}

// Only x, y and color are used in drawing; z, rhw, specular and the texture coordinates are read
// but ignored.
struct RawVertex {
    float x, y, z, rhw;
    std::uint32_t color, specular;
    float tu, tv;
};
static_assert(sizeof(RawVertex) == kScreenVertexStride);

// Copied out byte-wise so the caller's buffer needs no particular alignment.
RawVertex VertexAt(const void* data, std::size_t i) {
    RawVertex v;
    std::memcpy(&v, static_cast<const unsigned char*>(data) + i * kScreenVertexStride, sizeof v);
    return v;
}

// Far outside the target the rasteriser's fixed-point arithmetic would
// overflow; such primitives are dropped rather than drawn wrongly.
bool Drawable(const RawVertex& v) {
    // NaN, infinity and coordinates beyond 16384 either way are refused; x = 20000 drops the whole
    // line or triangle.
    return std::isfinite(v.x) && std::isfinite(v.y) && std::fabs(v.x) <= 16384.0f && std::fabs(v.y) <= 16384.0f;
}

SDL_Vertex ToSdl(const RawVertex& v) {
    SDL_Vertex s{};
    s.position = SDL_FPoint{v.x, v.y};
    // The D3D 0xAARRGGBB colour is split into SDL's red, green, blue, alpha fields.
    s.color = SDL_Color{Uint8(v.color >> 16), Uint8(v.color >> 8), Uint8(v.color), Uint8(v.color >> 24)};
    return s;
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
    // A line list reads two vertices per primitive and a fan reads the count plus two, e.g. four
    // triangles read six vertices; the caller's buffer must hold that many.
    std::size_t vertexCount = 0;
    if (primitiveType == D3DPT_LINELIST)
        vertexCount = std::size_t(primitiveCount) * 2;
    else if (primitiveType == D3DPT_TRIANGLEFAN)
        vertexCount = primitiveCount == 0 ? 0 : std::size_t(primitiveCount) + 2;
    else
        Fail(D3DERR_INVALIDCALL, op, "only line lists and triangle fans are offered");
    // The hook sees the byte length of the vertices even when nothing will be drawn.
    if (g_hooks.onDraw) g_hooks.onDraw(primitiveType, primitiveCount, vertexData, vertexCount * kScreenVertexStride);
    // Zero primitives return before the back buffer is refreshed, so its stale state is left as it
    // was.
    if (primitiveCount == 0) return;
    RefreshBackBuffer(dev);  // drawn over the presented picture

    if (primitiveType == D3DPT_LINELIST) {
        for (std::size_t i = 0; i + 1 < vertexCount; i += 2) {
            const RawVertex a = VertexAt(vertexData, i), b = VertexAt(vertexData, i + 1);
            // One undrawable end drops the line; its colour comes from the first vertex alone.
            if (!Drawable(a) || !Drawable(b)) continue;
            SDL_SetRenderDrawColor(dev.raster, Uint8(a.color >> 16), Uint8(a.color >> 8), Uint8(a.color),
                                   Uint8(a.color >> 24));
            SDL_RenderDrawLineF(dev.raster, a.x, a.y, b.x, b.y);
        }
    } else {
        // Fan (0, k, k+1), drawn in batches from a fixed buffer: no allocation.
        constexpr std::size_t kBatch = 32;
        SDL_Vertex tri[kBatch * 3];
        std::size_t n = 0;
        const RawVertex v0 = VertexAt(vertexData, 0);
        // Five vertices give k = 1, 2, 3: triangles (0,1,2), (0,2,3) and (0,3,4).
        for (std::size_t k = 1; k + 1 < vertexCount; ++k) {
            const RawVertex v1 = VertexAt(vertexData, k), v2 = VertexAt(vertexData, k + 1);
            // An undrawable centre vertex drops every triangle of the fan.
            if (!Drawable(v0) || !Drawable(v1) || !Drawable(v2)) continue;
            tri[n * 3] = ToSdl(v0);
            tri[n * 3 + 1] = ToSdl(v1);
            tri[n * 3 + 2] = ToSdl(v2);
            // Once 32 triangles (96 vertices) fill the buffer they are drawn and the buffer
            // reused.
            if (++n == kBatch) {
                SDL_RenderGeometry(dev.raster, nullptr, tri, int(n * 3), nullptr, 0);
                n = 0;
            }
        }
        if (n) SDL_RenderGeometry(dev.raster, nullptr, tri, int(n * 3), nullptr, 0);
    }
    // Flushed so the surface memory holds the new pixels before anything reads it directly.
    SDL_RenderFlush(dev.raster);
}

void Present(const Ref<Direct3DDevice8>& device, const RECT* source, const RECT* dest, std::uint32_t overrideWindow,
             const void* dirtyRegion) {
    const char* op = "Present";
    Begin(op);
    auto& dev = Need(device, op, "device");
    // Any non-null rectangle, region or window override is refused.
    if (source || dest || overrideWindow || dirtyRegion)
        Fail(D3DERR_INVALIDCALL, op, "only the whole back buffer to the device window is offered");
    std::uint32_t gen = 0;
    // The generation lets a renderer re-made at the same address be recognised below.
    SDL_Renderer* out = NativeRenderer(dev.hWnd, &gen);
    if (!out) Fail(D3DERR_INVALIDCALL, op, "the device window is closed");

    // Queued drawing must reach the back surface before it becomes the front.
    SDL_RenderFlush(dev.raster);
    // The back buffer becomes the front. A stale one already holds the
    // front's picture, which is then simply shown again.
    if (!dev.backStale) {
        // Each renderer swaps with its own surface, so `raster` keeps drawing into whatever `back`
        // is.
        std::swap(dev.back, dev.front);
        std::swap(dev.raster, dev.frontRaster);
        // The new back buffer stands for the picture just presented until a Clear or a draw
        // decides whether it must be copied.
        dev.backStale = true;
    }

    // A texture is made when there is none, or when its renderer is different or was re-made.
    if (!dev.texture || dev.textureOwner != out || dev.textureGeneration != gen) {
        // A re-made renderer has already freed the old texture.
        dev.texture = SDL_CreateTexture(out, SdlFromFormat(dev.format), SDL_TEXTUREACCESS_STREAMING, dev.width,
                                        dev.height);
        if (!dev.texture) Fail(D3DERR_OUTOFVIDEOMEMORY, op, SDL_GetError());
        dev.textureOwner = out;
        dev.textureGeneration = gen;
    }
    // The texture has the surfaces' format and size, so the front's pixels go in unchanged.
    if (SDL_UpdateTexture(dev.texture, nullptr, dev.front->pixels, dev.front->pitch) != 0)
        Fail(E_FAIL, op, SDL_GetError());

    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(out, &ow, &oh);
    SDL_Rect dst{0, 0, ow, oh};
    // Windowed, the picture is stretched over the whole output; full screen, 640x480 on 1920x1080
    // gives s = min(3, 2.25) = 2.25, a 1440x1080 picture at x = 240, y = 0.
    if (!dev.windowed && ow > 0 && oh > 0) {
        // The picture scaled to the screen with its aspect kept, bars around.
        const double s = std::min(double(ow) / dev.width, double(oh) / dev.height);
        dst.w = int(std::lround(dev.width * s));
        dst.h = int(std::lround(dev.height * s));
        dst.x = (ow - dst.w) / 2;
        dst.y = (oh - dst.h) / 2;
    }
    // The bars around a scaled picture are opaque black.
    SDL_SetRenderDrawColor(out, 0, 0, 0, 255);
    SDL_RenderClear(out);
    SDL_RenderCopy(out, dev.texture, nullptr, &dst);
    SDL_RenderPresent(out);  // waits for the vertical blank where the renderer has one
}

void GetDisplayMode(const Ref<Direct3DDevice8>& device, D3DDISPLAYMODE& mode) {
    const char* op = "GetDisplayMode";
    Begin(op);
    auto& dev = Need(device, op, "device");
    // Display 0's desktop mode; full screen, the size and format become the back buffer's.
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
    // Only this format matches what Direct3DSurface8 keeps in its pixels.
    if (format != D3DFMT_A8R8G8B8) Fail(D3DERR_INVALIDCALL, op, "only A8R8G8B8 image surfaces are offered");
    if (width == 0 || height == 0 || width > 16384 || height > 16384)
        Fail(D3DERR_INVALIDCALL, op, "surface size out of range");
    auto surface = std::make_shared<Direct3DSurface8>();
    // Thirty-two bits per pixel, so WritePixel's four-byte copy fits each pixel.
    surface->pixels = SDL_CreateRGBSurfaceWithFormat(0, int(width), int(height), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface->pixels) Fail(D3DERR_OUTOFVIDEOMEMORY, op, SDL_GetError());
    return surface;
}

void GetFrontBuffer(const Ref<Direct3DDevice8>& device, const Ref<Direct3DSurface8>& surface) {
    const char* op = "GetFrontBuffer";
    Begin(op);
    auto& dev = Need(device, op, "device");
    auto& dst = Need(surface, op, "surface");
    D3DDISPLAYMODE mode{};
    // Called through the public function, so Begin runs a second time and a test hook also sees
    // "GetDisplayMode".
    GetDisplayMode(device, mode);
    // Windowed, the required size is the desktop's; full screen, it is the back buffer's.
    if (dst.pixels->w != mode.Width || dst.pixels->h != mode.Height)
        Fail(D3DERR_INVALIDCALL, op, "the surface must have the display mode's size");

    // Full screen the picture is the whole display; windowed it sits at the
    // window's place on an otherwise black desktop (other windows' pixels
    // are not ours to read).
    int ox = 0, oy = 0;
    if (dev.windowed) {
        // If the window is gone the picture is placed at 0,0.
        if (SDL_Window* w = NativeWindow(dev.hWnd)) SDL_GetWindowPosition(w, &ox, &oy);
    }
    // Opaque black wherever the device's picture does not reach.
    SDL_FillRect(dst.pixels, nullptr, 0xFF000000u);
    for (int y = 0; y < dev.height; ++y) {
        const int ty = y + oy;
        // Pixels are clipped one by one; a window at x = -100 leaves its first 100 columns out.
        if (ty < 0 || ty >= dst.pixels->h) continue;
        for (int x = 0; x < dev.width; ++x) {
            const int tx = x + ox;
            if (tx < 0 || tx >= dst.pixels->w) continue;
            // Reads `front`, the last presented picture, whatever the back buffer holds; alpha is
            // forced opaque.
            WritePixel(dst.pixels, tx, ty, ReadPixel(dev.front, x, y) | 0xFF000000u);
        }
    }
}

void SaveSurfaceToFile(const Ref<D3DX8>& d3dx, const std::string& fileName, std::int32_t fileFormat,
                       const Ref<Direct3DSurface8>& surface, const PALETTEENTRY* /*palette*/, const RECT* sourceRect) {
    const char* op = "SaveSurfaceToFile";
    Begin(op);
    Need(d3dx, op, "D3DX8");
    auto& src = Need(surface, op, "surface");
    if (fileFormat != D3DXIFF_BMP) Fail(D3DERR_INVALIDCALL, op, "only BMP files are offered");
    // Without a rectangle the whole surface is saved.
    RECT r{0, 0, src.pixels->w, src.pixels->h};
    if (sourceRect) r = *sourceRect;
    // Right and bottom are exclusive: {0, 0, 10, 5} saves a 10x5 image, and an empty or inverted
    // rectangle is refused.
    if (r.left < 0 || r.top < 0 || r.right > src.pixels->w || r.bottom > src.pixels->h || r.left >= r.right ||
        r.top >= r.bottom)
        Fail(D3DERR_INVALIDCALL, op, "rectangle outside the surface");

    // 24-bit, bottom-up, rows padded to four bytes: the plainest BMP.
    const std::uint32_t w = std::uint32_t(r.right - r.left), h = std::uint32_t(r.bottom - r.top);
    // Rows are rounded up to four bytes: w = 10 needs 30 bytes, padded to 32.
    const std::uint32_t rowBytes = (w * 3 + 3) & ~3u;
    const std::uint32_t imageBytes = rowBytes * h;
    // The 54 bytes are a 14-byte file header followed by a 40-byte information header;
    // zero-filling also clears the padding.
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
    // Little-endian fields: total size at 2, pixel offset at 10, header size at 14, width and
    // positive (bottom-up) height at 18 and 22, one plane and 24 bits at 26 and 28.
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
        // Bottom-up: source row y lands in file row h - 1 - y.
        unsigned char* row = file.data() + 54 + std::size_t(h - 1 - y) * rowBytes;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = ReadPixel(src.pixels, r.left + int(x), r.top + int(y));
            // BMP stores blue, green, red; the alpha byte is dropped.
            row[x * 3] = Uint8(p);
            row[x * 3 + 1] = Uint8(p >> 8);
            row[x * 3 + 2] = Uint8(p >> 16);
        }
    }

    // "wb" creates the file or truncates an existing one before anything is written.
    std::FILE* f = std::fopen(fileName.c_str(), "wb");
    if (!f) Fail(E_FAIL, op, "cannot open \"" + fileName + "\": " + std::strerror(errno));
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // Buffered bytes may only reach the file at close, so a failing fclose counts as a failed
    // write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::remove(fileName.c_str());  // a short file is worse than none
        Fail(E_FAIL, op, "cannot write \"" + fileName + "\"");
    }
}

// ---- D3DX maths ----

void D3DXMatrixIdentity(D3DMATRIX& out) {
    // Every element is zeroed first, then the diagonal set to one.
    out = D3DMATRIX{};
    out.m11 = out.m22 = out.m33 = out.m44 = 1.0f;
}

void D3DXMatrixRotationZ(D3DMATRIX& out, float angle) {
    // Computed in double and narrowed: angle π/2 gives m12 = 1, m21 = -1, with m11 and m22 near
    // zero.
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    out = D3DMATRIX{};
    out.m11 = float(c);
    out.m12 = float(s);
    out.m21 = float(-s);
    out.m22 = float(c);
    out.m33 = out.m44 = 1.0f;
}

std::int32_t D3DColorRGBA(std::int16_t r, std::int16_t g, std::int16_t b, std::int16_t a) {
    // Out-of-range components are held to 0..255 rather than bleeding into
    // their neighbours.
    auto c = [](std::int16_t v) { return std::uint32_t(std::clamp<int>(v, 0, 255)); };
    // r = 300, g = -5, b = 128, a = 255 gives 0xFFFF0080, a negative int32.
    return static_cast<std::int32_t>((c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b));
}

// ---- seams ----

D3D8Hooks SetD3D8Hooks(const D3D8Hooks& hooks) {
    // The previous hooks are returned so a test can put them back.
    D3D8Hooks old = g_hooks;
    g_hooks = hooks;
    return old;
}

// An unknown name gives 0, the same as a known kind with nothing alive.
int D3D8LiveObjects(const char* kind) {
    for (int k = 0; k < kKindCount; ++k)
        if (std::strcmp(kind, kKindNames[k]) == 0) return g_live[k];
    return 0;
}

// These accessors check the device with Need but skip Begin, so a test hook cannot make them fail.
std::int32_t BackBufferWidth(const Ref<Direct3DDevice8>& device) { return Need(device, "BackBufferWidth", "device").width; }
std::int32_t BackBufferHeight(const Ref<Direct3DDevice8>& device) {
    return Need(device, "BackBufferHeight", "device").height;
}
std::int32_t BackBufferFormat(const Ref<Direct3DDevice8>& device) {
    return Need(device, "BackBufferFormat", "device").format;
}

std::uint32_t BackBufferPixel(const Ref<Direct3DDevice8>& device, int x, int y) {
    auto& dev = Need(device, "BackBufferPixel", "device");
    if (x < 0 || y < 0 || x >= dev.width || y >= dev.height) Fail(D3DERR_INVALIDCALL, "BackBufferPixel", "outside");
    // Pending drawing is flushed so the read sees it.
    SDL_RenderFlush(dev.raster);
    // A stale back buffer reads as the picture it stands for.
    return ReadPixel(dev.backStale ? dev.front : dev.back, x, y) & 0x00FFFFFFu;
}

std::uint32_t SurfacePixel(const Ref<Direct3DSurface8>& surface, int x, int y) {
    auto& s = Need(surface, "SurfacePixel", "surface");
    // Unlike BackBufferPixel, the alpha byte is kept in the result.
    if (x < 0 || y < 0 || x >= s.pixels->w || y >= s.pixels->h) Fail(D3DERR_INVALIDCALL, "SurfacePixel", "outside");
    return ReadPixel(s.pixels, x, y);
}

}  // namespace boxbed
