// DirectXGraphics: drawing through the open Device, and the screenshot.
#pragma once

#include <string>

#include "platform/d3d8/D3D8.hpp"

namespace boxbed {

// Writes the displayed picture, at the display mode's size, to `fileName` as
// a BMP. Written beside the target under a temporary name and renamed into
// place, so a failure never leaves a partial file; an existing file is
// replaced. Throws PlatformError on failure.
void SaveScreenshot(const std::string& fileName);

}  // namespace boxbed
