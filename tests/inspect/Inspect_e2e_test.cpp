// boxbed-inspect as a person uses it: the built program in an Xvfb of its
// own, driven with xdotool: a case file opened, B dragged, the case copied
// (C), the next case (a unit-sized pair) zoomed into with the wheel, and F12:
// the PNG is the window's size and shows both boxes' colours and the contact
// marks where the core puts them. Also its command line and batch mode as a
// process, which need no display.
#include <gtest/gtest.h>

// Ours before X11's (the harness brings it), whose macros (None, ...) would
// clash with our names.
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/InspectCamera.hpp>
#include <boxbed/inspect/InspectCases.hpp>
#include <boxbed/inspect/InspectPalette.hpp>
#include <boxbed/inspect/InspectScene.hpp>
#include <boxbed/inspect/InspectState.hpp>

#include "X11Harness.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include <array>
#include <csignal>
#include <cstring>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace boxbed {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 10s;  // the bound on every wait; each is a poll
// The window's layout at --scale 1 (InspectWindow, InspectPanels).
constexpr int kWindowWidth = 1000, kWindowHeight = 700, kPanel = 380;

std::string OutDir() { return BOXBED_INSPECT_E2E_OUT_DIR; }

// Our environment with `set` added: no video driver forced from outside, no
// Wayland to prefer.
std::vector<std::string> Environment(const std::vector<std::string>& set) {
    return ChildEnvironment(set, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    Rgba at(int x, int y) const {
        const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
        return Rgba{rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

std::optional<Image> ReadPng(const std::string& path) {
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 3);
    if (!data) return std::nullopt;
    Image img{w, h, std::vector<std::uint8_t>(data, data + std::size_t(w) * std::size_t(h) * 3)};
    stbi_image_free(data);
    return img;
}

// ---------------------------------------------------------------- the command line

TEST(InspectCommandLine, HelpOptionsAndTheBatchModesStatuses) {
    const std::string dir = OutDir() + "/inspect-cli";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string agree = dir + "/agree.txt", differs = dir + "/differs.txt", unreadable = dir + "/bad.txt";
    std::ofstream(agree) << "# a pair alone, and one with its results\nboxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2\n"
                         << FormatCaseLine({InspectBox({0, 0}, 0, {1, 1}, 2), InspectBox({0.9f, 0.2f}, 0.3f, {1, 1}, 1)})
                         << "\n";
    std::ofstream(differs) << "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2 count 1 axis FaceAX contact -0.5 1 1 0 0 1 2\n";
    std::ofstream(unreadable) << "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2\nboxbed-case B\n";
    struct Row {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    };
    const Row rows[] = {
        {{"--help"}, 0, "Usage: boxbed-inspect", ""},
        {{"-h"}, 0, "left-drag", ""},
        {{"--bogus"}, 2, "", "boxbed-inspect: unknown option \"--bogus\"\nTry \"boxbed-inspect --help\".\n"},
        {{"--case", "boxbed-case A 1"}, 2, "", "boxbed-inspect: --case: "},
        {{"--png", dir}, 2, "", "--png goes with --batch"},
        {{"--batch", agree}, 0, "{\"line\": 3, ", ""},
        {{"--batch=" + agree, "--png=" + dir + "/pictures"}, 0, "\"recorded\": \"same\"}", ""},
        {{"--batch", differs}, 1, "\"recorded\": \"differs\"}", "differs.txt:1: "},
        {{"--batch", unreadable}, 2, "{\"line\": 1, ", "bad.txt:2: "},
        {{"--cases", dir + "/none.txt"}, 2, "", "none.txt"},
        // No display at all: the window cannot open, and says so.
        {{}, 2, "", "boxbed-inspect: "},
    };
    for (const Row& r : rows) {
        std::vector<std::string> argv{BOXBED_INSPECT_PROGRAM};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        const std::string name = r.args.empty() ? "(none)" : r.args[0];
        const std::string out = dir + "/out", err = dir + "/err";
        Child c(Launch{.argv = argv, .env = Environment({"DISPLAY="}), .out = out, .err = err});
        const auto s = c.Wait(kWait);
        ASSERT_TRUE(s) << name << " did not end";
        EXPECT_TRUE(WIFEXITED(*s) && WEXITSTATUS(*s) == r.status) << name << ": " << DescribeStatus(*s);
        EXPECT_NE(ReadFile(out).find(r.out), std::string::npos) << name << ": " << ReadFile(out);
        EXPECT_NE(ReadFile(err).find(r.err), std::string::npos) << name << ": " << ReadFile(err);
        if (r.status == 0) {
            EXPECT_EQ(ReadFile(err), "") << name;
        }
    }
    // One 800x600 picture per case, named by its line.
    for (int line : {2, 3}) {
        const auto img = ReadPng(dir + "/pictures/case-" + std::to_string(line) + ".png");
        ASSERT_TRUE(img) << "no picture for line " << line;
        EXPECT_EQ(img->width, 800);
        EXPECT_EQ(img->height, 600);
    }
}

// ---------------------------------------------------------------- the window

class InspectWindow : public testing::Test {
protected:
    void SetUp() override {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        // Each test its own files: ctest runs the tests of this fixture side by side.
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        server_.emplace(OutDir() + "/inspect-xvfb-" + name + ".log");
        if (!server_->failure().empty()) GTEST_SKIP() << "no X server to run in: " << server_->failure();
        display_ = server_->display();
        x_ = OpenDisplay(display_);
        ASSERT_NE(x_, nullptr) << "cannot connect to Xvfb on " << display_;
        work_ = OutDir() + "/inspect-work-" + name;
        out_ = work_ + "/stdout";
        err_ = work_ + "/stderr";
        toolLog_ = OutDir() + "/inspect-tool-" + name + ".log";
        std::filesystem::remove_all(work_);
        std::filesystem::create_directories(work_ + "/shots");
    }
    void TearDown() override {
        if (x_) XCloseDisplay(x_);
        server_.reset();
    }
    testing::AssertionResult Xdotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunTool(argv, Environment({"DISPLAY=" + display_}), toolLog_, kWait);
    }
    // The inspector on this fixture's display, in its work folder, with its
    // output in out_ and err_; in a group of its own, so that all of it goes.
    void StartInspector(Child& program, std::vector<std::string> args) {
        args.insert(args.begin(), BOXBED_INSPECT_PROGRAM);
        for (const char* a : {"--scale", "1", "--shots", "shots"}) args.push_back(a);
        program.Start(Launch{.argv = args,
                             .env = Environment({"DISPLAY=" + display_, "LC_ALL=C"}),
                             .out = out_,
                             .err = err_,
                             .dir = work_,
                             .ownGroup = true});
    }
    // Its window, once it shows the starting pair's title; 0 if it never does.
    Window WaitForInspector(Child& program) {
        return WaitForWindowTitled(x_, "2 contacts - boxbed-inspect", kWait, program);
    }

    // The first line of standard output after `from` that starts with `prefix`.
    std::optional<std::string> Printed(const std::string& path, const std::string& prefix, std::size_t from = 0) {
        return PollFor([&]() -> std::optional<std::string> {
            const std::string o = ReadFile(path);
            const auto at = o.find(prefix, from);
            if (at == std::string::npos || o.find('\n', at) == std::string::npos) return std::nullopt;
            return o.substr(at, o.find('\n', at) - at);
        }, kWait);
    }

    std::optional<Xvfb> server_;
    std::string display_;
    Display* x_ = nullptr;
    std::string work_;
    std::string out_, err_;
    std::string toolLog_;
};

std::string Px(double v) { return std::to_string(int(std::lround(v))); }

TEST_F(InspectWindow, DragCopyStepZoomAndScreenshot) {
    const auto start = InspectDefaultPair();
    const std::array<Body, 2> unit{InspectBox({0, 0}, 0, {1, 1}, kInspectMassA),
                                   InspectBox({0.9f, 0.2f}, 0.3f, {1, 1}, kInspectMassB)};
    const std::string cases = work_ + "/cases.txt";
    std::ofstream(cases) << FormatCaseLine(start) << "\n" << FormatCaseLine(unit) << "\n";
    const std::string& out = out_;
    const std::string& err = err_;
    Child program;
    StartInspector(program, {"--cases", cases});
    ASSERT_GT(program.pid(), 0);

    const Window window = WaitForInspector(program);
    ASSERT_NE(window, 0u) << "no window; stderr: " << ReadFile(err);
    const auto area = ClientRect(x_, window);
    ASSERT_TRUE(area);
    const Rect client = *area;
    ASSERT_EQ(client.width, kWindowWidth);
    ASSERT_EQ(client.height, kWindowHeight);
    const CanvasRect canvas{0, 0, double(kWindowWidth - kPanel), double(kWindowHeight)};
    // Each case opens fitted to its pair.
    InspectCamera cam = CameraFit({}, canvas, start);
    auto screen = [&](double wx, double wy) {
        const DPoint p = WorldToScreen(cam, canvas, wx, wy);
        return std::array<std::string, 2>{Px(client.x + p.x), Px(client.y + p.y)};
    };

    // Drag B by (-20, +35) world units, grabbing it off its centre, through two motions.
    const Vec2 b = start[1].position;
    const auto from = screen(b.x + 8, b.y + 12), mid = screen(b.x, b.y + 30), to = screen(b.x - 12, b.y + 47);
    ASSERT_TRUE(Xdotool({"mousemove", from[0], from[1], "mousedown", "1", "mousemove", mid[0], mid[1], "mousemove",
                         to[0], to[1], "mouseup", "1", "key", "c"}));
    // C: the pair as the program holds it, on standard output and at the end of the open file.
    const auto line = Printed(out, "boxbed-case");
    ASSERT_TRUE(line) << "no case printed; stdout: " << ReadFile(out) << " stderr: " << ReadFile(err);
    std::string why;
    const auto moved = ReadCaseLine(*line, &why);
    ASSERT_TRUE(moved) << *line << ": " << why;
    const double pixel = 1 / cam.scale;  // the drag lands to within a pixel
    EXPECT_NEAR(moved->pair[1].position.x, b.x - 20, pixel) << *line;
    EXPECT_NEAR(moved->pair[1].position.y, b.y + 35, pixel) << *line;
    EXPECT_EQ(moved->pair[0].position.x, start[0].position.x);
    ASSERT_TRUE(PollFor([&] { return ReadFile(cases).find(*line) != std::string::npos; }, kWait))
        << "not added to the open file: " << ReadFile(cases);

    // N: the next case, the unit-sized pair, fitted; then one wheel notch in.
    ASSERT_TRUE(Xdotool({"key", "n"}));
    std::array<Contact, 2> contacts{};
    const std::int32_t n = CollideBoxes(contacts, unit[0], unit[1]);
    ASSERT_GT(n, 0);
    ASSERT_TRUE(PollFor([&] { return WindowTitle(x_, window) == std::to_string(n) + (n == 1 ? " contact" : " contacts") +
                                                                    " - boxbed-inspect"; },
                        kWait));
    cam = CameraFit({}, canvas, unit);
    const DPoint wheelAt{canvas.width * 0.4, canvas.height * 0.45};
    ASSERT_TRUE(Xdotool({"mousemove", Px(client.x + wheelAt.x), Px(client.y + wheelAt.y), "click", "4"}));
    cam = CameraZoomAt(cam, canvas, wheelAt.x, wheelAt.y, kCameraWheelStep);
    ASSERT_GT(cam.scale, 100) << "a unit is a hundred pixels and more";

    // F12: a PNG of the window, in --shots, named on standard output.
    const std::size_t before = ReadFile(out).size();
    ASSERT_TRUE(Xdotool({"key", "F12"}));
    const auto saved = Printed(out, "screenshot saved to ", before);
    ASSERT_TRUE(saved) << "stdout: " << ReadFile(out) << " stderr: " << ReadFile(err);
    const std::filesystem::path path = saved->substr(std::string("screenshot saved to ").size());
    EXPECT_EQ(path.parent_path(), std::filesystem::canonical(work_ + "/shots"));
    EXPECT_EQ(path.extension(), ".png");
    const auto img = ReadPng(path.string());
    ASSERT_TRUE(img) << path << " is no PNG";
    EXPECT_EQ(img->width, client.width);
    EXPECT_EQ(img->height, client.height);
    std::filesystem::copy_file(path, OutDir() + "/boxbed-inspect.png",
                               std::filesystem::copy_options::overwrite_existing);

    // Both boxes' colours, and the contact marks on the core's points and nowhere else.
    std::vector<DPoint> points;
    for (std::int32_t i = 0; i < n; ++i)
        points.push_back(WorldToScreen(cam, canvas, contacts[std::size_t(i)].position.x,
                                       contacts[std::size_t(i)].position.y));
    int fills[2] = {0, 0}, stray = 0;
    std::vector<int> near(points.size(), 0);
    const double reach = kContactRadius + 1.5;
    for (int y = 0; y < int(canvas.height); ++y)
        for (int x = 0; x < int(canvas.width); ++x) {
            const Rgba c = img->at(x, y);
            for (int k = 0; k < 2; ++k) fills[k] += c == Palette::BoxFill[k];
            if (!(c == Palette::Contact)) continue;
            bool any = false;
            for (std::size_t k = 0; k < points.size(); ++k)
                if (std::hypot(x + 0.5 - points[k].x, y + 0.5 - points[k].y) <= reach) ++near[k], any = true;
            stray += !any;
        }
    EXPECT_GT(fills[0], 5000) << "box A's colour";
    EXPECT_GT(fills[1], 5000) << "box B's colour";
    for (std::size_t k = 0; k < points.size(); ++k) {
        std::printf("[ info ] contact %zu at (%.1f, %.1f): %d marker pixels\n", k, points[k].x, points[k].y, near[k]);
        // A filled disc of radius 5: some 60 pixels of the exact colour.
        EXPECT_GE(near[k], 40) << "contact " << k;
        const Rgba centre = img->at(int(points[k].x), int(points[k].y));
        EXPECT_EQ(centre, Palette::Contact) << "contact " << k << "'s centre";
    }
    EXPECT_EQ(stray, 0) << "contact-coloured pixels away from every contact";

    // Escape ends it, at once and cleanly.
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    const auto status = program.Wait(kWait);
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
    EXPECT_EQ(ReadFile(err), "");
}

// Ended by a signal, the window goes as on a quit and the process ends by
// that signal, so that whoever sent it sees it; nothing of it is left.
TEST_F(InspectWindow, EndedByASignalLeavesNothingAndEndsByIt) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        Child program;
        StartInspector(program, {});
        ASSERT_GT(program.pid(), 0);
        ASSERT_NE(WaitForInspector(program), 0u) << "no window; stderr: " << ReadFile(err_);
        ASSERT_EQ(kill(program.pid(), sig), 0);
        const auto status = program.Wait(kWait);
        ASSERT_TRUE(status) << "still running after the signal";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << DescribeStatus(*status);
        EXPECT_TRUE(program.GroupGone(kWait)) << "a process of the program outlived it";
        EXPECT_EQ(FindWindowTitled(x_, "2 contacts - boxbed-inspect"), 0u) << "its window is still there";
        EXPECT_TRUE(NoSanitizerReport(*status, ReadFile(err_)));
    }
}

}  // namespace
}  // namespace boxbed
