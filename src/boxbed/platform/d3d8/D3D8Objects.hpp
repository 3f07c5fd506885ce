// D3D8Objects: the Direct3D stand-in's object records, the count of live
// objects of each kind, the test hooks' storage and the checks every
// operation starts with. Only the stand-in's own sources include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boxbed/platform/d3d8/D3D8.hpp>
#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>
#include <boxbed/platform/d3d8/PixelCopy.hpp>
#include <boxbed/platform/d3d8/Rasterizer.hpp>

struct SDL_Surface;

namespace boxbed::d3d8 {

enum Kind { kRoot, kD3D, kDevice, kSurface, kD3DX, kKindCount };
extern const char* const kKindNames[kKindCount];
extern int g_live[kKindCount];
extern D3D8Hooks g_hooks;

// Counts the live objects of one kind.
template <Kind K>
struct Alive {
    Alive() { ++g_live[K]; }
    Alive(const Alive&) = delete;
    Alive& operator=(const Alive&) = delete;
    ~Alive() { --g_live[K]; }
};

// Throws the operation's failure: its name, the code in hex and why.
[[noreturn]] void Fail(std::int32_t code, const char* operation, const std::string& why);
// Every operation starts here: a test may make it fail.
void Begin(const char* operation);

template <class T>
T& Need(const Ref<T>& ref, const char* operation, const char* what) {
    if (!ref) Fail(D3DERR_INVALIDCALL, operation, std::string("no ") + what + " object");
    return *ref;
}

}  // namespace boxbed::d3d8

namespace boxbed {

struct DirectX8 {
    d3d8::Alive<d3d8::kRoot> alive;
};

struct Direct3D8 {
    d3d8::Alive<d3d8::kD3D> alive;
};

struct D3DX8 {
    d3d8::Alive<d3d8::kD3DX> alive;
};

struct Direct3DSurface8 {
    d3d8::Alive<d3d8::kSurface> alive;
    SDL_Surface* pixels = nullptr;  // always ARGB8888
    ~Direct3DSurface8();
};

struct Direct3DDevice8 {
    d3d8::Alive<d3d8::kDevice> alive;
    std::uint32_t hWnd = 0;
    bool windowed = true;
    std::int32_t format = D3DFMT_UNKNOWN;
    int width = 0, height = 0;
    std::int32_t shader = 0;
    // Present swaps the two buffers instead of copying one into the other.
    // The swap effect is a copy, so the back buffer must still show the
    // presented picture afterwards: it is marked stale, and the front is
    // copied back into it only when something draws into it or reads it
    // before a whole-target Clear (which the frame loop always does first).
    std::vector<std::uint8_t> backStore, frontStore;
    RasterTarget back{};   // drawn into; points into one of the stores
    RasterTarget front{};  // what was last presented; into the other
    bool backStale = false;  // `back` stands for a copy of `front`
    // Present's own, kept from frame to frame so that a frame allocates
    // nothing: the front in the window's layout, and the scaling map.
    std::vector<std::uint8_t> staging;
    ScaleMap scale;

    Direct3DDevice8() = default;
    ~Direct3DDevice8();
    // The two targets point into the device's own stores.
    Direct3DDevice8(const Direct3DDevice8&) = delete;
    Direct3DDevice8& operator=(const Direct3DDevice8&) = delete;
};

}  // namespace boxbed
