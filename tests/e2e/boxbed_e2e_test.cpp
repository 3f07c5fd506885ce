// End to end, as a person uses it: the built program runs under an Xvfb of
// its own, the start-up question is answered with a key, the window's title and
// the pixels on the screen are read back, and the program is ended with Escape
// or a close request. No window manager runs, so the close request is sent the
// way a window manager would send it.
#include "RasterRule.hpp"
#include "X11Harness.hpp"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace boxbed {
namespace {

using namespace std::chrono_literals;

// Every wait is bounded; together they keep one case far below ten seconds.
constexpr auto kWindowAppears = 5s;
constexpr auto kPictureSettles = 3s;
constexpr auto kPromptExit = 2s;
constexpr auto kToolRuns = 5s;

std::string OutDir() { return BOXBED_E2E_OUT_DIR; }

// ---------------------------------------------------------------- pictures

bool IsBlack(const Rgb& c) { return c.r <= 8 && c.g <= 8 && c.b <= 8; }
// Full screen runs in 16-bit colour, where white may come back one step short.
bool IsWhite(const Rgb& c) { return c.r >= 247 && c.g >= 247 && c.b >= 247; }
bool IsLit(const Rgb& c) { return c.r + c.g + c.b >= 3 * 128; }

// The square the program should show, in the picture's pixel coordinates: its
// centre, half side, and turn. A positive angle turns clockwise on the screen
// (y grows downward): a corner (x, y) goes to (x cos a − y sin a, x sin a + y cos a).
struct Square {
    double cx, cy, half, angle;

    // How far outside the square's outline a point lies, measured along the
    // square's own axes: negative inside. It never exceeds the true distance,
    // so a margin on it is a safe margin.
    double Outside(double px, double py) const {
        const double dx = px - cx, dy = py - cy, c = std::cos(angle), s = std::sin(angle);
        const double u = dx * c + dy * s, v = -dx * s + dy * c;  // turned back by −angle
        return std::max(std::abs(u), std::abs(v)) - half;
    }
};

// Pixels clearly inside the square that are not white, plus pixels clearly
// outside it that are not black; pixels within `margin` of the outline may be
// either (rasterisation rules, scaling).
int Mismatches(const Picture& p, const Square& s, double margin) {
    int bad = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const double o = s.Outside(x + 0.5, y + 0.5);
            if (o < -margin && !IsWhite(p.at(x, y))) ++bad;
            if (o > margin && !IsBlack(p.at(x, y))) ++bad;
        }
    return bad;
}

struct LitArea { double count = 0, cx = 0, cy = 0; };

LitArea Lit(const Picture& p) {
    LitArea a;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (IsLit(p.at(x, y))) { a.count += 1; a.cx += x + 0.5; a.cy += y + 0.5; }
    if (a.count > 0) { a.cx /= a.count; a.cy /= a.count; }
    return a;
}

// The picture's white pixels; false when a pixel is neither white nor black.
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

// Polls the screen until it shows the expected square, and returns the last
// read either way: the window is shown (in its background colour) and titled
// before the first frame is presented.
std::optional<Picture> PictureOf(Display* d, const Rect& r, const Square& expected, double margin) {
    std::optional<Picture> last;
    PollFor(
        [&] {
            last = Grab(d, r);
            return last && Mismatches(*last, expected, margin) == 0;
        },
        kPictureSettles);
    return last;
}

// ---------------------------------------------------------------- the cases

enum class Answer { Yes, No };
enum class Ending { EscapeKey, CloseRequest };

struct Case {
    const char* name;
    Answer answer;
    const char* key;  // that answers the question, as xdotool names it
    Ending ending;
    const char* screenshot;  // saved in the build folder
};

std::ostream& operator<<(std::ostream& o, const Case& c) { return o << c.name; }

// The box of the frame loop: 50×50, turned by 45 radians (≈ 58.3° clockwise),
// and the turns a slip would give instead; each must be told apart.
constexpr double kHalfSide = 25.0;
constexpr double kBoxAngle = 45.0;
struct WrongTurn { const char* what; double angle; };

constexpr std::array kWrongTurns{
    WrongTurn{"turned the other way", -45.0},
    WrongTurn{"turned by 45 degrees", std::numbers::pi / 4},
    WrongTurn{"not turned", 0.0},
};

