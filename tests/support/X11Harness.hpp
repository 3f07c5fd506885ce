// What the real-window and real-process tests share: children started in an
// environment and output files of our choosing (and always killed), a bare X
// server on a free display, windows found by title, the screen read back and
// saved as PNG, and bounded polling instead of sleeps.
//
// Include it after the project's own headers: Xlib's macros (None, ...) would
// clash with their names.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace boxbed {

using Clock = std::chrono::steady_clock;

inline constexpr Clock::duration kPollStep = std::chrono::milliseconds(2);
inline constexpr Clock::duration kServerStart = std::chrono::seconds(5);
inline constexpr int kScreenWidth = 1024, kScreenHeight = 768;

double Seconds(Clock::duration d);

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);

// "exit status N", "killed by signal NAME", or the raw wait status.
std::string DescribeStatus(int status);

// Calls `probe` until it gives something that tests true or `timeout` has
// passed; the last value either way.
template <class Probe>
auto PollFor(Probe probe, Clock::duration timeout) -> decltype(probe()) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto v = probe()) return v;
        if (Clock::now() >= deadline) return {};
        std::this_thread::sleep_for(kPollStep);
    }
}

// ---------------------------------------------------------------- processes

// Our environment, with `set` replacing or adding entries and the names in
// `drop` removed.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& set,
                                          const std::vector<std::string>& drop);

// The environment entries that preload `library` into a child: LD_PRELOAD,
// and in the sanitizer build leave for the sanitizer's runtime, which wants
// to be loaded first.
std::vector<std::string> Preloading(const std::string& library);

struct Launch {
    // Members left out of a designated initializer stay empty.
    std::vector<std::string> argv{};  // argv[0] is searched in PATH
    std::vector<std::string> env{};   // the child's whole environment
    std::string out{};                // standard output, and standard error unless `err` is given
    std::string err{};
    std::string dir{};                // working folder; empty: ours
    bool ownGroup = false;            // a process group of its own, killed as one
    int inheritFd = -1;               // a descriptor the child keeps across exec
};

// Starts a child that dies with this process (PDEATHSIG), so a crashed or
// timed-out test leaves nothing running; -1 when fork fails.
pid_t Spawn(const Launch& launch);

// Waits for `pid` to end, polling; the raw wait status, or nothing on timeout.
std::optional<int> WaitFor(pid_t pid, Clock::duration timeout);

// A started child, killed and reaped when this object goes, on every path;
// with its own group, everything it forked goes too.
class Child {
public:
    Child() = default;
    explicit Child(const Launch& launch) { Start(launch); }
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Starts it; once only. pid() is -1 when fork failed.
    void Start(const Launch& launch);
    pid_t pid() const { return pid_; }
    bool Running();
    // The raw wait status, or nothing when still running after `timeout`.
    std::optional<int> Wait(Clock::duration timeout);
    // Kills it (its whole group when it has one) and reaps it.
    void Kill();
    // True when nothing of its group (without one: nothing of it) is left
    // within `timeout`. Orphans come back to a subreaper and are reaped here;
    // elsewhere init reaps them.
    bool GroupGone(Clock::duration timeout);

private:
    void ReapGroup();
    pid_t pid_ = -1;
    bool group_ = false, ended_ = false, gone_ = false;
    int status_ = 0;
};

// Passes unless the child's wait status or output shows a sanitizer report:
// the sanitizer build ends a reporting process with status 86 (Address- and
// LeakSanitizer) or 87 (UndefinedBehaviorSanitizer), and the report names
// itself on standard error. The failure quotes the report's first lines.
testing::AssertionResult NoSanitizerReport(int status, const std::string& output);

// Runs a short tool (xdotool) to its end, killing it after `timeout`; its
// output goes to `log`, which a failure quotes.
testing::AssertionResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const std::string& log, Clock::duration timeout);

// A bare X server of kScreenWidth × kScreenHeight × 24 on a free display
// number, gone with this object.
class Xvfb {
public:
    explicit Xvfb(const std::string& log);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Why there is no display; empty when there is one.
    const std::string& failure() const { return failure_; }
    const std::string& display() const { return display_; }
    // Asks the server to end now without waiting; it is reaped when this goes.
    void Terminate();

private:
    Child server_;
    std::string failure_, display_;
};

// ---------------------------------------------------------------- X

// A connection whose failed requests on windows that vanished under us (SDL
// re-creates its window) pass quietly instead of ending the test.
Display* OpenDisplay(const std::string& name);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A window's title as stored bytes: the UTF-8 name first, then the classic one.
std::optional<std::string> WindowTitle(Display* d, Window w);

// The one viewable window with this title within three levels under the
// root; 0 when there is none or more than one.
Window FindWindowTitled(Display* d, const std::string& title);

// Polls for FindWindowTitled while `program` runs; 0 when it does not show
// within `timeout` or the program ends first.
Window WaitForWindowTitled(Display* d, const std::string& title, Clock::duration timeout, Child& program);

// The client area in root coordinates.
std::optional<Rect> ClientRect(Display* d, Window w);

// What a window manager sends when the user closes a window.
void SendCloseRequest(Display* d, Window w);

// ---------------------------------------------------------------- pictures

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Picture {
    int x = 0, y = 0, width = 0, height = 0;  // where on the screen it was read
    std::vector<Rgb> pixels;
    // In the picture's own coordinates.
    const Rgb& at(int px, int py) const {
        return pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) + static_cast<std::size_t>(px)];
    }
    // In screen coordinates.
    const Rgb& AtScreen(int sx, int sy) const { return at(sx - x, sy - y); }
    bool operator==(const Picture&) const = default;
};

// The screen's pixels in `r`, read from the root window: what is on the
// screen, whichever way the program put it there.
std::optional<Picture> Grab(Display* d, const Rect& r);

// An 8-bit RGB PNG: signature, header, the rows (filter 0) deflated, end.
testing::AssertionResult SavePng(const Picture& p, const std::string& path);

}  // namespace boxbed
