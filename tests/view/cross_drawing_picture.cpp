// One pair's scene drawn by the inspector's Dear ImGui drawer (off screen,
// as the batch pictures are) and written by the SVG writer, for the
// cross-drawing test to compare with matplotlib's drawing of the same scene.
//   cross_drawing_picture X Y ANGLE W H  X Y ANGLE W H  WIDTH HEIGHT OUT.png OUT.svg
// The scene is the one boxbed.scene(a, b, width=WIDTH, height=HEIGHT) gives.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <imgui.h>

#include <boxbed/inspect/ui/InspectCanvas.hpp>
#include <boxbed/inspect/ui/InspectPicture.hpp>
#include <boxbed/view/SceneSvg.hpp>

using namespace boxbed;

int main(int argc, char** argv) {
    if (argc != 15) {
        std::fprintf(stderr, "usage: %s A(x y angle w h) B(x y angle w h) WIDTH HEIGHT OUT.png OUT.svg\n", argv[0]);
        return 2;
    }
    std::array<Body, 2> pair{};
    for (int k = 0; k < 2; ++k) {
        const char* const* v = argv + 1 + 5 * k;
        pair[std::size_t(k)].position = Vec2{std::strtof(v[0], nullptr), std::strtof(v[1], nullptr)};
        pair[std::size_t(k)].rotation = std::strtof(v[2], nullptr);
        pair[std::size_t(k)].width = Vec2{std::strtof(v[3], nullptr), std::strtof(v[4], nullptr)};
    }
    const int width = std::atoi(argv[11]), height = std::atoi(argv[12]);
    SceneInput in;
    in.canvas = {0, 0, double(width), double(height)};
    in.camera = CameraFit(in.camera, in.canvas, pair);
    const Scene scene = BuildScene(in, CoreViewPair(pair));
    const RgbImage image = DrawOffscreen(width, height, 1, [&](int) {
        DrawScene(ImGui::GetBackgroundDrawList(), scene, in.canvas, 1.0);
    });
    const std::string png = EncodePng(image);
    if (png.empty() || !SavePng(argv[13], png).empty()) {
        std::fprintf(stderr, "cannot write %s\n", argv[13]);
        return 1;
    }
    std::ofstream(argv[14]) << SceneSvg(scene);
    return 0;
}
