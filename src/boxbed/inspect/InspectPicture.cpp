/*
 * Draws a case's scene offscreen, encodes it as PNG and writes it to a file; it also names
 * screenshots by the local time. WriteCasePicture runs the chain: DrawCasePicture renders with
 * ImGui into a software SDL renderer on a surface, ReadRenderer copies the pixels back, EncodePng
 * compresses them in memory, and SavePng writes them atomically. Each drawing or reading failure
 * yields an empty image, which EncodePng turns into an empty string, so one emptiness test covers
 * the whole chain.
 */
#include <boxbed/inspect/InspectPicture.hpp>

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include <boxbed/inspect/InspectCanvas.hpp>
#include <boxbed/inspect/InspectScene.hpp>
#include <boxbed/platform/AtomicFile.hpp>

namespace boxbed {

namespace {

void Collect(void* context, void* data, int size) {
    // stb calls this once per chunk; each chunk is appended to the std::string passed as context,
    // so the PNG builds up in memory.
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), std::size_t(size));
}

}  // namespace

std::string EncodePng(const RgbImage& image) {
    std::string out;
    if (image.width <= 0 || image.height <= 0) return out;
    // Rows are tightly packed RGB24, so the stride is width * 3; a failed encoding drops any
    // partial output.
    if (!stbi_write_png_to_func(&Collect, &out, image.width, image.height, 3, image.rgb.data(), image.width * 3))
        out.clear();
    return out;
}

RgbImage ReadRenderer(SDL_Renderer* renderer) {
    RgbImage img;
    if (SDL_GetRendererOutputSize(renderer, &img.width, &img.height) != 0) return {};
    // Both sizes become size_t before multiplying, so a large canvas cannot overflow int.
    img.rgb.resize(std::size_t(img.width) * std::size_t(img.height) * 3);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, img.rgb.data(), img.width * 3) != 0) return {};
    return img;
}

RgbImage DrawCasePicture(const PairReport& report, const std::string& source) {
    (void)source;
    RgbImage img;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kPictureWidth, kPictureHeight, 32, SDL_PIXELFORMAT_RGB888);
    if (!surface) return img;
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (!renderer) {
        SDL_FreeSurface(surface);
        return img;
    }
    // A context of its own: the batch mode has no window and no platform backend.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    CreateInspectContext(1.0);
    ImGui_ImplSDLRenderer_Init(renderer);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(float(kPictureWidth), float(kPictureHeight));
    // ImGui::NewFrame needs a positive time step; one 60 Hz frame serves.
    io.DeltaTime = 1.0f / 60;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui::NewFrame();
    SceneInput in;
    in.canvas = {0, 0, double(kPictureWidth), double(kPictureHeight)};
    in.camera = CameraFit(in.camera, in.canvas, report.pair);
    DrawScene(ImGui::GetBackgroundDrawList(), BuildScene(in, report), in.canvas, 1.0);
    ImGui::Render();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    // Flushing first makes the read-back see every queued draw.
    SDL_RenderFlush(renderer);
    img = ReadRenderer(renderer);
    // The backend is shut down before its context is destroyed, and the renderer is destroyed only
    // after both.
    ImGui_ImplSDLRenderer_Shutdown();
    DestroyInspectContext();
    if (previous) ImGui::SetCurrentContext(previous);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return img;
}

std::string SavePng(const std::string& path, const std::string& png) {
    const std::string reason = WriteFileAtomically(path, png.data(), png.size());
    // An empty reason means success and is returned as is; otherwise the quoted path is prefixed.
    return reason.empty() ? reason : "cannot write \"" + path + "\": " + reason;
}

bool WriteCasePicture(const PairReport& report, const std::string& source, const std::string& path,
                      std::string& error) {
    const std::string png = EncodePng(DrawCasePicture(report, source));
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
    // The milliseconds past the second keep names distinct within one second: 12:03:04.250 ends in
    // "-120304-250.png".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&t, &local);
    char buf[64];
    std::snprintf(buf, sizeof buf, "boxbed-inspect-%04d%02d%02d-%02d%02d%02d-%03d.png", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(ms));
    return buf;
}

}  // namespace boxbed
