// boxbed-inspect as a person uses it: the built program in an Xvfb of its
// own, a box dragged with xdotool, the pair read back from key C, and the
// screen checked for contact markers exactly where the core puts the
// contacts. Also its command line, which needs no display.
#include <gtest/gtest.h>

// Ours before X11's (the harness brings it), whose macros (None, ...) would
// clash with our names.
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/InspectCase.hpp>
#include <boxbed/inspect/InspectState.hpp>
#include <boxbed/inspect/InspectView.hpp>
#include <boxbed/inspect/frmInspect.hpp>

#include "X11Harness.hpp"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace boxbed {
namespace {

using namespace std::chrono_literals;

constexpr auto kWait = 5s;  // the bound on every wait; each is a poll

std::string OutDir() { return BOXBED_INSPECT_E2E_OUT_DIR; }

// Our environment with `set` added: no video driver forced from outside, no
// Wayland to prefer.
std::vector<std::string> Environment(const std::vector<std::string>& set) {
    return ChildEnvironment(set, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
}

// xdotool on `display`, run to its end.
testing::AssertionResult Xdotool(const std::vector<std::string>& args, const std::string& display) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunTool(argv, Environment({"DISPLAY=" + display}), OutDir() + "/inspect-tool.log", kWait);
}

// ---------------------------------------------------------------- pictures

bool IsMarker(Rgb c) {
    const std::uint32_t m = kInspectContact;
    return c.r == ((m >> 16) & 0xFF) && c.g == ((m >> 8) & 0xFF) && c.b == (m & 0xFF);
}

// Marker pixels within `radius` of each point, and marker pixels farther
// than `radius` from all of them.
struct MarkerCount {
    std::vector<int> near;
    int stray = 0;
};

MarkerCount CountMarkers(const Picture& p, const std::vector<std::array<double, 2>>& points, double radius) {
    MarkerCount m{std::vector<int>(points.size(), 0), 0};
    for (int j = 0; j < p.height; ++j)
        for (int i = 0; i < p.width; ++i) {
            if (!IsMarker(p.at(i, j))) continue;
            bool any = false;
            for (std::size_t k = 0; k < points.size(); ++k) {
                const double dx = p.x + i + 0.5 - points[k][0], dy = p.y + j + 0.5 - points[k][1];
                if (dx * dx + dy * dy <= radius * radius) {
                    ++m.near[k];
                    any = true;
                }
            }
            if (!any) ++m.stray;
        }
    return m;
}

// One pixel of a 24-bit bottom-up BMP as SaveScreenshot writes it.
std::optional<Rgb> BmpPixel(const std::string& file, int x, int y) {
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(file[at])) | std::uint32_t(std::uint8_t(file[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(file[at + 2])) << 16 | std::uint32_t(std::uint8_t(file[at + 3])) << 24;
    };
    if (file.size() < 54 || file.compare(0, 2, "BM") != 0) return std::nullopt;
    const int w = int(u32(18)), h = int(u32(22));
    const std::size_t row = (std::size_t(w) * 3 + 3) & ~std::size_t(3);
    const std::size_t at = u32(10) + std::size_t(h - 1 - y) * row + std::size_t(x) * 3;
    if (x < 0 || y < 0 || x >= w || y >= h || at + 3 > file.size()) return std::nullopt;
    return Rgb{std::uint8_t(file[at + 2]), std::uint8_t(file[at + 1]), std::uint8_t(file[at])};
}

// Whether the pixel holding (x, y) or one of its eight neighbours is a
// marker: the cross's centre, wherever the rasteriser rounds it.
template <class PixelAt>
bool MarkerWithinAPixel(PixelAt pixelAt, double x, double y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const auto c = pixelAt(int(std::floor(x)) + dx, int(std::floor(y)) + dy);
            if (c && IsMarker(*c)) return true;
        }
    return false;
}

// ---------------------------------------------------------------- cases

