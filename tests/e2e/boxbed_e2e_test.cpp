// End to end, as a person uses it: the built program runs under an Xvfb of
// its own, the start-up question is answered with a key, the window's title and
// the pixels on the screen are read back, and the program is ended with Escape
// or a close request. No window manager runs, so the close request is sent the
// way a window manager would send it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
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
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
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

// Every wait is bounded; together they keep one case far below ten seconds.
constexpr auto kServerStart = 5s;
constexpr auto kWindowAppears = 5s;
constexpr auto kPictureSettles = 3s;
constexpr auto kPromptExit = 2s;
constexpr auto kToolRuns = 5s;
constexpr auto kPollStep = 2ms;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// ---------------------------------------------------------------- processes

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The environment of a child: ours, with `set` replacing or adding entries and
// the names in `drop` removed.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& set,
                                          const std::vector<std::string>& drop) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& s : set) replaced |= s.substr(0, s.find('=')) == name;
        for (const auto& d : drop) replaced |= d == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// Starts argv[0] (searched in PATH) with the given environment and output
// file. It dies with this test process (PDEATHSIG), so a crashed or timed-out
// test leaves nothing running; `ownGroup` puts it in a process group of its
// own so that it and everything it forks can be found and killed together.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& outputPath, bool ownGroup, int inheritFd = -1) {
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(126);
        if (ownGroup) setpgid(0, 0);
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out >= 0) { dup2(out, 1); dup2(out, 2); }
        if (in >= 0) dup2(in, 0);
        if (inheritFd >= 0) fcntl(inheritFd, F_SETFD, 0);
        environ = envp.data();
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0 && ownGroup) setpgid(pid, pid);  // either side may win the race
    return pid;
}

// Waits for `pid` to end, polling; the raw wait status, or nothing on timeout.
std::optional<int> WaitFor(pid_t pid, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0) return std::nullopt;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollStep);
    }
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by signal ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string OutDir() { return BOXBED_E2E_OUT_DIR; }

// Runs a short tool to its end; its output, or why it failed.
testing::AssertionResult RunTool(const std::vector<std::string>& argv, const std::string& display,
                                 const std::string& log) {
    const pid_t pid = Spawn(argv, ChildEnvironment({"DISPLAY=" + display}, {}), log, false);
    if (pid < 0) return testing::AssertionFailure() << "fork failed";
    const auto status = WaitFor(pid, kToolRuns);
    if (!status) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return testing::AssertionFailure() << argv[0] << " did not finish";
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 127)
        return testing::AssertionFailure() << argv[0] << " is not installed (Debian package " << argv[0] << ")";
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return testing::AssertionFailure() << argv[0] << ": " << DescribeStatus(*status) << ": " << ReadFile(log);
    return testing::AssertionSuccess();
}

// A bare X server on a free display number, gone with this object.
class Xvfb {
public:
    explicit Xvfb(const std::string& log) : log_(log) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) { failure_ = "pipe failed"; return; }
        pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                      std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24",
                      "-noreset", "-nolisten", "tcp"},
                     ChildEnvironment({}, {}), log_, false, fds[1]);
        close(fds[1]);
        // Xvfb writes the display number it took once it accepts clients.
        std::string number;
        const auto deadline = Clock::now() + kServerStart;
        while (number.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd p{fds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                failure_ = "Xvfb did not report a display within " + std::to_string(Seconds(kServerStart)) + " s";
                break;
            }
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) {
                const auto status = WaitFor(pid_, 1s);
                if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 127) {
                    failure_ = "Xvfb is not installed (Debian package xvfb)";
                    pid_ = -1;
                } else {
                    failure_ = "Xvfb ended without a display: " + ReadFile(log_);
                    if (status) pid_ = -1;
                }
                break;
            }
            number.append(buf, static_cast<size_t>(n));
        }
        close(fds[0]);
        if (failure_.empty()) display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!WaitFor(pid_, 2s)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& failure() const { return failure_; }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string log_, failure_, display_;
};

