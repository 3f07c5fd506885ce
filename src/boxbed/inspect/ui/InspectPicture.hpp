// InspectPicture: PNG files of the inspector's pictures, through
// stb_image_write: the window's own pixels (F12) and, for the batch mode, a
// case drawn off screen at 800x600, fitted to the pair, with the window's
// marks and a caption: where the case came from, its count, its reference
// face and a scale bar.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boxbed/inspect/model/PairReport.hpp>

struct SDL_Renderer;

namespace boxbed {

inline constexpr int kPictureWidth = 800, kPictureHeight = 600;

// Packed 8-bit RGB rows, top row first.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The PNG file's bytes; empty when it cannot be encoded.
std::string EncodePng(const RgbImage& image);

// What the renderer has drawn so far (before it is presented).
RgbImage ReadRenderer(SDL_Renderer* renderer);

// Writes PNG bytes as the file `path`, whole or not at all. Empty on
// success; otherwise the reason, naming `path`.
std::string SavePng(const std::string& path, const std::string& png);

// Draws `frames` ImGui frames (`draw` is called in each, with the frame's
// number) into a surface of its own, with an ImGui context of its own, and
// reads the last one back: for pictures made without a window. The context
// that was current before is current again after.
RgbImage DrawOffscreen(int width, int height, int frames, const std::function<void(int frame)>& draw);

// Draws one case as the batch mode's picture; `source` says where the case
// came from ("FILE:LINE") for its caption.
RgbImage DrawCasePicture(const PairReport& report, const std::string& source);

// DrawCasePicture, encoded and written safely to `path`; false and why.
bool WriteCasePicture(const PairReport& report, const std::string& source, const std::string& path,
                      std::string& error);

// "boxbed-inspect-YYYYMMDD-HHMMSS-mmm.png" for the current local time.
std::string ScreenshotName();

}  // namespace boxbed
