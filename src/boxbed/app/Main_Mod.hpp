// Main_Mod: the display settings of the whole run, and the program's routines.
#pragma once

#include <cstdint>
#include <string>

#include <boxbed/math/Math.hpp>
#include <boxbed/platform/toolkit/Toolkit.hpp>
#include <boxbed/render/DisplaySettings.hpp>

namespace boxbed {

// The display settings (Running, FullScreen, ScreenWidth, ScreenHeight,
// ScreenCenter) are declared with the renderer that reads them; this module
// writes them.

// Start-up, from frmMain's first activation: the display is opened and the
// frame loop runs; neither returns while the program runs.
void Main();
// Sets up the scene, then runs frames while Running is true.
void RunLoop();

// Configures a window in one call. left/top are twips, width/height pixels;
// -1 (or a caption of one space, or a colour of -1) leaves a setting as it is.
// The redraw flag and the pixel unit are always applied, and the window is
// always shown, refreshed and focused.
void SetupWindow(Form& window, std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height, const std::string& caption, Bool16 redraw,
                 std::int32_t backColor);

}  // namespace boxbed