// The program under test, in a process group of its own with whatever it
// forks (the message box is drawn by a forked child). Everything left in the
// group is killed when this object goes.
class Program {
public:
    Program(const std::string& display, const std::string& outputPath) : output_(outputPath) {
        // LC_ALL=C: the titles are then plain strings; no video driver forced
        // from outside, no Wayland to prefer.
        pid_ = Spawn({BOXBED_PROGRAM},
                     ChildEnvironment({"DISPLAY=" + display, "LC_ALL=C"}, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}),
                     outputPath, true);
    }
    ~Program() {
        if (pid_ <= 0 || gone_) return;
        kill(-pid_, SIGKILL);
        if (!ended_) waitpid(pid_, nullptr, 0);
        ReapGroup();
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    bool running() {
        if (ended_) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) { ended_ = true; status_ = status; }
        return !ended_;
    }
    std::optional<int> WaitExit(Clock::duration timeout) {
        if (!ended_) {
            const auto s = WaitFor(pid_, timeout);
            if (!s) return std::nullopt;
            ended_ = true;
            status_ = *s;
        }
        return status_;
    }
    // True when nothing of the group is left (orphans come back to this
    // process, a subreaper, and are reaped here).
    bool GroupGone(Clock::duration timeout) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            ReapGroup();
            if (kill(-pid_, 0) != 0 && errno == ESRCH) return gone_ = true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(kPollStep);
        }
    }
    std::string output() const { return ReadFile(output_); }

private:
    void ReapGroup() {
        while (waitpid(-pid_, nullptr, WNOHANG) > 0) {}
    }
    pid_t pid_ = -1;
    bool ended_ = false, gone_ = false;
    int status_ = 0;
    std::string output_;
};

// ---------------------------------------------------------------- X

// Windows come and go under us (SDL re-creates its window); a request on a
// vanished one must fail quietly instead of ending the test.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Rect { int x = 0, y = 0, width = 0, height = 0; };

// A window's title as stored bytes: the UTF-8 name first, then the classic one.
std::optional<std::string> WindowTitle(Display* d, Window w) {
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
        const Atom property = XInternAtom(d, name, False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            std::string title(reinterpret_cast<char*>(data), count * static_cast<unsigned long>(format / 8));
            XFree(data);
            if (type != None) return title;
        }
    }
    return std::nullopt;
}

void CollectTitled(Display* d, Window w, const std::string& title, std::vector<Window>& found, int depth) {
    XWindowAttributes a;
    if (w != DefaultRootWindow(d)) {
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return;
        if (WindowTitle(d, w) == title) found.push_back(w);
    }
    if (depth == 0) return;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return;
    const std::vector<Window> list(children, children + n);
    if (children != nullptr) XFree(children);
    for (Window c : list) CollectTitled(d, c, title, found, depth - 1);
}

// Polls the tree under the root for one viewable window with this title.
Window WaitForWindowTitled(Display* d, const std::string& title, Clock::duration timeout, Program& program) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline && program.running()) {
        std::vector<Window> found;
        CollectTitled(d, DefaultRootWindow(d), title, found, 3);
        if (found.size() == 1) return found[0];
        std::this_thread::sleep_for(kPollStep);
    }
    return 0;
}

std::optional<Rect> ClientRect(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{x, y, a.width, a.height};
}

// What a window manager sends when the user closes a window.
void SendCloseRequest(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

// ---------------------------------------------------------------- pictures

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool operator==(const Picture&) const = default;
};

std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
    return static_cast<std::uint8_t>(value * 255 / top);
}

// The screen's pixels in `r`, read from the root window: what is on the screen,
// whichever way the program put it there.
std::optional<Picture> Grab(Display* d, const Rect& r) {
    XImage* image = XGetImage(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Picture p{r.width, r.height, {}};
    p.pixels.reserve(static_cast<size_t>(r.width) * r.height);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const unsigned long px = XGetPixel(image, x, y);
            p.pixels.push_back({Channel(px, image->red_mask), Channel(px, image->green_mask),
                                Channel(px, image->blue_mask)});
        }
    XDestroyImage(image);
    return p;
}

