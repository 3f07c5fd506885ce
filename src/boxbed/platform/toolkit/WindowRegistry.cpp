/*
 * Keeps the registry of SDL windows behind the program's 32-bit handles, stored in the toolkit
 * context, and maps a handle, a form or an SDL window id to its entry by a linear scan of that
 * list. RegisterWindow issues handles from nextHandle, stepping by four, so handles are not
 * reused. DestroyNative and DestroyAllWindows destroy SDL windows, drop queued activations and
 * reset the forms' runtime state. PaintBackground draws through the window surface unless a device
 * is bound to the window. The display-layer functions at the end look windows up, re-create one
 * full screen under the same entry, and set the device-bound flag.
 */
#include <boxbed/platform/toolkit/WindowRegistry.hpp>

#include <SDL.h>

#include <algorithm>

#include <boxbed/platform/toolkit/NativeScreen.hpp>
#include <boxbed/platform/toolkit/ToolkitContext.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed::toolkit {

namespace {

// Handles look like the original platform's: non-zero, multiples of four.
constexpr std::uint32_t kHandleStep = 4;

// System colours: 0x80000000 | n names system colour n.
constexpr std::uint32_t kSystemColorFlag = 0x80000000u;
// Only these two system colour indices have their own colour in ResolveColor; every other index
// falls back to a light grey.
constexpr std::uint32_t kSysColorWindow = 0x05;
constexpr std::uint32_t kSysColorWindowText = 0x08;

// Toolkit colours are 0x00BBGGRR.
SDL_Color ResolveColor(std::int32_t color) {
    auto c = static_cast<std::uint32_t>(color);
    // Example: 0x80000005 is system colour 5, so it gives white; 0x000000FF has no flag bit and
    // gives r=0xFF, g=0, b=0. Alpha is always 255.
    if (c & kSystemColorFlag) {
        switch (c & 0xFFu) {
            case kSysColorWindow: c = 0xFFFFFF; break;
            case kSysColorWindowText: c = 0x000000; break;
            default: c = 0xF0F0F0; break;  // button face and the rest
        }
    }
    return SDL_Color{Uint8(c & 0xFF), Uint8((c >> 8) & 0xFF), Uint8((c >> 16) & 0xFF), 255};
}

void ResetRuntime(Form& form) {
    // With hWnd at 0, EntryByForm finds no entry for this form any more.
    form.hWnd = 0;
    form.loaded = false;
    form.visible = false;
    form.closing = false;
    form.closed = true;
}

// Destroys only the SDL window; callers remove the entry from the list or, as in
// NativeMakeFullScreen, reuse it.
void DestroyEntry(const NativeEntry& e) { SDL_DestroyWindow(e.window); }

}  // namespace

NativeEntry* EntryByHandle(std::uint32_t hWnd) {
    // Handles are issued from a non-zero start in steps of four, so 0 stands for no window.
    if (hWnd == 0) return nullptr;
    for (auto& e : Ctx().windows.entries)
        if (e.hWnd == hWnd) return &e;
    return nullptr;
}

NativeEntry* EntryByForm(const Form& form) { return EntryByHandle(form.hWnd); }

// SDL reports events by its own window id; this maps such an id back to the program's entry.
NativeEntry* EntryBySdlId(std::uint32_t sdlWindowId) {
    for (auto& e : Ctx().windows.entries)
        if (SDL_GetWindowID(e.window) == sdlWindowId) return &e;
    return nullptr;
}

bool AnyWindowOpen() { return !Ctx().windows.entries.empty(); }

std::uint32_t RegisterWindow(Form& form, SDL_Window* window) {
    auto& reg = Ctx().windows;
    const std::uint32_t handle = reg.nextHandle;
    reg.nextHandle += kHandleStep;
    reg.entries.push_back(NativeEntry{handle, window, &form, false});
    return handle;
}

void DestroyNative(Form& form) {
    auto& ctx = Ctx();
    // Drops any queued activation of this form, so that activation never reaches a closed form.
    std::erase(ctx.pendingActivate, &form);
    auto& entries = ctx.windows.entries;
    if (auto it = std::find_if(entries.begin(), entries.end(), [&](const NativeEntry& e) { return e.form == &form; });
        it != entries.end()) {
        DestroyEntry(*it);
        entries.erase(it);
    }
    ResetRuntime(form);
}

void DestroyAllWindows(FormsTouched forms) {
    auto& ctx = Ctx();
    ctx.pendingActivate.clear();
    auto& entries = ctx.windows.entries;
    while (!entries.empty()) {
        // Copied before pop_back, because the entry is still needed after it leaves the vector.
        const NativeEntry e = entries.back();
        entries.pop_back();
        DestroyEntry(e);
        // With kNo the forms are not touched at all.
        if (e.form && forms == FormsTouched::kYes) ResetRuntime(*e.form);
    }
}

void PaintBackground(NativeEntry& e) {
    if (e.deviceBound || !e.form || !e.form->visible) return;
    SDL_Surface* surface = SDL_GetWindowSurface(e.window);
    if (!surface) return;  // nothing to paint on: the window stays as the window system left it
    const SDL_Color c = ResolveColor(e.form->backColor);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, c.r, c.g, c.b));
    SDL_UpdateWindowSurface(e.window);
}

}  // namespace boxbed::toolkit

// ---- what the display layer sees ----

namespace boxbed {

using namespace toolkit;

SDL_Window* NativeWindow(std::uint32_t hWnd) {
    NativeEntry* e = EntryByHandle(hWnd);
    return e ? e->window : nullptr;
}

bool NativeMakeFullScreen(std::uint32_t hWnd) {
    NativeEntry* e = EntryByHandle(hWnd);
    if (!e) return false;
    SDL_DisplayMode desk;
    if (!NativeDesktopMode(0, desk)) return false;
    const char* title = SDL_GetWindowTitle(e->window);
    // A headless desktop of a given size is covered by a window of that
    // size: SDL would hold a full-screen window to its driver's own.
    const Uint32 fullScreen = HeadlessDesktopGiven() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The new window is created before the old one is destroyed, so on failure the old window and
    // its entry stay as they were.
    SDL_Window* w = SDL_CreateWindow(title ? title : "", 0, 0, desk.w, desk.h,
                                     fullScreen | SDL_WINDOW_BORDERLESS |
                                         (e->form && e->form->visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    if (!w) return false;
    // The entry keeps its handle, form and flag; only its SDL window changes, so the program's
    // handle stays valid.
    DestroyEntry(*e);
    e->window = w;
    SDL_RaiseWindow(w);
    return true;
}

void NativeBindDevice(std::uint32_t hWnd, bool bound) {
    if (NativeEntry* e = EntryByHandle(hWnd)) e->deviceBound = bound;
}

}  // namespace boxbed
