// boxbed-inspect as a person uses it: the built program in an Xvfb of its
// own, a box dragged with xdotool, the pair read back from key C, and the
// screen checked for contact markers exactly where the core puts the
// contacts. Also its command line, which needs no display.
#include <gtest/gtest.h>

// Ours before X11's, whose macros (None, ...) would clash with our names.
#include "collision/modCollide.hpp"
#include "inspect/InspectCase.hpp"
#include "inspect/InspectState.hpp"
#include "inspect/InspectView.hpp"
#include "inspect/frmInspect.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>


extern char** environ;

namespace boxbed {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kWait = 5s;  // the bound on every wait; each is a poll
constexpr auto kPollStep = 2ms;

std::string OutDir() { return BOXBED_INSPECT_E2E_OUT_DIR; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Starts argv with `env` added to ours, in `dir`, output to files. The child
// dies with this process; `ownGroup` lets everything it forks be killed with it.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& dir,
            const std::string& out, const std::string& err, bool ownGroup, int inheritFd = -1) {
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e, name = entry.substr(0, entry.find('='));
        bool replaced = name == "SDL_VIDEODRIVER" || name == "WAYLAND_DISPLAY";
        for (const auto& s : env) replaced |= s.substr(0, s.find('=')) == name;
        if (!replaced) envs.push_back(entry);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(126);
        if (ownGroup) setpgid(0, 0);
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(125);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (o >= 0) dup2(o, 1);
        if (e >= 0) dup2(e, 2);
        if (in >= 0) dup2(in, 0);
        if (inheritFd >= 0) fcntl(inheritFd, F_SETFD, 0);
        environ = envp.data();
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0 && ownGroup) setpgid(pid, pid);
    return pid;
}

std::optional<int> WaitFor(pid_t pid, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 || Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollStep);
    }
}

// A process (group) that is killed and reaped when this object goes, on every path.
struct Child {
    pid_t pid = -1;
    bool group = false;
    bool ended = false;
    int status = 0;
    ~Child() {
        if (pid <= 0) return;
        if (!ended) {
            kill(group ? -pid : pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (group) {
            kill(-pid, SIGKILL);  // whatever it forked
            while (waitpid(-pid, nullptr, WNOHANG) > 0) {}
        }
    }
    std::optional<int> Wait(Clock::duration timeout) {
        if (!ended) {
            const auto s = WaitFor(pid, timeout);
            if (!s) return std::nullopt;
            ended = true;
            status = *s;
        }
        return status;
    }
    bool Running() {
        if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
        return !ended;
    }
};

// Runs a short tool to its end.
testing::AssertionResult RunTool(const std::vector<std::string>& argv, const std::string& display) {
    Child tool;
    const std::string log = OutDir() + "/inspect-tool.log";
    tool.pid = Spawn(argv, {"DISPLAY=" + display}, "", log, log, false);
    const auto s = tool.Wait(kWait);
    if (!s) return testing::AssertionFailure() << argv[0] << " did not finish";
    if (WIFEXITED(*s) && WEXITSTATUS(*s) == 127) return testing::AssertionFailure() << argv[0] << " is not installed";
    if (!WIFEXITED(*s) || WEXITSTATUS(*s) != 0) return testing::AssertionFailure() << argv[0] << ": " << ReadFile(log);
    return testing::AssertionSuccess();
}

// Polls `probe` until it gives a value or the wait is over.
template <class F>
auto PollFor(F probe, Clock::duration timeout = kWait) -> decltype(probe()) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto v = probe()) return v;
        if (Clock::now() >= deadline) return {};
        std::this_thread::sleep_for(kPollStep);
    }
}

// ---------------------------------------------------------------- X

int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::optional<std::string> Title(Display* d, Window w) {
    XTextProperty p{};
    if (!XGetWMName(d, w, &p) || p.value == nullptr) return std::nullopt;
    std::string t(reinterpret_cast<char*>(p.value), p.nitems);
    XFree(p.value);
    return t;
}

Window FindTitled(Display* d, Window w, const std::string& title, int depth) {
    XWindowAttributes a;
    if (w != DefaultRootWindow(d) && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && Title(d, w) == title)
        return w;
    if (depth == 0) return 0;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    std::vector<Window> list(children, children + n);
    if (children) XFree(children);
    for (Window c : list)
        if (Window found = FindTitled(d, c, title, depth - 1)) return found;
    return 0;
}

struct Rgb {
    std::uint8_t r, g, b;
};

struct Picture {
    int x = 0, y = 0, width = 0, height = 0;  // on the screen
    std::vector<Rgb> px;
    Rgb at(int sx, int sy) const { return px[std::size_t(sy - y) * std::size_t(width) + std::size_t(sx - x)]; }
};