TEST(InspectCommandLine, HelpPrintsTheControlsAndUnknownOptionsGiveStatus2) {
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
        {{"--case", "boxbed-case A 1"}, 2, "", "boxbed-inspect: --case: missing A y"},
    };
    for (const Row& r : rows) {
        std::vector<std::string> argv{BOXBED_INSPECT_PROGRAM};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        const std::string out = OutDir() + "/inspect-cli.out", err = OutDir() + "/inspect-cli.err";
        // No display at all: the options are handled before any window.
        Child c(Launch{.argv = argv, .env = Environment({"DISPLAY="}), .out = out, .err = err});
        const auto s = c.Wait(kWait);
        ASSERT_TRUE(s) << r.args[0] << " did not end";
        EXPECT_TRUE(WIFEXITED(*s) && WEXITSTATUS(*s) == r.status) << r.args[0] << ": status " << *s;
        EXPECT_NE(ReadFile(out).find(r.out), std::string::npos) << r.args[0] << ": " << ReadFile(out);
        if (*r.err) {
            EXPECT_NE(ReadFile(err).find(r.err), std::string::npos) << r.args[0] << ": " << ReadFile(err);
        }
        if (r.status == 0) {
            EXPECT_EQ(ReadFile(err), "");
        }
    }
}

class InspectWindow : public testing::Test {
protected:
    void SetUp() override {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        server_.emplace(OutDir() + "/inspect-xvfb.log");
        if (!server_->failure().empty()) GTEST_SKIP() << "no X server to run in: " << server_->failure();
        display_ = server_->display();
        x_ = OpenDisplay(display_);
        ASSERT_NE(x_, nullptr) << "cannot connect to Xvfb on " << display_;
        work_ = OutDir() + "/inspect-work";
        std::filesystem::remove_all(work_);
        std::filesystem::create_directories(work_);
    }
    void TearDown() override {
        if (x_) XCloseDisplay(x_);
        server_.reset();
    }

    std::optional<Xvfb> server_;
    std::string display_;
    Display* x_ = nullptr;
    std::string work_;
};