void PutBigEndian(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void PutChunk(std::string& png, const char* type, const std::string& data) {
    PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    PutBigEndian(png, static_cast<std::uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// An 8-bit RGB PNG: signature, header, the rows (filter 0) deflated, end.
testing::AssertionResult SavePng(const Picture& p, const std::string& path) {
    std::string raw;
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < p.width; ++x) {
            const Rgb& c = p.at(x, y);
            raw += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK)
        return testing::AssertionFailure() << "deflate failed";
    packed.resize(size);
    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(p.width));
    PutBigEndian(header, static_cast<std::uint32_t>(p.height));
    header += {8, 2, 0, 0, 0};  // 8 bits, RGB, deflate, filter set 0, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", packed);
    PutChunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << png;
    if (!out) return testing::AssertionFailure() << "cannot write " << path;
    return testing::AssertionSuccess();
}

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

// Polls the screen until it shows the expected square, and returns the last
// read either way: the window is shown (in its background colour) and titled
// before the first frame is presented.
std::optional<Picture> PictureOf(Display* d, const Rect& r, const Square& expected, double margin) {
    const auto deadline = Clock::now() + kPictureSettles;
    std::optional<Picture> last;
    do {
        last = Grab(d, r);
        if (last && Mismatches(*last, expected, margin) == 0) break;
        std::this_thread::sleep_for(kPollStep);
    } while (Clock::now() < deadline);
    return last;
}

// ---------------------------------------------------------------- the cases

enum class Answer { Yes, No };
enum class Ending { EscapeKey, CloseRequest };

struct Case {
    const char* name;
    Answer answer;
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

class EndToEnd : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // Children that the program leaves behind come back to us to be seen.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        XSetErrorHandler(IgnoreXError);
        server_.emplace(Path("xvfb.log"));
        if (!server_->failure().empty()) GTEST_SKIP() << "no X server to run in: " << server_->failure();
        // The X server accepts clients once it has reported its display.
        display_ = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(display_, nullptr) << "cannot connect to Xvfb on " << server_->display();
    }
    void TearDown() override {
        if (display_ != nullptr) XCloseDisplay(display_);
        server_.reset();
    }

    // Files of this case in the build folder, apart from those of the others
    // when CTest runs cases side by side.
    static std::string Path(const std::string& what) { return OutDir() + "/" + GetParam().name + "." + what; }

    std::optional<Xvfb> server_;
    Display* display_ = nullptr;
};

TEST_P(EndToEnd, QuestionPictureEnding) {
    const Case& c = GetParam();
    const bool fullScreen = c.answer == Answer::Yes;
    const auto started = Clock::now();
    Program program(server_->display(), Path("out"));
    ASSERT_GT(program.pid(), 0) << "fork failed";

    // The start-up question, answered as a person would.
    const Window question = WaitForWindowTitled(display_, "Options", kWindowAppears, program);
    ASSERT_NE(question, 0u) << "no \"Options\" message box within " << Seconds(kWindowAppears) << " s; program "
                            << (program.running() ? "still running" : "ended") << "; it printed: " << program.output();
    const auto asked = Clock::now();
    ASSERT_TRUE(RunTool({"xdotool", "key", "--window", std::to_string(question),
                         fullScreen ? "Return" : "Escape"},
                        server_->display(), Path("xdotool.log")));

    // The main window, once a frame has written the count into its title.
    const Window main = WaitForWindowTitled(display_, "2", kWindowAppears, program);
    ASSERT_NE(main, 0u) << "no window titled \"2\" within " << Seconds(kWindowAppears) << " s of the answer; program "
                        << (program.running() ? "still running" : "ended") << "; it printed: " << program.output();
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

    // The ending: Escape, or the close request of a window manager.
    const auto ending = Clock::now();
    if (c.ending == Ending::EscapeKey) {
        ASSERT_TRUE(RunTool({"xdotool", "key", "Escape"}, server_->display(), Path("xdotool.log")));
    } else {
        SendCloseRequest(display_, main);
    }
    const auto status = program.WaitExit(kPromptExit);
    ASSERT_TRUE(status) << "still running " << Seconds(kPromptExit) << " s after "
                        << (c.ending == Ending::EscapeKey ? "Escape" : "the close request");
    const auto ended = Clock::now();
    std::printf("[ info ] ended %.3f s after %s with %s; whole run %.3f s\n", Seconds(ended - ending),
                c.ending == Ending::EscapeKey ? "Escape" : "the close request", DescribeStatus(*status).c_str(),
                Seconds(ended - started));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
    EXPECT_TRUE(program.GroupGone(1s)) << "a process of the program (the message box?) outlived it";
    // A second, failing shutdown would show here: the program prints nothing.
    EXPECT_EQ(program.output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Boxbed, EndToEnd,
    testing::Values(Case{"WindowedEscape", Answer::No, Ending::EscapeKey, "boxbed-window.png"},
                    Case{"FullScreenEscape", Answer::Yes, Ending::EscapeKey, "boxbed-fullscreen.png"},
                    Case{"WindowedCloseRequest", Answer::No, Ending::CloseRequest, "boxbed-close.png"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace boxbed
