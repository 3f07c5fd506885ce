/*
 * Turns what the inspector draws into PNG bytes and files. EncodePng hands stb_image_write a
 * callback that appends each chunk of output to a string, and ReadRenderer copies an SDL
 * renderer's output as packed RGB24. DrawOffscreen builds a software renderer over a surface of
 * its own and a fresh ImGui context, runs the given frames and reads the last one back.
 * DrawCasePicture uses it to draw the scene fitted to the pair above a caption strip, and
 * WriteCasePicture encodes that picture and writes it through SavePng.
 */
#include <boxbed/inspect/ui/InspectPicture.hpp>

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/inspect/ui/InspectCanvas.hpp>
#include <boxbed/inspect/model/InspectView.hpp>
#include <boxbed/platform/AtomicFile.hpp>

namespace boxbed {

namespace {

// The stb write callback: `context` is the std::string passed to stbi_write_png_to_func, and each
// chunk of the encoded file is appended to it in the order stb emits them.
void Collect(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
}

}  // namespace

std::string EncodePng(const RgbImage& image) {
    std::string out;
    // An image with no pixels gives no bytes, which callers read as a failure to encode.
    if (image.width <= 0 || image.height <= 0) return out;
    // Three channels and a stride of width*3, because RgbImage rows are packed with no padding. If
    // stb fails partway, any partial bytes are dropped, so the result is empty rather than a
    // broken file.
    if (!stbi_write_png_to_func(&Collect, &out, image.width, image.height, 3, image.rgb.data(), image.width * 3))
        out.clear();
    return out;
}

RgbImage ReadRenderer(SDL_Renderer* renderer) {
    RgbImage img;
    // The output size is used, not the window size, so the buffer matches the pixels read. On
    // failure an empty 0x0 image is returned.
    if (SDL_GetRendererOutputSize(renderer, &img.width, &img.height) != 0) return {};
    img.rgb.resize(std::size_t(img.width) * std::size_t(img.height) * 3);
    // A null rectangle reads the whole target, and RGB24 with pitch width*3 fills the buffer
    // exactly as sized above.
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, img.rgb.data(), img.width * 3) != 0) return {};
    return img;
}

namespace {

// Height in pixels of the caption strip under the scene. DrawCasePicture shrinks the canvas by
// this amount.
constexpr double kCaptionHeight = 28;

std::string CountText(std::int32_t n) {
    // For example, 0 gives "no contacts", 1 gives "1 contact" and 3 gives "3 contacts".
    return n == 0 ? "no contacts" : std::to_string(n) + (n == 1 ? " contact" : " contacts");
}

// Under the picture: where the case came from, what the core made of it,
// and a scale bar of a round length in world units.
void Caption(ImDrawList* l, const PairReport& report, const std::string& source, const SceneInput& in) {
    // The strip runs from the canvas's bottom edge to the picture's bottom, across the full
    // picture width.
    const float top = float(in.canvas.y + in.canvas.height), w = float(kPictureWidth), h = float(kPictureHeight);
    const auto col = [](Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); };
    l->AddRectFilled(ImVec2(0, top), ImVec2(w, h), col(Palette::Halo));
    l->AddLine(ImVec2(0, top), ImVec2(w, top), col(Palette::GridMajor));
    const std::int32_t axis = ReportAxis(report);
    const std::string facts = CountText(report.count) + "   " +
                              (axis == 0 ? std::string("no reference face") : std::string("reference face ") + FaceAxisName(axis));
    // The bar: the round length that spans at least 60 pixels (so at most 150).
    const double length = GridStep(in.camera.scale, 60);
    // The bar's length on screen is the world length times the camera's pixels per unit.
    const float bar = float(length * in.camera.scale);
    char digits[32];
    // Up to 6 significant digits in general format, so 0.5 prints as "0.5" and 1000 as "1000".
    // to_chars writes no terminator, so the string is built from [digits, end).
    const auto end = std::to_chars(digits, digits + sizeof digits, length, std::chars_format::general, 6).ptr;
    const std::string barText = std::string(digits, end) + (length == 1 ? " unit" : " units");
    const float pad = 10, mid = top + (h - top) / 2;
    const ImVec2 barTextSize = ImGui::CalcTextSize(barText.c_str());
    // The bar is drawn only when its length is finite, positive and under 400 pixels, so a
    // degenerate camera scale draws no bar.
    const bool barShown = std::isfinite(bar) && bar > 0 && bar < 400;
    // The bar is right-aligned: it is followed by an 8-pixel gap and its label, which end at the
    // right padding.
    const float barLeft = w - pad - barTextSize.x - 8 - bar;
    // The text must end two paddings before the bar, or at the right padding when there is no bar.
    const float textRight = barShown ? barLeft - 2 * pad : w - pad;
    const float factsWidth = ImGui::CalcTextSize(facts.c_str()).x;
    // A long path loses its start, never the line number: the fewest
    // leading bytes dropped that let the line fit.
    const auto fits = [&](const std::string& w) {
        return pad + ImGui::CalcTextSize((w + "   ").c_str()).x + factsWidth <= textRight;
    };
    std::string where = source;
    if (!fits(where)) {
        // Binary search for the fewest leading bytes to cut. lo starts at 1 because cutting
        // nothing already failed. If nothing fits, lo reaches size() and only "..." remains.
        std::size_t lo = 1, hi = source.size();
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (fits("..." + source.substr(mid)))
                hi = mid;
            else
                lo = mid + 1;
        }
        where = "..." + source.substr(lo);
    }
    // With no source, the facts stand alone with no leading separator.
    const std::string line = where.empty() ? facts : where + "   " + facts;
    // Rounded so the text's top lands on a whole pixel, vertically centred in the strip.
    const float textTop = std::round(mid - ImGui::GetFontSize() / 2);
    l->AddText(ImVec2(pad, textTop), col(Palette::Text), line.c_str());
    if (barShown) {
        const ImU32 c = col(Palette::Axis);
        // The bar is 2 pixels thick with 10-pixel end ticks, and its label starts 8 pixels past
        // its right end.
        l->AddLine(ImVec2(barLeft, mid), ImVec2(barLeft + bar, mid), c, 2);
        l->AddLine(ImVec2(barLeft, mid - 5), ImVec2(barLeft, mid + 5), c, 2);
        l->AddLine(ImVec2(barLeft + bar, mid - 5), ImVec2(barLeft + bar, mid + 5), c, 2);
        l->AddText(ImVec2(barLeft + bar + 8, textTop), c, barText.c_str());
    }
}

}  // namespace