TEST_F(InspectWindow, DraggingBMovesItAndTheMarkersSitOnTheCoresContacts) {
    const std::string out = work_ + "/stdout", err = work_ + "/stderr";
    Child program(Launch{.argv = {BOXBED_INSPECT_PROGRAM},
                         .env = Environment({"DISPLAY=" + display_, "LC_ALL=C"}),
                         .out = out,
                         .err = err,
                         .dir = work_,
                         .ownGroup = true});
    ASSERT_GT(program.pid(), 0);

    const Window window = WaitForWindowTitled(x_, InspectorTitle(2), kWait, program);
    ASSERT_NE(window, 0u) << "no window titled \"" << InspectorTitle(2) << "\"; stderr: " << ReadFile(err);
    const auto area = ClientRect(x_, window);
    ASSERT_TRUE(area);
    const Rect client = *area;
    ASSERT_EQ(client.width, kInspectWidth);
    ASSERT_EQ(client.height, kInspectHeight);
    // World (0, 0) is the client area's centre.
    const double ox = client.x + client.width / 2.0, oy = client.y + client.height / 2.0;
    auto screen = [&](Vec2 w) { return std::array<int, 2>{int(std::lround(ox + w.x)), int(std::lround(oy + w.y))}; };

    // Drag B by (-20, +35), grabbing it off its centre, through two motions.
    const Vec2 bStart = InspectDefaultPair()[1].position;
    const auto from = screen(Vec2Add(bStart, {8, 12}));
    const auto mid = screen(Vec2Add(bStart, {0, 30}));
    const auto to = screen(Vec2Add(bStart, {-12, 47}));
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(from[0]), std::to_string(from[1]), "mousedown", "1", "mousemove",
                         std::to_string(mid[0]), std::to_string(mid[1]), "mousemove", std::to_string(to[0]),
                         std::to_string(to[1]), "mouseup", "1", "key", "c"},
                        display_));

    // Key C: the pair as the program holds it, one line on standard output.
    const auto line = PollFor([&]() -> std::optional<std::string> {
        const std::string o = ReadFile(out);
        const auto at = o.find("boxbed-case");
        if (at == std::string::npos || o.find('\n', at) == std::string::npos) return std::nullopt;
        return o.substr(at, o.find('\n', at) - at);
    }, kWait);
    ASSERT_TRUE(line) << "no case printed; stdout: " << ReadFile(out) << " stderr: " << ReadFile(err);
    std::string why;
    const auto c = ParseInspectCase(*line, &why);
    ASSERT_TRUE(c) << *line << ": " << why;
    EXPECT_EQ(c->b.position.x, bStart.x - 20) << *line;
    EXPECT_EQ(c->b.position.y, bStart.y + 35) << *line;

    // The core's contacts for that pair, on the screen.
    std::array<Contact, 2> contacts{};
    const std::int32_t n = CollideBoxes(contacts, c->a, c->b);
    ASSERT_GT(n, 0) << "the dragged pair should still touch: " << *line;
    EXPECT_EQ(n, c->count);
    std::vector<std::array<double, 2>> points;
    for (std::int32_t i = 0; i < n; ++i)
        points.push_back({ox + contacts[std::size_t(i)].position.x, oy + contacts[std::size_t(i)].position.y});
    // And where the markers were before the drag: they must be gone.
    const auto start = InspectDefaultPair();
    std::array<Contact, 2> old{};
    const std::int32_t nOld = CollideBoxes(old, start[0], start[1]);

    // Poll until the picture shows the new pair: the title carries the new count.
    ASSERT_TRUE(PollFor([&] { return WindowTitle(x_, window) == InspectorTitle(n); }, kWait))
        << "title " << WindowTitle(x_, window).value_or("(none)");
    constexpr double kCrossReach = kContactCrossHalf * 1.5 + 1;  // the cross's arms, diagonally, and a pixel
    std::optional<Picture> shot;
    MarkerCount m;
    PollFor([&] {
        shot = Grab(x_, client);
        if (!shot) return false;
        m = CountMarkers(*shot, points, kCrossReach);
        for (int k : m.near)
            if (k < 2 * int(kContactCrossHalf)) return false;
        return m.stray == 0;
    }, kWait);
    ASSERT_TRUE(shot) << "cannot read the screen";
    EXPECT_TRUE(SavePng(*shot, OutDir() + "/boxbed-inspect.png"));
    for (std::int32_t i = 0; i < n; ++i) {
        std::printf("[ info ] contact %d at screen (%.1f, %.1f): %d marker pixels around it\n", int(i), points[std::size_t(i)][0],
                    points[std::size_t(i)][1], m.near[std::size_t(i)]);
        // Two crossed diagonals of 11 pixels each, give or take the rasteriser.
        EXPECT_GE(m.near[std::size_t(i)], 2 * int(kContactCrossHalf)) << "contact " << i;
        EXPECT_TRUE(MarkerWithinAPixel([&](int x, int y) { return std::optional<Rgb>(shot->AtScreen(x, y)); },
                                       points[std::size_t(i)][0], points[std::size_t(i)][1]))
            << "the cross's centre, contact " << i;
    }
    EXPECT_EQ(m.stray, 0) << "marker pixels away from every contact";
    for (std::int32_t i = 0; i < nOld; ++i) {
        const double px = ox + old[std::size_t(i)].position.x, py = oy + old[std::size_t(i)].position.y;
        bool moved = true;
        for (const auto& p : points) moved &= std::hypot(p[0] - px, p[1] - py) > 3 * kCrossReach;
        if (moved) {
            EXPECT_FALSE(MarkerWithinAPixel([&](int x, int y) { return std::optional<Rgb>(shot->AtScreen(x, y)); }, px, py))
                << "old contact " << i;
        }
    }

    // F12: the same picture as a BMP in the working folder, named on standard output.
    ASSERT_TRUE(Xdotool({"key", "F12"}, display_));
    const auto saved = PollFor([&]() -> std::optional<std::string> {
        const std::string o = ReadFile(out), said = "screenshot saved to ";
        const auto at = o.find(said);
        if (at == std::string::npos || o.find('\n', at) == std::string::npos) return std::nullopt;
        return o.substr(at + said.size(), o.find('\n', at) - at - said.size());
    }, kWait);
    ASSERT_TRUE(saved) << "stdout: " << ReadFile(out) << " stderr: " << ReadFile(err);
    EXPECT_EQ(std::filesystem::path(*saved).parent_path(), std::filesystem::canonical(work_));
    const std::string bmp = ReadFile(*saved);
    ASSERT_TRUE(BmpPixel(bmp, 0, 0)) << *saved << " is no BMP";
    for (const auto& p : points)
        EXPECT_TRUE(MarkerWithinAPixel([&](int x, int y) { return BmpPixel(bmp, x, y); }, p[0], p[1]))
            << "no marker in the BMP at (" << p[0] << ", " << p[1] << ")";

    // Escape ends it, and nothing of it stays.
    ASSERT_TRUE(Xdotool({"key", "Escape"}, display_));
    const auto status = program.Wait(kWait);
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    EXPECT_EQ(ReadFile(err), "");
}

}  // namespace
}  // namespace boxbed