std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    int shift = 0;
    while (mask && !((mask >> shift) & 1u)) ++shift;
    return mask ? std::uint8_t(((pixel & mask) >> shift) * 255 / (mask >> shift)) : 0;
}

std::optional<Picture> Grab(Display* d, int x, int y, int w, int h) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    Picture p{x, y, w, h, {}};
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const unsigned long v = XGetPixel(image, i, j);
            p.px.push_back({Channel(v, image->red_mask), Channel(v, image->green_mask), Channel(v, image->blue_mask)});
        }
    XDestroyImage(image);
    return p;
}

void PutBE(std::string& s, std::uint32_t v) {
    for (int sh = 24; sh >= 0; sh -= 8) s.push_back(char((v >> sh) & 0xFF));
}

// An 8-bit RGB PNG of the picture: the README's screenshot.
bool SavePng(const Picture& p, const std::string& path) {
    std::string raw;
    for (int j = 0; j < p.height; ++j) {
        raw.push_back(0);
        for (int i = 0; i < p.width; ++i) {
            const Rgb c = p.px[std::size_t(j) * std::size_t(p.width) + std::size_t(i)];
            raw += {char(c.r), char(c.g), char(c.b)};
        }
    }
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(size);
    std::string png = "\x89PNG\r\n\x1a\n";
    auto chunk = [&](const char* type, const std::string& data) {
        PutBE(png, std::uint32_t(data.size()));
        const std::string body = std::string(type, 4) + data;
        png += body;
        PutBE(png, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    };
    std::string header;
    PutBE(header, std::uint32_t(p.width));
    PutBE(header, std::uint32_t(p.height));
    header += {8, 2, 0, 0, 0};
    chunk("IHDR", header);
    chunk("IDAT", packed);
    chunk("IEND", "");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << png;
    return bool(out);
}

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
            if (!IsMarker(p.px[std::size_t(j) * std::size_t(p.width) + std::size_t(i)])) continue;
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
        {{"--case", "boxbed-case A 1"}, 2, "", "boxbed-inspect: --case: missing y"},
    };
    for (const Row& r : rows) {
        std::vector<std::string> argv{BOXBED_INSPECT_PROGRAM};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        const std::string out = OutDir() + "/inspect-cli.out", err = OutDir() + "/inspect-cli.err";
        Child c;
        // No display at all: the options are handled before any window.
        c.pid = Spawn(argv, {"DISPLAY="}, "", out, err, false);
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
        XSetErrorHandler(IgnoreXError);
        // Xvfb on a free display number, which it reports once it accepts clients.
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        server_.pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-noreset",
                             "-nolisten", "tcp"},
                            {}, "", OutDir() + "/inspect-xvfb.log", OutDir() + "/inspect-xvfb.log", false, fds[1]);
        close(fds[1]);
        std::string number;
        const auto deadline = Clock::now() + kWait;
        while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, std::size_t(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            const bool missing = !server_.Running() && WIFEXITED(server_.status) && WEXITSTATUS(server_.status) == 127;
            GTEST_SKIP() << (missing ? "Xvfb is not installed (Debian package xvfb)" : "Xvfb reported no display");
        }
        display_ = ":" + number.substr(0, number.find('\n'));
        x_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(x_, nullptr) << "cannot connect to Xvfb on " << display_;
        work_ = OutDir() + "/inspect-work";
        std::filesystem::remove_all(work_);
        std::filesystem::create_directories(work_);
    }
    void TearDown() override {
        if (x_) XCloseDisplay(x_);
    }

    Child server_;
    std::string display_;
    Display* x_ = nullptr;
    std::string work_;
};

