// boxbed-inspect as a person uses it: the built program in an Xvfb of its
// own, driven with xdotool: a case file opened, B dragged, the case copied
// (C), the next case (a unit-sized pair) zoomed into with the wheel, and F12:
// the PNG is the window's size and shows both boxes' colours and the contact
// marks where the core puts them. The default pair and the sixth committed
// case as a person sees them: both boxes where they overlap, a hovered
// contact's row lit, a drag right after the panel was scrolled, clicks on
// the panel after the window moved. Also its command line and batch mode as a
// process, which need no display.
#include <gtest/gtest.h>

// Ours before X11's (the harness brings it), whose macros (None, ...) would
// clash with our names.
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/view/Camera.hpp>
#include <boxbed/inspect/model/InspectCases.hpp>
#include <boxbed/view/Palette.hpp>
#include <boxbed/inspect/ui/InspectPanels.hpp>
#include <boxbed/inspect/model/InspectView.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/ui/InspectWindow.hpp>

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
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace boxbed {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 10s;  // the bound on every wait; each is a poll
// The window's layout at --scale 1 (InspectWindow, InspectPanels): four
// fifths of the screen, the panel at its first width.
constexpr int kWindowWidth = int(kScreenWidth * kInspectWindowShare);
constexpr int kWindowHeight = int(kScreenHeight * kInspectWindowShare);
constexpr int kPanel = int(kPanelWidth);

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

    // Escape ends the program at once and cleanly, having said nothing but
    // its confirmations.
    void EscapeEndsCleanly(Child& program);

    std::optional<Xvfb> server_;
    std::string display_;
    Display* x_ = nullptr;
    std::string work_;
    std::string out_, err_;
    std::string toolLog_;
};

std::string Px(double v) { return std::to_string(int(std::lround(v))); }

constexpr const char* kSaved = "boxbed-inspect: screenshot saved to ";

// Standard error holds the confirmations of F12 and C, and nothing else.
testing::AssertionResult OnlyConfirmations(const std::string& err) {
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t end = err.find('\n', at);
        const std::string line = err.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.rfind(kSaved, 0) != 0 && line.rfind("boxbed-inspect: case line copied and printed", 0) != 0)
            return testing::AssertionFailure() << "on standard error: " << line;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return testing::AssertionSuccess();
}

void InspectWindow::EscapeEndsCleanly(Child& program) {
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    const auto status = program.Wait(kWait);
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
    EXPECT_TRUE(OnlyConfirmations(ReadFile(err_)));
}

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

    // F12: a PNG of the window, in --shots, named on standard error (standard
    // output carries data only).
    const std::size_t before = ReadFile(err).size();
    ASSERT_TRUE(Xdotool({"key", "F12"}));
    const auto saved = Printed(err, kSaved, before);
    ASSERT_TRUE(saved) << "stdout: " << ReadFile(out) << " stderr: " << ReadFile(err);
    EXPECT_EQ(ReadFile(out).find("screenshot"), std::string::npos) << "standard output carries data only";
    const std::filesystem::path path = saved->substr(std::string(kSaved).size());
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
    EscapeEndsCleanly(program);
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


// ---------------------------------------------------------------- as a person sees it

using Pixel = std::array<int, 2>;

// The most common colour at these pixels.
Rgba Mode(const Image& img, const std::vector<Pixel>& at) {
    std::map<std::array<int, 3>, int> n;
    for (const Pixel& p : at) {
        const Rgba c = img.at(p[0], p[1]);
        ++n[{c.r, c.g, c.b}];
    }
    std::array<int, 3> best{};
    int most = -1;
    for (const auto& [c, k] : n)
        if (k > most) best = c, most = k;
    return Rgba{std::uint8_t(best[0]), std::uint8_t(best[1]), std::uint8_t(best[2])};
}

// The canvas's pixels, every `step`, inside A only, B only and both, kept
// `margin` pixels from the boxes' outlines and from `avoid` (the contacts).
struct Regions {
    std::vector<Pixel> onlyA, onlyB, both;
};
Regions Split(const InspectCamera& cam, const CanvasRect& canvas, const std::array<Body, 2>& pair,
              const std::vector<DPoint>& avoid, double margin, int step = 3) {
    auto grown = [&](Body b, double px) {
        b.width.x += float(2 * px / cam.scale);
        b.width.y += float(2 * px / cam.scale);
        return b;
    };
    Regions r;
    for (int y = 1; y < int(canvas.height); y += step)
        for (int x = 1; x < int(canvas.width); x += step) {
            bool near = false;
            for (const DPoint& a : avoid) near |= std::hypot(x - a.x, y - a.y) < 3 * margin;
            if (near) continue;
            const DPoint w = ScreenToWorld(cam, canvas, x + 0.5, y + 0.5);
            const bool inA = BoxContains(grown(pair[0], -margin), w.x, w.y);
            const bool inB = BoxContains(grown(pair[1], -margin), w.x, w.y);
            const bool nearA = BoxContains(grown(pair[0], margin), w.x, w.y);
            const bool nearB = BoxContains(grown(pair[1], margin), w.x, w.y);
            if (inA && inB) r.both.push_back({x, y});
            if (inA && !nearB) r.onlyA.push_back({x, y});
            if (inB && !nearA) r.onlyB.push_back({x, y});
        }
    return r;
}

