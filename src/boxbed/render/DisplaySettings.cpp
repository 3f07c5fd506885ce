/*
 * Storage for the display globals the header declares; each starts at zero.
 */
#include <boxbed/render/DisplaySettings.hpp>

namespace boxbed {

Bool16 Running = 0;
Bool16 FullScreen = 0;
std::int32_t ScreenWidth = 0;
std::int32_t ScreenHeight = 0;
Vec2 ScreenCenter = {0.0f, 0.0f};

}  // namespace boxbed
