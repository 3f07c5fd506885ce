/*
 * Keeps the state all objects share and the steps every operation begins with. The names of the
 * kinds, the live counts that each object's Alive member raises and lowers, and the installed
 * hooks live here. Begin lets a test's onCall hook turn any operation into a failure, and Fail
 * raises PlatformError with the operation's name, the code in hex and the reason. Release goes
 * through DropRef, which reports a non-empty reference to onRelease and then drops only that
 * reference.
 */
#include <boxbed/platform/d3d8/D3D8Objects.hpp>

#include <SDL.h>

#include <cstdio>
#include <memory>

#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed::d3d8 {

// Indexed by Kind, so the order must match the enum. These are the strings that onRelease and
// D3D8LiveObjects use.
const char* const kKindNames[kKindCount] = {"DirectX8", "Direct3D8", "Direct3DDevice8", "Direct3DSurface8", "D3DX8"};
int g_live[kKindCount] = {};
D3D8Hooks g_hooks{};

namespace {
// The cast to unsigned prints negative codes as eight hex digits; a 0x prefix, eight digits and a
// terminator fit in the buffer.
std::string Hex(std::int32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(code));
    return buf;
}

template <class T>
void DropRef(Ref<T>& ref, Kind kind) {
    // An empty reference calls no hook, so onRelease sees only real drops.
    if (!ref) return;
    if (g_hooks.onRelease) g_hooks.onRelease(kKindNames[kind]);
    // Only this reference is dropped: the object and its Alive count go when the last copy does.
    ref.reset();
}
}  // namespace

void Fail(std::int32_t code, const char* operation, const std::string& why) {
    throw PlatformError(code, std::string(operation) + " failed (" + Hex(code) + "): " + why);
}

void Begin(const char* operation) {
    if (g_hooks.onCall) {
        // The hook's non-zero result becomes the failure's code.
        if (std::int32_t code = g_hooks.onCall(operation); code != 0)
            Fail(code, operation, "failure requested by the test hook");
    }
}

}  // namespace boxbed::d3d8

namespace boxbed {

using namespace d3d8;

// SDL_FreeSurface ignores null, so a surface whose pixels were never made can still be destroyed.
Direct3DSurface8::~Direct3DSurface8() { SDL_FreeSurface(pixels); }

void Release(Ref<DirectX8>& ref) { DropRef(ref, kRoot); }
void Release(Ref<Direct3D8>& ref) { DropRef(ref, kD3D); }
void Release(Ref<Direct3DDevice8>& ref) { DropRef(ref, kDevice); }
void Release(Ref<Direct3DSurface8>& ref) { DropRef(ref, kSurface); }
void Release(Ref<D3DX8>& ref) { DropRef(ref, kD3DX); }

Ref<DirectX8> NewDirectX8() {
    Begin("NewDirectX8");
    NativeEnsureVideo();
    return std::make_shared<DirectX8>();
}

Ref<D3DX8> NewD3DX8() {
    Begin("NewD3DX8");
    return std::make_shared<D3DX8>();
}

Ref<Direct3D8> Direct3DCreate(const Ref<DirectX8>& root) {
    Begin("Direct3DCreate");
    // Begin runs before the check, so a hook's failure comes first even for an empty root.
    Need(root, "Direct3DCreate", "DirectX8");
    return std::make_shared<Direct3D8>();
}

}  // namespace boxbed
