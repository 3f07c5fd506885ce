// Main_Mod: the display settings of the whole run, and the program's routines.
#pragma once

#include <cstdint>
#include <string>

#include "math/Math.hpp"
#include "platform/toolkit/Toolkit.hpp"

namespace boxbed {

// ---- DisplaySettings: all start at zero ----
extern Bool16 Running;            // the frame loop continues while true (-1)
extern Bool16 FullScreen;         // the user chose full screen
extern std::int32_t ScreenWidth;  // 640
extern std::int32_t ScreenHeight; // 480
extern Vec2 ScreenCenter;         // where the world origin is drawn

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
