/*
 * Defines the run's display settings, all zero until start-up sets them, and SetupWindow, which
 * applies the settings it is given and then always shows, refreshes and focuses the window.
 */
#include "app/Main_Mod.hpp"

namespace boxbed {

Bool16 Running = 0;
Bool16 FullScreen = 0;
std::int32_t ScreenWidth = 0;
std::int32_t ScreenHeight = 0;
Vec2 ScreenCenter = {0.0f, 0.0f};

void SetupWindow(Form& window, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                 const std::string& caption, Bool16 redraw, std::int32_t backColor) {
    // Only a caption of exactly one space is skipped; any other string, an empty one included,
    // replaces the caption.
    if (caption != " ") FormSetCaption(window, caption);
    FormSetAutoRedraw(window, redraw);
    FormSetScaleMode(window, kScalePixels);
    // Position is taken as twips as it stands; the size is pixels, converted here.
    if (left != -1) FormSetLeft(window, static_cast<float>(left));
    if (top != -1) FormSetTop(window, static_cast<float>(top));
    // With 15 twips per pixel, a width of 640 pixels is set as 9600 twips.
    if (width != -1) FormSetWidth(window, ToSingle(double(width) * double(ScreenTwipsPerPixelX())));
    if (height != -1) FormSetHeight(window, ToSingle(double(height) * double(ScreenTwipsPerPixelY())));
    if (backColor != -1) FormSetBackColor(window, backColor);
    FormShow(window);
    FormRefresh(window);
    FormSetFocus(window);
}

}  // namespace boxbed
