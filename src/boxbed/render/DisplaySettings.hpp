// DisplaySettings: the display globals of the whole run. Main_Mod writes them
// (the answer to the start-up question, the screen size, the centre, whether
// the frame loop runs); the renderer reads them. All start at zero.
#pragma once

#include <cstdint>

#include <boxbed/math/Math.hpp>
#include <boxbed/platform/toolkit/Toolkit.hpp>

namespace boxbed {

extern Bool16 Running;            // the frame loop continues while true (-1)
extern Bool16 FullScreen;         // the user chose full screen
extern std::int32_t ScreenWidth;  // 640
extern std::int32_t ScreenHeight; // 480
extern Vec2 ScreenCenter;         // where the world origin is drawn

}  // namespace boxbed