std::string Hex(Rgba c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

int CountColour(const Image& img, Rgba c, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) n += img.at(x, y) == c;
    return n;
}

// The default pair: a hovered contact lights its row; with the overlap
// overlay off both boxes show where they overlap; and right after the panel
// is scrolled with the wheel, a drag over B moves B.
TEST_F(InspectWindow, DefaultPairHoverOverlapAndADragAfterAPanelScroll) {
    const auto start = InspectDefaultPair();
    Child program;
    StartInspector(program, {});
    ASSERT_GT(program.pid(), 0);
    const Window window = WaitForInspector(program);
    ASSERT_NE(window, 0u) << "no window; stderr: " << ReadFile(err_);
    const auto area = ClientRect(x_, window);
    ASSERT_TRUE(area);
    const Rect client = *area;
    ASSERT_EQ(client.width, kWindowWidth);
    ASSERT_EQ(client.height, kWindowHeight);
    const CanvasRect canvas{0, 0, double(kWindowWidth - kPanel), double(kWindowHeight)};
    const InspectCamera cam = CameraFit({}, canvas, start);
    auto screen = [&](double wx, double wy) {
        const DPoint p = WorldToScreen(cam, canvas, wx, wy);
        return std::array<std::string, 2>{Px(client.x + p.x), Px(client.y + p.y)};
    };
    auto shot = [&](const std::string& name) -> std::optional<Image> {
        const std::size_t before = ReadFile(err_).size();
        if (!Xdotool({"key", "F12"})) return std::nullopt;
        const auto saved = Printed(err_, kSaved, before);
        if (!saved) return std::nullopt;
        const std::string path = saved->substr(std::string(kSaved).size());
        std::filesystem::copy_file(path, OutDir() + "/" + name, std::filesystem::copy_options::overwrite_existing);
        return ReadPng(path);
    };
    std::array<Contact, 2> contacts{};
    const std::int32_t n = CollideBoxes(contacts, start[0], start[1]);
    ASSERT_EQ(n, 2);

    // The pointer on contact 0: its row in the panel is lit.
    const auto c0 = screen(contacts[0].position.x, contacts[0].position.y);
    ASSERT_TRUE(Xdotool({"mousemove", c0[0], c0[1]}));
    const auto hover = shot("inspect-default-hover.png");
    ASSERT_TRUE(hover) << "stderr: " << ReadFile(err_);
    EXPECT_GT(CountColour(*hover, kRowHighlight, int(canvas.width), client.width), 200) << "no row lit";

    // The overlay off, the pointer on an empty corner: no row lit, and the
    // overlap shows a colour of its own, neither box's alone.
    ASSERT_TRUE(Xdotool({"mousemove", Px(client.x + 4), Px(client.y + canvas.height - 4), "key", "o"}));
    const auto plain = shot("inspect-default.png");
    ASSERT_TRUE(plain);
    EXPECT_EQ(CountColour(*plain, kRowHighlight, 0, client.width), 0) << "a row lit with nothing hovered";
    std::vector<DPoint> marks;
    for (const Contact& c : contacts) marks.push_back(WorldToScreen(cam, canvas, c.position.x, c.position.y));
    const Regions regions = Split(cam, canvas, start, marks, 4);
    ASSERT_GT(regions.both.size(), 50u);
    ASSERT_GT(regions.onlyA.size(), 50u);
    ASSERT_GT(regions.onlyB.size(), 50u);
    const Rgba a = Mode(*plain, regions.onlyA), b = Mode(*plain, regions.onlyB), both = Mode(*plain, regions.both);
    std::printf("[ info ] A alone %s, B alone %s, both %s\n", Hex(a).c_str(), Hex(b).c_str(), Hex(both).c_str());
    EXPECT_NE(both, b) << "B hides A where they overlap";
    EXPECT_NE(both, a) << "A hides B where they overlap";

    // Three wheel notches over the panel, then at once a drag over B.
    const Vec2 bc = start[1].position;
    const auto from = screen(bc.x + 8, bc.y + 12), mid = screen(bc.x, bc.y + 30), to = screen(bc.x - 12, bc.y + 47);
    ASSERT_TRUE(Xdotool({"mousemove", Px(client.x + canvas.width + 150), Px(client.y + 400), "click", "--repeat", "3",
                         "5", "mousemove", from[0], from[1], "mousedown", "1", "mousemove", mid[0], mid[1],
                         "mousemove", to[0], to[1], "mouseup", "1", "key", "c"}));
    const auto line = Printed(out_, "boxbed-case");
    ASSERT_TRUE(line) << "no case printed; stderr: " << ReadFile(err_);
    const auto moved = ReadCaseLine(*line);
    ASSERT_TRUE(moved) << *line;
    const double pixel = 1 / cam.scale;
    EXPECT_NEAR(moved->pair[1].position.x, bc.x - 20, pixel) << *line;
    EXPECT_NEAR(moved->pair[1].position.y, bc.y + 35, pixel) << *line;
    EXPECT_EQ(moved->pair[0].position.x, start[0].position.x) << "A moved";
    EXPECT_EQ(moved->pair[0].position.y, start[0].position.y) << "A moved";

    EscapeEndsCleanly(program);
}