RgbImage DrawOffscreen(int width, int height, int frames, const std::function<void(int frame)>& draw) {
    RgbImage img;
    // A 32-bit surface for the software renderer to draw into, so no window is needed.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888);
    if (!surface) return img;
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        SDL_FreeSurface(surface);
        return img;
    }
    // A context of its own: there is no window and no platform backend.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    CreateInspectContext(1.0);
    ImGui_ImplSDLRenderer_Init(renderer);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(width), float(height));
    // Set by hand, because no platform backend supplies the display size or the time step.
    io.DeltaTime = 1.0f / 60;
    // Each frame is built and ended, but only the last frame's draw data is rendered below.
    for (int frame = 0; frame < frames; ++frame) {
        ImGui_ImplSDLRenderer_NewFrame();
        ImGui::NewFrame();
        draw(frame);
        ImGui::Render();
    }
    // Cleared to opaque black first, so any pixel no draw list covers is black.
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    // Flushes the renderer's queued commands before its pixels are read back.
    SDL_RenderFlush(renderer);
    img = ReadRenderer(renderer);
    // Teardown runs in reverse order of setup: the backend, then the context, then the renderer
    // and the surface.
    ImGui_ImplSDLRenderer_Shutdown();
    DestroyInspectContext();
    // Restored only if a context was current on entry.
    if (previous) ImGui::SetCurrentContext(previous);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return img;
}

RgbImage DrawCasePicture(const PairReport& report, const std::string& source) {
    // A single frame, drawn straight onto the background draw list.
    return DrawOffscreen(kPictureWidth, kPictureHeight, 1, [&](int) {
        SceneInput in;
        // The canvas is the picture less the caption strip, so 800 x 572 with these sizes.
        in.canvas = {0, 0, double(kPictureWidth), double(kPictureHeight) - kCaptionHeight};
        // The camera is fitted to the pair within that canvas, starting from a default camera.
        in.camera = CameraFit(in.camera, in.canvas, report.pair);
        in.measure = ImGuiTextMeasure();
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        DrawScene(list, BuildScene(in, report), in.canvas, 1.0);
        // The caption is drawn after the scene, so it lies on top of it.
        Caption(list, report, source, in);
    });
}

std::string SavePng(const std::string& path, const std::string& png) {
    const std::string reason = WriteFileAtomically(path, png.data(), png.size());
    // On failure the message reads, for example, cannot write "out.png": followed by the reason.
    // On success the result stays empty.
    return reason.empty() ? reason : "cannot write \"" + path + "\": " + reason;
}

bool WriteCasePicture(const PairReport& report, const std::string& source, const std::string& path,
                      std::string& error) {
    const std::string png = EncodePng(DrawCasePicture(report, source));
    // No bytes means either the drawing or the encoding failed, and SDL's last error is appended
    // to the message.
    if (png.empty()) {
        error = std::string("cannot draw the picture: ") + SDL_GetError();
        return false;
    }
    error = SavePng(path, png);
    return error.empty();
}

std::string ScreenshotName() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // The milliseconds within the current second, from 0 to 999, for the name's last field.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r fills the caller's `local` instead of a shared static struct.
    localtime_r(&t, &local);
    char buf[64];
    // The fields are zero-padded so that names sort by time. For example, 14:05:09.042 gives the
    // part -140509-042.
    std::snprintf(buf, sizeof buf, "boxbed-inspect-%04d%02d%02d-%02d%02d%02d-%03d.png", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(ms));
    return buf;
}

}  // namespace boxbed
