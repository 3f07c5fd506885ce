// Forms' properties: title, unit, client and outer size, position,
// background colour, refresh, focus and the native handle.
#include <boxbed/platform/toolkit/Toolkit.hpp>

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include <boxbed/platform/toolkit/TwipsAndPixels.hpp>
#include <boxbed/platform/toolkit/WindowRegistry.hpp>

namespace boxbed {

using namespace toolkit;

namespace {

int Along(Axis axis, int x, int y) { return axis == Axis::kX ? x : y; }

int WindowSize(const NativeEntry& e, Axis axis) {
    int w = 0, h = 0;
    SDL_GetWindowSize(e.window, &w, &h);
    return Along(axis, w, h);
}

// The frame's thickness along `axis`, both sides together; 0 without a frame.
int BorderPixels(const Form& form, Axis axis) {
    int top = 0, left = 0, bottom = 0, right = 0;
    NativeEntry* e = EntryByForm(form);
    if (!e || SDL_GetWindowBordersSize(e->window, &top, &left, &bottom, &right) != 0) return 0;
    return Along(axis, left + right, top + bottom);
}

float& StoredClientSize(Form& form, Axis axis) { return axis == Axis::kX ? form.clientWidth : form.clientHeight; }
float StoredClientSize(const Form& form, Axis axis) { return axis == Axis::kX ? form.clientWidth : form.clientHeight; }

float ClientSize(const Form& form, Axis axis) {
    if (NativeEntry* e = EntryByForm(form)) return PixelsInFormUnit(form, WindowSize(*e, axis), axis);
    const float twips = StoredClientSize(form, axis);
    if (form.scaleMode == kScalePixels) return float(std::round(double(twips) / double(TwipsPerPixel(axis))));
    return twips;
}

// Moves the window along one axis, keeping the other; a window not loaded
// yet is created there.
void SetPosition(Form& form, Axis axis, float twips) {
    (axis == Axis::kX ? form.left : form.top) = twips;
    (axis == Axis::kX ? form.leftSet : form.topSet) = true;
    if (NativeEntry* e = EntryByForm(form)) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(e->window, &x, &y);
        (axis == Axis::kX ? x : y) = TwipsToPixels(twips, axis);
        SDL_SetWindowPosition(e->window, x, y);
    }
}

// Sets the outer size along one axis: the client area is what the frame leaves.
void SetOuterSize(Form& form, Axis axis, float twips) {
    const int client = std::max(1, TwipsToPixels(twips, axis) - BorderPixels(form, axis));
    StoredClientSize(form, axis) = PixelsToTwips(client, axis);
    if (NativeEntry* e = EntryByForm(form)) {
        int w = 0, h = 0;
        SDL_GetWindowSize(e->window, &w, &h);
        (axis == Axis::kX ? w : h) = client;
        SDL_SetWindowSize(e->window, w, h);
    }
}

float OuterSize(const Form& form, Axis axis) {
    if (NativeEntry* e = EntryByForm(form)) return PixelsToTwips(WindowSize(*e, axis) + BorderPixels(form, axis), axis);
    return StoredClientSize(form, axis);
}

}  // namespace

void FormSetCaption(Form& form, const std::string& caption) {
    // The frame loop writes the same title every frame: don't make the window
    // system do anything for a title that stays as it is.
    if (form.caption == caption) return;
    form.caption = caption;
    if (NativeEntry* e = EntryByForm(form)) SDL_SetWindowTitle(e->window, caption.c_str());
}

std::string FormCaption(const Form& form) {
    if (NativeEntry* e = EntryByForm(form)) {
        const char* t = SDL_GetWindowTitle(e->window);
        return t ? std::string(t) : std::string();
    }
    return form.caption;
}

void FormSetScaleMode(Form& form, std::int16_t scaleMode) { form.scaleMode = scaleMode; }

float FormScaleWidth(const Form& form) { return ClientSize(form, Axis::kX); }
float FormScaleHeight(const Form& form) { return ClientSize(form, Axis::kY); }

void FormSetAutoRedraw(Form& form, Bool16 autoRedraw) { form.autoRedraw = autoRedraw; }

void FormSetLeft(Form& form, float twips) { SetPosition(form, Axis::kX, twips); }
void FormSetTop(Form& form, float twips) { SetPosition(form, Axis::kY, twips); }
void FormSetWidth(Form& form, float twips) { SetOuterSize(form, Axis::kX, twips); }
void FormSetHeight(Form& form, float twips) { SetOuterSize(form, Axis::kY, twips); }

// Position reads back what was set: a window manager may place the frame
// elsewhere, but the stored value is what the program asked for.
float FormLeft(const Form& form) { return form.left; }
float FormTop(const Form& form) { return form.top; }

float FormWidth(const Form& form) { return OuterSize(form, Axis::kX); }
float FormHeight(const Form& form) { return OuterSize(form, Axis::kY); }

void FormSetBackColor(Form& form, std::int32_t color) {
    form.backColor = color;
    if (NativeEntry* e = EntryByForm(form)) PaintBackground(*e);
}

void FormRefresh(Form& form) {
    if (NativeEntry* e = EntryByForm(form)) PaintBackground(*e);
}

void FormSetFocus(Form& form) {
    NativeEntry* e = EntryByForm(form);
    if (!e || !form.visible) return;
    SDL_RaiseWindow(e->window);
    SDL_SetWindowInputFocus(e->window);  // refused harmlessly where nothing manages focus
}

std::uint32_t FormHWnd(const Form& form) {
    if (!EntryByForm(form)) throw PlatformError(E_FAIL, "the window is not open");
    return form.hWnd;
}

}  // namespace boxbed
