// The program's picture in a real window, to the pixel: run under an Xvfb of
// its own and answered "No" (a window), it shows on black exactly the white
// pixels that the rasterisation rules give for the four vertices DrawBody
// makes of the frame loop's box — worked out here from the box itself.
#include "RasterRule.hpp"
#include "X11Harness.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace boxbed {
namespace {

using namespace std::chrono_literals;

constexpr auto kWindowAppears = 5s;
constexpr auto kPictureSettles = 3s;
constexpr auto kPromptExit = 2s;
constexpr auto kToolRuns = 5s;

std::string Path(const std::string& what) { return std::string(BOXBED_E2E_OUT_DIR) + "/picture." + what; }

float Single(double v) { return static_cast<float>(v); }

// DrawBody's vertices for a 50 x 50 body turned by 45 radians at `centre`:
// corners (-25, -25), (25, -25), (25, 25), (-25, 25) turned by the matrix of
// a rotation about Z (single entries), each step computed in double and
// stored as a single.
std::vector<RulePoint> BoxVertices(float cx, float cy) {
    const float c = Single(std::cos(45.0)), s = Single(std::sin(45.0));
    const float corners[4][2] = {{-25, -25}, {25, -25}, {25, 25}, {-25, 25}};
    std::vector<RulePoint> v;
    for (const auto& k : corners) {
        const float x = Single(double(k[0]) * c + double(k[1]) * -s);
        const float y = Single(double(k[0]) * s + double(k[1]) * c);
        v.push_back({Single(double(cx) + x), Single(double(cy) + y)});
    }
    return v;
}

// The white pixels of the picture; false when any pixel is neither white
// nor black.
bool WhitePixels(const Picture& p, PixelSet& white) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Rgb& c = p.at(x, y);
            if (c == Rgb{255, 255, 255})
                white.Set(x, y);
            else if (!(c == Rgb{0, 0, 0}))
                return false;
        }
    return true;
}

TEST(ProgramPicture, TheBoxIsExactlyThePixelsTheRulesGiveForItsVertices) {
    Xvfb server(Path("xvfb.log"));
    if (!server.failure().empty()) GTEST_SKIP() << "no X server to run in: " << server.failure();
    Display* d = OpenDisplay(server.display());
    ASSERT_NE(d, nullptr) << "cannot connect to Xvfb on " << server.display();
    const auto env = ChildEnvironment({"DISPLAY=" + server.display(), "LC_ALL=C"}, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
    Child program(Launch{.argv = {BOXBED_PROGRAM}, .env = env, .out = Path("out"), .ownGroup = true});
    ASSERT_GT(program.pid(), 0) << "fork failed";
    const auto xdotool = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, ChildEnvironment({"DISPLAY=" + server.display()}, {}), Path("xdotool.log"), kToolRuns);
    };

    const Window question = WaitForWindowTitled(d, "Options", kWindowAppears, program);
    ASSERT_NE(question, 0u) << "no question; the program printed: " << ReadFile(Path("out"));
    ASSERT_TRUE(xdotool({"key", "--window", std::to_string(question), "Escape"}));  // No: a window
    const Window main = WaitForWindowTitled(d, "2", kWindowAppears, program);
    ASSERT_NE(main, 0u) << "no frame; the program printed: " << ReadFile(Path("out"));
    const auto client = ClientRect(d, main);
    ASSERT_TRUE(client);

    // The centre is half the client area, not rounded.
    const float cx = Single(client->width / 2.0), cy = Single(client->height / 2.0);
    const PixelSet want = FanByRule(client->width, client->height, BoxVertices(cx, cy));
    PixelSet got(client->width, client->height);
    bool plain = false;
    PollFor(
        [&] {
            const auto picture = Grab(d, *client);
            if (!picture) return false;
            got = PixelSet(client->width, client->height);
            plain = WhitePixels(*picture, got);
            return plain && got == want;
        },
        kPictureSettles);
    EXPECT_TRUE(plain) << "pixels other than white and black";
    EXPECT_TRUE(SameSet(got, want)) << "client area " << client->width << "x" << client->height << ", centre ("
                                    << cx << ", " << cy << ")";
    EXPECT_GT(want.Count(), 2400);

    ASSERT_TRUE(xdotool({"key", "Escape"}));
    const auto status = program.Wait(kPromptExit);
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
    XCloseDisplay(d);
}

}  // namespace
}  // namespace boxbed