// DrawBody's vertices for a 50 x 50 body turned by 45 radians at (cx, cy):
// corners (-25, -25), (25, -25), (25, 25), (-25, 25) turned by the matrix of
// a rotation about Z (single entries), each step computed in double and
// stored as a single.
std::vector<RulePoint> BoxVertices(float cx, float cy) {
    const auto single = [](double v) { return static_cast<float>(v); };
    const float c = single(std::cos(kBoxAngle)), s = single(std::sin(kBoxAngle));
    const float corners[4][2] = {{-25, -25}, {25, -25}, {25, 25}, {-25, 25}};
    std::vector<RulePoint> v;
    for (const auto& k : corners) {
        const float x = single(double(k[0]) * c + double(k[1]) * -s);
        const float y = single(double(k[0]) * s + double(k[1]) * c);
        v.push_back({single(double(cx) + x), single(double(cy) + y)});
    }
    return v;
}

class EndToEnd : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // Children that the program leaves behind come back to us to be seen.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        server_.emplace(Path("xvfb.log"));
        if (!server_->failure().empty()) GTEST_SKIP() << "no X server to run in: " << server_->failure();
        // The X server accepts clients once it has reported its display.
        display_ = OpenDisplay(server_->display());
        ASSERT_NE(display_, nullptr) << "cannot connect to Xvfb on " << server_->display();
    }
    void TearDown() override {
        if (display_ != nullptr) XCloseDisplay(display_);
        server_.reset();
    }

    // Files of this case in the build folder, apart from those of the others
    // when CTest runs cases side by side.
    static std::string Path(const std::string& what) { return OutDir() + "/" + GetParam().name + "." + what; }

    // The program under test, in a process group of its own with whatever it
    // forks (the message box is drawn by a forked child). LC_ALL=C: the titles
    // are then plain strings; no video driver forced from outside, no Wayland
    // to prefer.
    Launch ProgramLaunch() const {
        return {.argv = {BOXBED_PROGRAM},
                .env = ChildEnvironment({"DISPLAY=" + server_->display(), "LC_ALL=C"},
                                        {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}),
                .out = Path("out"),
                .ownGroup = true};
    }

    // xdotool on this case's display, run to its end.
    testing::AssertionResult Xdotool(const std::vector<std::string>& args) const {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, ChildEnvironment({"DISPLAY=" + server_->display()}, {}), Path("xdotool.log"), kToolRuns);
    }

    std::optional<Xvfb> server_;
    Display* display_ = nullptr;
};