TEST_F(InspectWindow, DraggingBMovesItAndTheMarkersSitOnTheCoresContacts) {
    Child program;
    program.group = true;
    const std::string out = work_ + "/stdout", err = work_ + "/stderr";
    program.pid = Spawn({BOXBED_INSPECT_PROGRAM}, {"DISPLAY=" + display_, "LC_ALL=C"}, work_, out, err, true);
    ASSERT_GT(program.pid, 0);

    const Window window = PollFor([&]() -> Window {
        return program.Running() ? FindTitled(x_, DefaultRootWindow(x_), InspectorTitle(2), 3) : 0;
    });
    ASSERT_NE(window, 0u) << "no window titled \"" << InspectorTitle(2) << "\"; stderr: " << ReadFile(err);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x_, window, &a));
    int cx = 0, cy = 0;
    Window child = 0;
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &cx, &cy, &child);
    ASSERT_EQ(a.width, kInspectWidth);
    ASSERT_EQ(a.height, kInspectHeight);
    // World (0, 0) is the client area's centre.
    const double ox = cx + a.width / 2.0, oy = cy + a.height / 2.0;
    auto screen = [&](Vec2 w) { return std::array<int, 2>{int(std::lround(ox + w.x)), int(std::lround(oy + w.y))}; };

    // Drag B by (-20, +35), grabbing it off its centre, through two motions.
    const Vec2 bStart = InspectDefaultPair()[1].position;
    const auto from = screen(Vec2Add(bStart, {8, 12}));
    const auto mid = screen(Vec2Add(bStart, {0, 30}));
    const auto to = screen(Vec2Add(bStart, {-12, 47}));
    ASSERT_TRUE(RunTool({"xdotool", "mousemove", std::to_string(from[0]), std::to_string(from[1]), "mousedown", "1",
                         "mousemove", std::to_string(mid[0]), std::to_string(mid[1]), "mousemove",
                         std::to_string(to[0]), std::to_string(to[1]), "mouseup", "1", "key", "c"},
                        display_));

    // Key C: the pair as the program holds it, one line on standard output.
    const auto line = PollFor([&]() -> std::optional<std::string> {
        const std::string o = ReadFile(out);
        const auto at = o.find("boxbed-case");
        if (at == std::string::npos || o.find('\n', at) == std::string::npos) return std::nullopt;
        return o.substr(at, o.find('\n', at) - at);
    });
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
    ASSERT_TRUE(PollFor([&] { return Title(x_, window) == InspectorTitle(n); })) << "title " << *Title(x_, window);
    constexpr double kCrossReach = kContactCrossHalf * 1.5 + 1;  // the cross's arms, diagonally, and a pixel
    std::optional<Picture> shot;
    MarkerCount m;
    PollFor([&] {
        shot = Grab(x_, cx, cy, a.width, a.height);
        if (!shot) return false;
        m = CountMarkers(*shot, points, kCrossReach);
        for (int k : m.near)
            if (k < 2 * int(kContactCrossHalf)) return false;
        return m.stray == 0;
    });
    ASSERT_TRUE(shot) << "cannot read the screen";
    EXPECT_TRUE(SavePng(*shot, OutDir() + "/boxbed-inspect.png"));
    for (std::int32_t i = 0; i < n; ++i) {
        std::printf("[ info ] contact %d at screen (%.1f, %.1f): %d marker pixels around it\n", int(i), points[std::size_t(i)][0],
                    points[std::size_t(i)][1], m.near[std::size_t(i)]);
        // Two crossed diagonals of 11 pixels each, give or take the rasteriser.
        EXPECT_GE(m.near[std::size_t(i)], 2 * int(kContactCrossHalf)) << "contact " << i;
        EXPECT_TRUE(MarkerWithinAPixel([&](int x, int y) { return std::optional<Rgb>(shot->at(x, y)); },
                                       points[std::size_t(i)][0], points[std::size_t(i)][1]))
            << "the cross's centre, contact " << i;
    }
    EXPECT_EQ(m.stray, 0) << "marker pixels away from every contact";
    for (std::int32_t i = 0; i < nOld; ++i) {
        const double px = ox + old[std::size_t(i)].position.x, py = oy + old[std::size_t(i)].position.y;
        bool moved = true;
        for (const auto& p : points) moved &= std::hypot(p[0] - px, p[1] - py) > 3 * kCrossReach;
        if (moved) {
            EXPECT_FALSE(MarkerWithinAPixel([&](int x, int y) { return std::optional<Rgb>(shot->at(x, y)); }, px, py))
                << "old contact " << i;
        }
    }

    // F12: the same picture as a BMP in the working folder, named on standard output.
    ASSERT_TRUE(RunTool({"xdotool", "key", "F12"}, display_));
    const auto saved = PollFor([&]() -> std::optional<std::string> {
        const std::string o = ReadFile(out), said = "screenshot saved to ";
        const auto at = o.find(said);
        if (at == std::string::npos || o.find('\n', at) == std::string::npos) return std::nullopt;
        return o.substr(at + said.size(), o.find('\n', at) - at - said.size());
    });
    ASSERT_TRUE(saved) << "stdout: " << ReadFile(out) << " stderr: " << ReadFile(err);
    EXPECT_EQ(std::filesystem::path(*saved).parent_path(), std::filesystem::canonical(work_));
    const std::string bmp = ReadFile(*saved);
    ASSERT_TRUE(BmpPixel(bmp, 0, 0)) << *saved << " is no BMP";
    for (const auto& p : points)
        EXPECT_TRUE(MarkerWithinAPixel([&](int x, int y) { return BmpPixel(bmp, x, y); }, p[0], p[1]))
            << "no marker in the BMP at (" << p[0] << ", " << p[1] << ")";

    // Escape ends it, and nothing of it stays.
    ASSERT_TRUE(RunTool({"xdotool", "key", "Escape"}, display_));
    const auto status = program.Wait(kWait);
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    EXPECT_EQ(ReadFile(err), "");
}

}  // namespace
}  // namespace boxbed
