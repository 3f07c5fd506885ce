// D3D8: the Direct3D 8 and D3DX 8 operations the renderer uses, over SDL2.
//
// Objects are held through counted references (Ref). Every operation is a
// free procedure taking the object first; an empty reference or a failed
// operation throws PlatformError with the platform's code.
//
// Drawing: DrawPrimitiveUP takes pre-transformed 32-byte vertices (x, y, z,
// rhw, color, specular, tu, tv — vertex shader 0x1C4) and draws them into the
// back buffer in the vertex colour. Present shows the back buffer in the
// device window; full screen, the 640x480 picture is scaled to the desktop
// with its aspect kept.
//
// What tests look into (hooks, live objects, pixels) is in D3D8TestHooks.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boxbed/math/Math.hpp>
#include <boxbed/platform/PlatformError.hpp>

namespace boxbed {

// ---- codes ----
// (E_FAIL, the unspecified failure, is the whole platform's: PlatformError.hpp.)
constexpr std::int32_t D3D_OK = 0;
constexpr std::int32_t D3DERR_INVALIDCALL = static_cast<std::int32_t>(0x8876086Cu);
constexpr std::int32_t D3DERR_NOTAVAILABLE = static_cast<std::int32_t>(0x8876086Au);
constexpr std::int32_t D3DERR_OUTOFVIDEOMEMORY = static_cast<std::int32_t>(0x8876017Cu);
constexpr std::int32_t D3DXERR_INVALIDDATA = static_cast<std::int32_t>(0x88760B59u);

constexpr std::int32_t D3DFMT_UNKNOWN = 0;
constexpr std::int32_t D3DFMT_R8G8B8 = 20;
constexpr std::int32_t D3DFMT_A8R8G8B8 = 21;
constexpr std::int32_t D3DFMT_X8R8G8B8 = 22;
constexpr std::int32_t D3DFMT_R5G6B5 = 23;

constexpr std::int32_t D3DDEVTYPE_HAL = 1;
constexpr std::int32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 32;
constexpr std::int32_t D3DSWAPEFFECT_COPY_VSYNC = 4;
constexpr std::int32_t D3DCLEAR_TARGET = 1;
constexpr std::int32_t D3DPT_LINELIST = 2;
constexpr std::int32_t D3DPT_TRIANGLEFAN = 6;
constexpr std::int32_t D3DXIFF_BMP = 0;
// D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1: the one layout accepted.
constexpr std::int32_t kScreenVertexFVF = 0x1C4;
constexpr std::uint32_t kScreenVertexStride = 32;

// ---- records ----
struct D3DDISPLAYMODE {
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t RefreshRate;
    std::int32_t Format;
};

struct D3DPRESENT_PARAMETERS {
    std::int32_t BackBufferWidth;
    std::int32_t BackBufferHeight;
    std::int32_t BackBufferFormat;
    std::int32_t BackBufferCount;
    std::int32_t MultiSampleType;
    std::int32_t SwapEffect;
    std::int32_t hDeviceWindow;
    std::int32_t Windowed;
    std::int32_t EnableAutoDepthStencil;
    std::int32_t AutoDepthStencilFormat;
    std::int32_t Flags;
    std::int32_t FullScreen_RefreshRateInHz;
    std::int32_t FullScreen_PresentationInterval;
};
static_assert(sizeof(D3DPRESENT_PARAMETERS) == 13 * 4);

struct RECT {
    std::int32_t left, top, right, bottom;
};

struct PALETTEENTRY {
    std::uint8_t peRed, peGreen, peBlue, peFlags;
};

// ---- objects ----
struct DirectX8;          // the root object
struct Direct3D8;         // made by Direct3DCreate
struct Direct3DDevice8;   // made by CreateDevice
struct Direct3DSurface8;  // made by CreateImageSurface
struct D3DX8;             // the utility object

// One counted reference. Copying adds a reference; Release drops it.
template <class T>
using Ref = std::shared_ptr<T>;

// Drop the reference; an empty reference is left as it is, and nothing happens.
void Release(Ref<DirectX8>& ref);
void Release(Ref<Direct3D8>& ref);
void Release(Ref<Direct3DDevice8>& ref);
void Release(Ref<Direct3DSurface8>& ref);
void Release(Ref<D3DX8>& ref);

Ref<DirectX8> NewDirectX8();
Ref<D3DX8> NewD3DX8();
Ref<Direct3D8> Direct3DCreate(const Ref<DirectX8>& root);

// The desktop's mode: size, refresh rate (0 when unknown) and D3DFMT_ format.
void GetAdapterDisplayMode(const Ref<Direct3D8>& d3d, std::uint32_t adapter, D3DDISPLAYMODE& mode);
// `focusWindow` and `params.hDeviceWindow` are toolkit native handles. Zero
// fields of a windowed record are filled in (client size, one back buffer,
// the focus window), as the platform does.
Ref<Direct3DDevice8> CreateDevice(const Ref<Direct3D8>& d3d, std::uint32_t adapter,
                                  std::int32_t deviceType, std::uint32_t focusWindow,
                                  std::int32_t behaviorFlags, D3DPRESENT_PARAMETERS& params);

void SetVertexShader(const Ref<Direct3DDevice8>& device, std::int32_t handle);
// rectCount must be 0 (the whole target); only D3DCLEAR_TARGET is honoured.
void Clear(const Ref<Direct3DDevice8>& device, std::uint32_t rectCount, const void* rects,
           std::int32_t flags, std::uint32_t color, float z, std::uint32_t stencil);
void DrawPrimitiveUP(const Ref<Direct3DDevice8>& device, std::int32_t primitiveType,
                     std::uint32_t primitiveCount, const void* vertexData,
                     std::uint32_t vertexStride);
// All four must be null/0: the whole back buffer to the device window.
void Present(const Ref<Direct3DDevice8>& device, const RECT* source, const RECT* dest,
             std::uint32_t overrideWindow, const void* dirtyRegion);
// The current display mode: full screen 640x480, windowed the desktop's.
void GetDisplayMode(const Ref<Direct3DDevice8>& device, D3DDISPLAYMODE& mode);
Ref<Direct3DSurface8> CreateImageSurface(const Ref<Direct3DDevice8>& device, std::uint32_t width,
                                         std::uint32_t height, std::int32_t format);
// Copies the displayed picture (display-mode sized) into `surface`.
void GetFrontBuffer(const Ref<Direct3DDevice8>& device, const Ref<Direct3DSurface8>& surface);

void SaveSurfaceToFile(const Ref<D3DX8>& d3dx, const std::string& fileName, std::int32_t fileFormat,
                       const Ref<Direct3DSurface8>& surface, const PALETTEENTRY* palette,
                       const RECT* sourceRect);

// ---- D3DX maths ----
void D3DXMatrixIdentity(D3DMATRIX& out);
void D3DXMatrixRotationZ(D3DMATRIX& out, float angle);
// Packs four 0..255 components into 0xAARRGGBB.
std::int32_t D3DColorRGBA(std::int16_t r, std::int16_t g, std::int16_t b, std::int16_t a);

// ---- the back buffer's description ----
std::int32_t BackBufferWidth(const Ref<Direct3DDevice8>& device);
std::int32_t BackBufferHeight(const Ref<Direct3DDevice8>& device);
std::int32_t BackBufferFormat(const Ref<Direct3DDevice8>& device);  // a D3DFMT_ code

}  // namespace boxbed
