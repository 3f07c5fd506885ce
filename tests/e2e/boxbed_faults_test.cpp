// The built program when the display fails, as a user would meet it: no
// display at all, a display device that cannot be created, a display lost
// while frames run (a driver failing, or the X server going away). Each time
// the program must say why, end with status 1 — not 0, not a signal — within
// a second, and leave no process of its own behind.
//
// Driver faults come from SdlFaultShim, preloaded: the program has no switch
// for them.
#include "X11Harness.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace boxbed {
namespace {

using namespace std::chrono_literals;

constexpr auto kPromptExit = 1s;     // what the user may wait for
constexpr auto kGiveUp = 10s;        // a hung program is killed here
constexpr auto kGroupEnds = 100ms;   // for a forked dialog helper to follow it
constexpr auto kWindowAppears = 5s;
constexpr auto kToolRuns = 5s;

std::string OutDir() { return BOXBED_E2E_OUT_DIR; }

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

struct Ending {
    int status = -1;
    double seconds = 0;
    std::string output;
    bool groupGone = false;
};

// Runs the program to its end in a process group of its own (killing it if
// it hangs); whatever is left of the group is killed on the way out.
Ending RunProgram(const std::vector<std::string>& env, const std::string& name) {
    const std::string log = OutDir() + "/faults-" + name + ".log";
    const auto start = Clock::now();
    Child program(Launch{.argv = {BOXBED_PROGRAM}, .env = env, .out = log, .ownGroup = true});
    Ending e;
    if (program.pid() < 0) return e;
    const auto status = program.Wait(kGiveUp);
    e.seconds = Seconds(Clock::now() - start);
    if (!status) {
        program.Kill();
    } else {
        e.status = *status;
    }
    e.groupGone = program.GroupGone(kGroupEnds);
    e.output = ReadFile(log);
    return e;
}

const std::vector<std::string> kDisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                    "XDG_RUNTIME_DIR"};

struct Fault {
    const char* name;
    std::vector<std::string> set;
    const char* says;  // on standard error
};

std::string Shim() { return BOXBED_FAULT_SHIM; }

// The sanitizer build's runtime wants to be loaded first; the shim is.
std::string AsanOptions() {
    const char* a = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (a ? a : "") + ":verify_asan_link_order=0";
}

TEST(ProgramFaults, EndsWithStatusOneWithinASecondSayingWhy) {
    const std::vector<Fault> table = {
        // No display at all: SDL would fall back to an off-screen driver.
        {"no-display", {}, "Run-time error: cannot open the display"},
        {"x11-without-display", {"SDL_VIDEODRIVER=x11"}, "Run-time error: cannot open the display"},
        {"unreachable-server", {"DISPLAY=:187"}, "Run-time error: cannot open the display"},
        // The window exists but the device cannot be made.
        {"device", {"SDL_VIDEODRIVER=dummy", "LD_PRELOAD=" + Shim(), "BOXBED_SHIM_FAIL=surface", AsanOptions()},
         "An error occured while initializing DirectX"},
        // The display is lost at the 30th frame.
        {"lost", {"SDL_VIDEODRIVER=dummy", "LD_PRELOAD=" + Shim(), "BOXBED_SHIM_FAIL=update:30", AsanOptions()},
         "Run-time error: Present failed"},
    };
    for (const Fault& f : table) {
        SCOPED_TRACE(f.name);
        const Ending e = RunProgram(ChildEnvironment(f.set, kDisplayVariables), f.name);
        ASSERT_NE(e.status, -1) << "still running after " << Seconds(kGiveUp) << " s:\n" << e.output;
        EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 1) << DescribeStatus(e.status) << "\n" << e.output;
        EXPECT_LT(e.seconds, Seconds(kPromptExit));
        EXPECT_EQ(Occurrences(e.output, f.says), 1) << e.output;
        EXPECT_EQ(Occurrences(e.output, "boxbed: "), 1) << "one reason, told once:\n" << e.output;
        EXPECT_TRUE(e.groupGone) << "a process of the program was left behind";
        std::printf("%s: %s after %.3f s\n", f.name, DescribeStatus(e.status).c_str(), e.seconds);
    }
}

// The X server goes away while frames run: the program ends promptly with a
// failure status, whatever part of it notices first.
TEST(ProgramFaults, TheXServerGoingAwayEndsTheRunPromptly) {
    Xvfb server(OutDir() + "/faults-xvfb.log");
    if (!server.failure().empty()) GTEST_SKIP() << "no Xvfb to run in: " << server.failure();
    const std::string log = OutDir() + "/faults-xserver-gone.log";
    Child program(Launch{.argv = {BOXBED_PROGRAM},
                         .env = ChildEnvironment({"DISPLAY=" + server.display(), "LC_ALL=C"}, kDisplayVariables),
                         .out = log,
                         .ownGroup = true});
    ASSERT_GT(program.pid(), 0);

    // Answer No to the question, then wait for the first frame's title. Our
    // connection is closed before the server goes: Xlib would end this
    // process on the lost connection.
    Display* x = OpenDisplay(server.display());
    ASSERT_NE(x, nullptr) << "cannot connect to Xvfb on " << server.display();
    const Window box = WaitForWindowTitled(x, "Options", kWindowAppears, program);
    const testing::AssertionResult answered =
        box != 0 ? RunTool({"xdotool", "key", "--window", std::to_string(box), "Escape"},
                           ChildEnvironment({"DISPLAY=" + server.display()}, {}), OutDir() + "/faults-xdotool.log",
                           kToolRuns)
                 : testing::AssertionFailure() << "no question to answer";
    const bool running = WaitForWindowTitled(x, "2", kWindowAppears, program) != 0;
    XCloseDisplay(x);

    server.Terminate();
    const auto start = Clock::now();
    const auto status = program.Wait(kGiveUp);
    const double seconds = Seconds(Clock::now() - start);
    if (!status) program.Kill();
    const bool gone = program.GroupGone(kGroupEnds);

    ASSERT_NE(box, 0u) << "the question never showed: " << ReadFile(log);
    ASSERT_TRUE(running) << "the frames never ran (" << answered.message() << "): " << ReadFile(log);
    ASSERT_TRUE(status.has_value()) << "still running " << Seconds(kGiveUp) << " s after the server went";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << DescribeStatus(*status) << "\n" << ReadFile(log);
    EXPECT_LT(seconds, Seconds(kPromptExit));
    EXPECT_TRUE(gone);
    std::printf("X server gone: %s after %.3f s\n", DescribeStatus(*status).c_str(), seconds);
}

}  // namespace
}  // namespace boxbed
