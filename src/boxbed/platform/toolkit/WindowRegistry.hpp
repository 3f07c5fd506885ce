// WindowRegistry: the toolkit's native windows behind the 32-bit handles the
// program sees — each handle's SDL window, its renderer and the form it
// belongs to. Only the toolkit's own sources include this.
#pragma once

#include <cstdint>
#include <vector>

#include <boxbed/platform/toolkit/Toolkit.hpp>

struct SDL_Window;
struct SDL_Renderer;

namespace boxbed::toolkit {

struct NativeEntry {
    std::uint32_t hWnd;
    SDL_Window* window;
    SDL_Renderer* renderer;
    std::uint32_t generation;  // changes whenever the renderer is re-made
    Form* form;
    bool deviceBound;  // a device presents into it: the toolkit paints nothing
};

struct WindowRegistry {
    std::uint32_t nextHandle = 0x00010010;
    std::uint32_t nextGeneration = 1;
    std::vector<NativeEntry> entries;
};

// Null for handle 0, an unknown handle or a closed window.
NativeEntry* EntryByHandle(std::uint32_t hWnd);
NativeEntry* EntryByForm(const Form& form);
NativeEntry* EntryBySdlId(std::uint32_t sdlWindowId);
bool AnyWindowOpen();

// Takes the window and its renderer into the registry; the new handle.
std::uint32_t RegisterWindow(Form& form, SDL_Window* window, SDL_Renderer* renderer);
// Destroys the form's native window, if any, and marks the form closed.
void DestroyNative(Form& form);
// Destroys every native window; their forms are marked closed.
void DestroyAllWindows();

// Vertical sync where the display has it; any renderer otherwise. Null on failure.
SDL_Renderer* MakeRenderer(SDL_Window* window);
// Fills the client area with the form's background colour, unless a device
// presents into the window or it is not shown.
void PaintBackground(NativeEntry& e);

}  // namespace boxbed::toolkit
