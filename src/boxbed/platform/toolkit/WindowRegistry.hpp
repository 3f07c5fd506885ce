// WindowRegistry: the toolkit's native windows behind the 32-bit handles the
// program sees — each handle's SDL window and the form it belongs to. Only
// the toolkit's own sources include this.
#pragma once

#include <cstdint>
#include <vector>

#include <boxbed/platform/toolkit/Toolkit.hpp>

struct SDL_Window;

namespace boxbed::toolkit {

struct NativeEntry {
    std::uint32_t hWnd;
    SDL_Window* window;
    Form* form;
    bool deviceBound;  // a device presents into it: the toolkit paints nothing
};

struct WindowRegistry {
    std::uint32_t nextHandle = 0x00010010;
    std::vector<NativeEntry> entries;
};

// Null for handle 0, an unknown handle or a closed window.
NativeEntry* EntryByHandle(std::uint32_t hWnd);
NativeEntry* EntryByForm(const Form& form);
NativeEntry* EntryBySdlId(std::uint32_t sdlWindowId);
bool AnyWindowOpen();

// Takes the window into the registry; the new handle.
std::uint32_t RegisterWindow(Form& form, SDL_Window* window);
// Destroys the form's native window, if any, and marks the form closed.
void DestroyNative(Form& form);
// Destroys every native window; with kYes their forms are marked closed. The
// teardown at the end of the process leaves forms alone: they may be static
// objects already gone.
enum class FormsTouched { kNo, kYes };
void DestroyAllWindows(FormsTouched forms);

// Fills the client area with the form's background colour, unless a device
// presents into the window or it is not shown. Drawn, as a device draws,
// through the window system's picture of the window.
void PaintBackground(NativeEntry& e);

}  // namespace boxbed::toolkit