// The sixth committed case (a unit box at 45 degrees on a 20 x 2 box): both
// boxes show. Moved with no window manager, the window's panel still takes
// clicks where the pointer is: Fit (F), the toolbar's first button, undoes a
// pan. Made 1000 x 700, it still draws the whole window.
TEST_F(InspectWindow, SixthCaseAndPanelClicksAfterTheWindowMoves) {
    std::string why;
    const auto file = ReadCaseFile(BOXBED_INSPECT_CASES, &why);
    ASSERT_TRUE(file) << why;
    ASSERT_GE(file->entries.size(), 6u);
    const std::array<Body, 2> pair = file->entries[5].pair;
    std::array<Contact, 2> contacts{};
    const std::int32_t n = CollideBoxes(contacts, pair[0], pair[1]);
    ASSERT_GT(n, 0);
    Child program;
    StartInspector(program, {"--case", FormatCaseLine(pair)});
    ASSERT_GT(program.pid(), 0);
    const Window window = WaitForWindowTitled(x_, std::to_string(n) + (n == 1 ? " contact" : " contacts") +
                                                      " - boxbed-inspect", kWait, program);
    ASSERT_NE(window, 0u) << "no window; stderr: " << ReadFile(err_);
    auto shot = [&](const std::string& name) -> std::optional<Image> {
        const std::size_t before = ReadFile(err_).size();
        if (!Xdotool({"key", "F12"})) return std::nullopt;
        const auto saved = Printed(err_, kSaved, before);
        if (!saved) return std::nullopt;
        const std::string path = saved->substr(std::string(kSaved).size());
        std::filesystem::copy_file(path, OutDir() + "/" + name, std::filesystem::copy_options::overwrite_existing);
        return ReadPng(path);
    };
    const CanvasRect canvas{0, 0, double(kWindowWidth - kPanel), double(kWindowHeight)};
    const InspectCamera cam = CameraFit({}, canvas, pair);
    const auto first = shot("inspect-case6.png");
    ASSERT_TRUE(first) << "stderr: " << ReadFile(err_);
    // With the overlap overlay off, B shows where it lies over A.
    ASSERT_TRUE(Xdotool({"key", "o"}));
    const auto plain = shot("inspect-case6-plain.png");
    ASSERT_TRUE(plain);
    const Regions regions = Split(cam, canvas, pair, {}, 1.5, 1);
    ASSERT_GT(regions.onlyA.size(), 500u);
    ASSERT_GT(regions.both.size(), 30u);
    const Rgba a = Mode(*plain, regions.onlyA);
    std::size_t showsB = 0;
    for (const Pixel& p : regions.both) showsB += !(plain->at(p[0], p[1]) == a);
    EXPECT_GT(showsB * 2, regions.both.size()) << "B is hidden where it lies over A";

    // Moved without a window manager.
    ASSERT_TRUE(Xdotool({"windowmove", std::to_string(window), "140", "162"}));
    const auto movedTo = PollFor([&]() -> std::optional<Rect> {
        const auto r = ClientRect(x_, window);
        if (r && r->x == 140 && r->y == 162) return r;
        return std::nullopt;
    }, kWait);
    ASSERT_TRUE(movedTo) << "the window did not move";
    const Rect client = *movedTo;
    // Pan by dragging the empty canvas, then click Fit (F) on the panel.
    const int px = client.x + 6, py = client.y + int(canvas.height) - 6;
    const int fitX = client.x + int(canvas.width) + 8 + 6, fitY = client.y + 8 + 6;
    ASSERT_TRUE(Xdotool({"mousemove", Px(px), Px(py), "mousedown", "1", "mousemove", Px(px + 90), Px(py - 70),
                         "mouseup", "1", "mousemove", Px(fitX), Px(fitY), "click", "1", "mousemove", Px(px),
                         Px(py)}));
    const auto fitted = shot("inspect-case6-moved.png");
    ASSERT_TRUE(fitted);
    for (std::int32_t i = 0; i < n; ++i) {
        const DPoint p = WorldToScreen(cam, canvas, contacts[std::size_t(i)].position.x,
                                       contacts[std::size_t(i)].position.y);
        // The peer's diamond may sit on the dot: the dot's colour within a few pixels of the centre.
        bool dot = false;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) dot |= fitted->at(int(p.x) + dx, int(p.y) + dy) == Palette::Contact;
        EXPECT_TRUE(dot) << "contact " << i << " not where Fit puts it";
    }

    // 1000 x 700: the picture fills the window.
    ASSERT_TRUE(Xdotool({"windowsize", std::to_string(window), "1000", "700"}));
    ASSERT_TRUE(PollFor([&] {
        const auto r = ClientRect(x_, window);
        return r && r->width == 1000 && r->height == 700;
    }, kWait));
    const auto large = PollFor([&]() -> std::optional<Image> {
        auto img = shot("inspect-case6-1000x700.png");
        if (img && img->width == 1000 && img->height == 700) return img;
        return std::nullopt;
    }, kWait);
    ASSERT_TRUE(large) << "no 1000 x 700 picture";

    EscapeEndsCleanly(program);
}

