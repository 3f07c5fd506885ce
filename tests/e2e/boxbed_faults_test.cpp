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

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Whether the process ignores sig, from the SigIgn mask in /proc.
bool IgnoresSignal(pid_t pid, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1u) != 0;
    return false;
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

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

struct Fault {
    const char* name;
    std::vector<std::string> set;
    std::string says;   // on standard error, after the program's name
    bool asks = false;  // the question was put (on standard error, with no box to show it in)
};

// The environment that preloads the fault shim, choosing `fault`, headless.
std::vector<std::string> ShimFault(const std::string& fault) {
    std::vector<std::string> env = Preloading(BOXBED_FAULT_SHIM);
    env.push_back("BOXBED_SHIM_FAIL=" + fault);
    env.push_back("SDL_VIDEODRIVER=dummy");
    return env;
}

TEST(ProgramFaults, EndsWithStatusOneWithinASecondSayingWhy) {
    const std::vector<Fault> table = {
        // No display at all: SDL would fall back to an off-screen driver.
        {"no-display", {}, "Run-time error: cannot open the display"},
        {"x11-without-display", {"SDL_VIDEODRIVER=x11"}, "Run-time error: cannot open the display"},
        {"unreachable-server", {"DISPLAY=:187"}, "Run-time error: cannot open the display"},
        // The window exists but the device cannot be made.
        {"device", ShimFault("surface"), "An error occured while initializing DirectX", true},
        // The display is lost at the 30th frame.
        {"lost", ShimFault("update:30"), "Run-time error: Present failed", true},
    };
    const std::string question = "boxbed: Options: Click Yes to go to full screen (Recommended)";
    for (const Fault& f : table) {
        SCOPED_TRACE(f.name);
        const Ending e = RunProgram(ChildEnvironment(f.set, kDisplayVariables), f.name);
        ASSERT_NE(e.status, -1) << "still running after " << Seconds(kGiveUp) << " s:\n" << e.output;
        EXPECT_TRUE(NoSanitizerReport(e.status, e.output));
        EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 1) << DescribeStatus(e.status) << "\n" << e.output;
        EXPECT_LT(e.seconds, Seconds(kPromptExit));
        // The program's own words alone: the question it could not show, and
        // the reason, told once; nothing of SDL's or its back ends', no
        // internal remarks.
        const std::vector<std::string> lines = Lines(e.output);
        ASSERT_EQ(lines.size(), f.asks ? 2u : 1u) << e.output;
        if (f.asks) {
            EXPECT_EQ(lines[0], question);
        }
        EXPECT_EQ(lines.back().rfind(std::string("boxbed: ") + f.says, 0), 0u) << e.output;
        EXPECT_EQ(lines.back().find('['), std::string::npos) << e.output;
        EXPECT_TRUE(e.groupGone) << "a process of the program was left behind";
        std::printf("%s: %s after %.3f s\n", f.name, DescribeStatus(e.status).c_str(), e.seconds);
    }
}

// The program says its own name; SDL and the libraries it loads say their
// piece only when asked (BOXBED_SDL_LOG=1), for troubleshooting.
TEST(ProgramFaults, MessagesAreTheProgramsOwnUnlessSdlsAreAskedFor) {
    struct Case {
        const char* name;
        std::vector<std::string> set;
        bool sdlToo;
    };
    const Case table[] = {{"quiet", {}, false}, {"sdl-log", {"BOXBED_SDL_LOG=1"}, true}};
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const Ending e = RunProgram(ChildEnvironment(c.set, kDisplayVariables), c.name);
        const std::string reason = "boxbed: Run-time error: cannot open the display: no display server could be reached";
        EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 1) << DescribeStatus(e.status) << "\n" << e.output;
        const std::vector<std::string> lines = Lines(e.output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().rfind(reason, 0), 0u) << e.output;
        // Wayland's client library, at the least, complains of the missing runtime folder.
        EXPECT_EQ(lines.size() > 1, c.sdlToo) << e.output;
    }
}

// A display number with no X server: neither its lock nor its socket exists.
std::string FreeDisplayNumber() {
    for (int n = 931;; ++n)
        if (!std::ifstream("/tmp/.X" + std::to_string(n) + "-lock") &&
            access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0)
            return std::to_string(n);
}

// Without a display the program names the one that failed (or says none is
// set) and why, in the words the inspector uses too.
TEST(ProgramFaults, WithoutADisplayItNamesTheDisplayAndWhy) {
    const std::string n = FreeDisplayNumber();
    const std::string says = "boxbed: Run-time error: cannot open the display: no display server could be reached: ";
    const Fault table[] = {
        {"none-set", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"no-server", {"DISPLAY=:" + n, "LC_ALL=C"},
         "the X display :" + n + " (DISPLAY): no X server listens at /tmp/.X11-unix/X" + n + " (No such file or directory)"},
    };
    for (const Fault& f : table) {
        SCOPED_TRACE(f.name);
        const Ending e = RunProgram(ChildEnvironment(f.set, kDisplayVariables), f.name);
        ASSERT_NE(e.status, -1) << "still running after " << Seconds(kGiveUp) << " s:\n" << e.output;
        EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 1) << DescribeStatus(e.status) << "\n" << e.output;
        EXPECT_EQ(e.output, says + f.says + "\n");
    }
}

