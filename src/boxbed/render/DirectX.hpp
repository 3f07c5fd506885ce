// DirectX: the display's four objects, opening the display at start-up and
// the shutdown that ends the program.
#pragma once

#include <cstdint>

#include <boxbed/platform/d3d8/D3D8.hpp>

namespace boxbed {

// Empty until InitDirect3D fills them; emptied by Shutdown.
extern Ref<DirectX8> DxRoot;
extern Ref<Direct3D8> D3D;
extern Ref<Direct3DDevice8> Device;
extern Ref<D3DX8> D3DX;

// Opens the display full screen or in the application's main window (the
// toolkit's application form), as FullScreen says, for
// pre-transformed vertices. Returns 0. On any failure it shows
// "An error occured while initializing DirectX" and shuts down (exit status 1),
// so it never returns after a failure.
std::int16_t InitDirect3D();

// Empties D3DX, Device, D3D and DxRoot, in that order; an empty one is
// skipped. Shutdown's release step, and a test's way to close the display.
void ReleaseDirect3D();

// Clears Running, releases D3DX, Device, D3D and DxRoot, closes the main window and
// ends the process (status 0, or 1 after a failed start). Never returns.
// Re-entered from the main window's Form_Unload while closing; the inner call ends
// the process.
[[noreturn]] void Shutdown();

}  // namespace boxbed