// R overlays the reference generator under the Lab panel's rules in its own
// colour, and takes it away again; Home (R's old work) brings the boxes back
// where they started after the arrows moved B.
TEST_F(InspectWindow, ROverlaysTheOtherRulesAndHomeResets) {
    Child program;
    StartInspector(program, {});
    ASSERT_GT(program.pid(), 0);
    ASSERT_NE(WaitForInspector(program), 0u) << "no window; stderr: " << ReadFile(err_);
    auto shot = [&](const std::string& name) -> std::optional<Image> {
        const std::size_t before = ReadFile(err_).size();
        if (!Xdotool({"key", "F12"})) return std::nullopt;
        const auto saved = Printed(err_, kSaved, before);
        if (!saved) return std::nullopt;
        const std::string path = saved->substr(std::string(kSaved).size());
        std::filesystem::copy_file(path, OutDir() + "/" + name, std::filesystem::copy_options::overwrite_existing);
        return ReadPng(path);
    };
    const int canvasWidth = kWindowWidth - kPanel;
    // The canvas above the message line at its foot.
    const auto pixels = [&](const Image& img, Rgba c) {
        std::vector<int> at;
        for (int y = 0; y < img.height - 60; ++y)
            for (int x = 0; x < canvasWidth; ++x)
                if (img.at(x, y) == c) at.push_back(y * img.width + x);
        return at;
    };
    const auto start = shot("inspect-rules-off.png");
    ASSERT_TRUE(start) << "stderr: " << ReadFile(err_);
    EXPECT_TRUE(pixels(*start, Palette::Rules).empty()) << "the overlay shows before R";
    const std::vector<int> b = pixels(*start, Palette::BoxFill[1]);
    ASSERT_GT(b.size(), 1000u);

    ASSERT_TRUE(Xdotool({"key", "r"}));
    const auto on = shot("inspect-rules-on.png");
    ASSERT_TRUE(on);
    EXPECT_GT(pixels(*on, Palette::Rules).size(), 100u) << "R shows no overlay";
    EXPECT_EQ(pixels(*on, Palette::BoxFill[1]).size() > 0, true);
    ASSERT_TRUE(Xdotool({"key", "r"}));
    const auto off = shot("inspect-rules-off-again.png");
    ASSERT_TRUE(off);
    EXPECT_TRUE(pixels(*off, Palette::Rules).empty()) << "a second R leaves the overlay";

    ASSERT_TRUE(Xdotool({"key", "--delay", "20", "shift+Right", "shift+Right"}));
    const auto moved = shot("inspect-moved.png");
    ASSERT_TRUE(moved);
    EXPECT_NE(pixels(*moved, Palette::BoxFill[1]), b) << "the arrows did not move B";
    ASSERT_TRUE(Xdotool({"key", "Home"}));
    const auto reset = shot("inspect-home.png");
    ASSERT_TRUE(reset);
    EXPECT_EQ(pixels(*reset, Palette::BoxFill[1]), b) << "Home did not bring B back";

    EscapeEndsCleanly(program);
}

}  // namespace
}  // namespace boxbed