// A library calls exit() while frames run: the platform still tears down in
// its order before any static object goes, so nothing reaches freed memory
// (the sanitizer build shows it) and the status is the one exit() was given.
TEST(ProgramFaults, AnExitFromALibraryTearsDownInOrder) {
    const Ending e = RunProgram(ChildEnvironment(ShimFault("exit:30"), kDisplayVariables), "exit");
    ASSERT_NE(e.status, -1) << "still running after " << Seconds(kGiveUp) << " s:\n" << e.output;
    EXPECT_TRUE(NoSanitizerReport(e.status, e.output));
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 3) << DescribeStatus(e.status) << "\n" << e.output;
    EXPECT_TRUE(e.groupGone);
}

// The X server goes away while frames run: the program says so and ends
// promptly with status 1 through the platform's own path, never Xlib's exit()
// (which ran the static objects' destructors in an order that reached freed
// memory).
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
                 : testing::AssertionFailure() << "the question never showed";
    const bool running = WaitForWindowTitled(x, "2", kWindowAppears, program) != 0;
    XCloseDisplay(x);
    // Whether the server's going shows first on a read or on a write is a
    // race; a write must fail rather than end the program by SIGPIPE.
    const bool ignoresBrokenPipe = IgnoresSignal(program.pid(), SIGPIPE);

    server.Terminate();
    const auto start = Clock::now();
    const auto status = program.Wait(kGiveUp);
    const double seconds = Seconds(Clock::now() - start);
    if (!status) program.Kill();
    const bool gone = program.GroupGone(kGroupEnds);
    const std::string output = ReadFile(log);

    ASSERT_TRUE(answered) << output;
    ASSERT_TRUE(running) << "the frames never ran: " << output;
    EXPECT_TRUE(ignoresBrokenPipe) << "SIGPIPE would end the run on a write to the lost server";
    ASSERT_TRUE(status.has_value()) << "still running " << Seconds(kGiveUp) << " s after the server went";
    EXPECT_TRUE(NoSanitizerReport(*status, output));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << DescribeStatus(*status) << "\n" << output;
    EXPECT_EQ(output, "boxbed: Run-time error: the connection to the display was lost\n");
    EXPECT_LT(seconds, Seconds(kPromptExit));
    EXPECT_TRUE(gone);
    std::printf("X server gone: %s after %.3f s\n", DescribeStatus(*status).c_str(), seconds);
}

// What ends the program from outside while it runs under its own Xvfb, and
// what it must say about it.
enum class Blow { ServerGoesAtTheQuestion, WindowDestroyedInFrames };

struct BlowCase {
    const char* name;
    Blow blow;
    const char* says;  // the whole of its output
};

// Another client or the server itself ends the run: at the start-up question
// (drawn by a helper process SDL forks, which has a connection of its own)
// the server goes away; in the frame loop another client destroys the
// window. Either way the program tells it once, in its own words, and ends
// with status 1 through the platform's path (nothing of Xlib's dump).
TEST(ProgramFaults, TheDisplayOrTheWindowTakenAwayIsToldOnceInTheProgramsWords) {
    const BlowCase table[] = {
        {"server-gone-at-question", Blow::ServerGoesAtTheQuestion,
         "boxbed: Run-time error: the connection to the display was lost\n"},
        {"window-destroyed", Blow::WindowDestroyedInFrames, "boxbed: Run-time error: the window was destroyed\n"},
    };
    for (const BlowCase& c : table) {
        SCOPED_TRACE(c.name);
        Xvfb server(OutDir() + "/faults-" + c.name + "-xvfb.log");
        if (!server.failure().empty()) GTEST_SKIP() << "no Xvfb to run in: " << server.failure();
        const std::string log = OutDir() + "/faults-" + c.name + ".log";
        Child program(Launch{.argv = {BOXBED_PROGRAM},
                             .env = ChildEnvironment({"DISPLAY=" + server.display(), "LC_ALL=C"}, kDisplayVariables),
                             .out = log,
                             .ownGroup = true});
        ASSERT_GT(program.pid(), 0);
        Display* x = OpenDisplay(server.display());
        ASSERT_NE(x, nullptr) << "cannot connect to Xvfb on " << server.display();
        const Window box = WaitForWindowTitled(x, "Options", kWindowAppears, program);
        ASSERT_NE(box, 0u) << "the question never showed: " << ReadFile(log);
        if (c.blow == Blow::ServerGoesAtTheQuestion) {
            // Ours closed first: Xlib would end this process on the lost connection.
            XCloseDisplay(x);
            server.Terminate();
        } else {
            ASSERT_TRUE(RunTool({"xdotool", "key", "--window", std::to_string(box), "Escape"},
                                ChildEnvironment({"DISPLAY=" + server.display()}, {}),
                                OutDir() + "/faults-" + c.name + "-xdotool.log", kToolRuns));
            const Window window = WaitForWindowTitled(x, "2", kWindowAppears, program);
            ASSERT_NE(window, 0u) << "the frames never ran: " << ReadFile(log);
            XDestroyWindow(x, window);
            XSync(x, False);
            XCloseDisplay(x);
        }
        const auto status = program.Wait(kGiveUp);
        if (!status) program.Kill();
        const bool gone = program.GroupGone(kGroupEnds);
        const std::string output = ReadFile(log);
        ASSERT_TRUE(status.has_value()) << "still running " << Seconds(kGiveUp) << " s after:\n" << output;
        EXPECT_TRUE(NoSanitizerReport(*status, output));
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << DescribeStatus(*status) << "\n" << output;
        EXPECT_EQ(output, c.says);
        EXPECT_TRUE(gone) << "a process of the program was left behind";
    }
}

}  // namespace
}  // namespace boxbed