TEST_P(EndToEnd, QuestionPictureEnding) {
    const Case& c = GetParam();
    const bool fullScreen = c.answer == Answer::Yes;
    const auto started = Clock::now();
    Child program(ProgramLaunch());
    ASSERT_GT(program.pid(), 0) << "fork failed";
    const auto output = [&] { return ReadFile(Path("out")); };

    // The start-up question, answered as a person would.
    const Window question = WaitForWindowTitled(display_, "Options", kWindowAppears, program);
    ASSERT_NE(question, 0u) << "no \"Options\" message box within " << Seconds(kWindowAppears) << " s; program "
                            << (program.Running() ? "still running" : "ended") << "; it printed: " << output();
    const auto asked = Clock::now();
    ASSERT_TRUE(Xdotool({"key", "--window", std::to_string(question), c.key}));

    // The main window, once a frame has written the count into its title.
    const Window main = WaitForWindowTitled(display_, "2", kWindowAppears, program);
    ASSERT_NE(main, 0u) << "no window titled \"2\" within " << Seconds(kWindowAppears) << " s of the answer; program "
                        << (program.Running() ? "still running" : "ended") << "; it printed: " << output();
    const auto titled = Clock::now();
    const auto client = ClientRect(display_, main);
    ASSERT_TRUE(client);
    std::printf("[ info ] question after %.3f s, title \"2\" %.3f s after the answer; client area %dx%d at (%d, %d)\n",
                Seconds(asked - started), Seconds(titled - asked), client->width, client->height, client->x,
                client->y);

    // What is on the screen: for a window its client area, for full screen the
    // whole screen, which the 640×480 picture must fill (scaled by 1.6).
    const Rect area = fullScreen ? Rect{0, 0, kScreenWidth, kScreenHeight} : *client;
    if (fullScreen) {
        EXPECT_EQ(client->x, 0);
        EXPECT_EQ(client->y, 0);
        EXPECT_EQ(client->width, kScreenWidth);
        EXPECT_EQ(client->height, kScreenHeight);
    }
    const double scale = fullScreen ? kScreenHeight / 480.0 : 1.0;
    const double cx = fullScreen ? 320.0 * scale : area.width / 2.0;
    const double cy = fullScreen ? 240.0 * scale : area.height / 2.0;
    const double margin = fullScreen ? 1.5 * scale + 1.0 : 1.5;
    const Square right{cx, cy, kHalfSide * scale, kBoxAngle};

    const auto picture = PictureOf(display_, area, right, margin);
    ASSERT_TRUE(picture) << "cannot read the screen";
    std::printf("[ info ] picture read %.3f s after the title\n", Seconds(Clock::now() - titled));
    EXPECT_TRUE(SavePng(*picture, OutDir() + "/" + c.screenshot));
    const LitArea lit = Lit(*picture);
    const double side = 2 * kHalfSide * scale;
    std::printf("[ info ] lit pixels %.0f (expected about %.0f), centroid (%.2f, %.2f), expected (%.2f, %.2f)\n",
                lit.count, side * side, lit.cx, lit.cy, cx, cy);
    EXPECT_NEAR(lit.count, side * side, 0.04 * side * side);
    // One pixel of the 640×480 picture either way: where a renderer puts pixel
    // centres (at whole or half coordinates) may move the square by half of one.
    EXPECT_NEAR(lit.cx, cx, scale);
    EXPECT_NEAR(lit.cy, cy, scale);

    EXPECT_EQ(Mismatches(*picture, right, margin), 0)
        << "pixels off the white 50x50 square turned 45 rad clockwise on black";
    for (const auto& wrong : kWrongTurns) {
        const Square other{cx, cy, kHalfSide * scale, wrong.angle};
        EXPECT_GT(Mismatches(*picture, other, margin), 100) << "the picture looks " << wrong.what;
    }
    // Windowed the picture is shown as it is: exactly the pixels that the
    // rasterisation rules give for DrawBody's vertices, white on black.
    if (!fullScreen) {
        const PixelSet want = FanByRule(area.width, area.height, BoxVertices(float(cx), float(cy)));
        PixelSet got(area.width, area.height);
        EXPECT_TRUE(WhitePixels(*picture, got)) << "pixels other than white and black";
        EXPECT_TRUE(SameSet(got, want)) << "the box by the rules, about (" << cx << ", " << cy << ")";
    }

    // The ending: Escape, or the close request of a window manager.
    const auto ending = Clock::now();
    if (c.ending == Ending::EscapeKey) {
        ASSERT_TRUE(Xdotool({"key", "Escape"}));
    } else {
        SendCloseRequest(display_, main);
    }
    const auto status = program.Wait(kPromptExit);
    ASSERT_TRUE(status) << "still running " << Seconds(kPromptExit) << " s after "
                        << (c.ending == Ending::EscapeKey ? "Escape" : "the close request");
    const auto ended = Clock::now();
    std::printf("[ info ] ended %.3f s after %s with %s; whole run %.3f s\n", Seconds(ended - ending),
                c.ending == Ending::EscapeKey ? "Escape" : "the close request", DescribeStatus(*status).c_str(),
                Seconds(ended - started));
    EXPECT_TRUE(NoSanitizerReport(*status, output()));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
    EXPECT_TRUE(program.GroupGone(1s)) << "a process of the program (the message box?) outlived it";
    // A second, failing shutdown would show here: the program prints nothing.
    EXPECT_EQ(output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Boxbed, EndToEnd,
    testing::Values(Case{"WindowedEscape", Answer::No, "Escape", Ending::EscapeKey, "boxbed-window.png"},
                    Case{"FullScreenEscape", Answer::Yes, "Return", Ending::EscapeKey, "boxbed-fullscreen.png"},
                    Case{"WindowedCloseRequest", Answer::No, "Escape", Ending::CloseRequest, "boxbed-close.png"},
                    // A Yes/No question also answers to Y and N, either case.
                    Case{"KeyY", Answer::Yes, "y", Ending::EscapeKey, "boxbed-key-y.png"},
                    Case{"KeyShiftY", Answer::Yes, "Y", Ending::EscapeKey, "boxbed-key-shift-y.png"},
                    Case{"KeyN", Answer::No, "n", Ending::EscapeKey, "boxbed-key-n.png"},
                    Case{"KeyShiftN", Answer::No, "N", Ending::EscapeKey, "boxbed-key-shift-n.png"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace boxbed
