// ToolkitNative: what the display layer needs of the toolkit's native windows.
// Only code under src/boxbed/platform includes this; it is where SDL shows through.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace boxbed {

// The native window behind a handle; null for an unknown or closed handle.
// Windows are drawn through their window surface (SDL_GetWindowSurface),
// never a renderer: the two cannot be mixed on one window.
SDL_Window* NativeWindow(std::uint32_t hWnd);

// Re-creates the window borderless over the whole desktop, keeping its
// handle, title and events. Without a window manager an existing window
// cannot be grown to full screen. Returns false when that failed.
bool NativeMakeFullScreen(std::uint32_t hWnd);

// A window whose picture a device presents: the toolkit stops painting its
// background from then on.
void NativeBindDevice(std::uint32_t hWnd, bool bound);

// Makes sure the video subsystem is up; throws PlatformError otherwise.
void NativeEnsureVideo();

}  // namespace boxbed
