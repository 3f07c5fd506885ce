// The built program ended by SIGTERM, SIGINT or SIGHUP under an Xvfb of its
// own, as a service manager, a terminal or a closed session would end it:
// while the start-up question shows (a helper process that SDL forks draws
// it) and while frames run. Either way it ends as killed by that signal, and
// no window and no process of it is left; in the frame loop it first goes
// through its normal release path, which ends with SDL shutting down (the
// preloaded shim says so).
#include "X11Harness.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace boxbed {
namespace {

using namespace std::chrono_literals;

constexpr auto kWindowAppears = 5s;
constexpr auto kPromptExit = 2s;
constexpr auto kWindowsGo = 2s;  // the server forgets a dead client's windows
constexpr auto kToolRuns = 5s;

std::string OutDir() { return BOXBED_E2E_OUT_DIR; }

// The viewable windows on the screen; no window manager runs, so any is the program's.
int ViewableWindows(Display* d) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return -1;
    int viewable = 0;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) ++viewable;
    }
    if (children != nullptr) XFree(children);
    return viewable;
}

enum class Phase { Question, Frames };

struct Case {
    Phase phase;
    int signal;
};

std::string Name(const Case& c) {
    return std::string(c.phase == Phase::Question ? "question-" : "frames-") + sigabbrev_np(c.signal);
}

TEST(ProgramSignals, EndTheRunAsKilledBySignalLeavingNothingBehind) {
    // Orphans come back to us, to be seen and reaped.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    Xvfb server(OutDir() + "/signals-xvfb.log");
    if (!server.failure().empty()) GTEST_SKIP() << "no Xvfb to run in: " << server.failure();
    Display* x = OpenDisplay(server.display());
    ASSERT_NE(x, nullptr) << "cannot connect to Xvfb on " << server.display();

    for (const Phase phase : {Phase::Question, Phase::Frames})
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
            const Case c{phase, sig};
            SCOPED_TRACE(Name(c));
            const std::string log = OutDir() + "/signals-" + Name(c) + ".log";
            std::vector<std::string> env = Preloading(BOXBED_FAULT_SHIM);
            env.insert(env.end(), {"DISPLAY=" + server.display(), "LC_ALL=C", "BOXBED_SHIM_TRACE=1"});
            Child program(Launch{.argv = {BOXBED_PROGRAM},
                                 .env = ChildEnvironment(env, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"}),
                                 .out = log,
                                 .ownGroup = true});
            ASSERT_GT(program.pid(), 0);

            const Window question = WaitForWindowTitled(x, "Options", kWindowAppears, program);
            ASSERT_NE(question, 0u) << "the question never showed: " << ReadFile(log);
            if (phase == Phase::Frames) {
                ASSERT_TRUE(RunTool({"xdotool", "key", "--window", std::to_string(question), "Escape"},
                                    ChildEnvironment({"DISPLAY=" + server.display()}, {}),
                                    OutDir() + "/signals-xdotool.log", kToolRuns));
                ASSERT_NE(WaitForWindowTitled(x, "2", kWindowAppears, program), 0u)
                    << "the frames never ran: " << ReadFile(log);
            }

            // To the program alone, as `kill` sends it: not to its helper.
            const auto sent = Clock::now();
            kill(program.pid(), sig);
            const auto status = program.Wait(kPromptExit);
            const double seconds = Seconds(Clock::now() - sent);
            if (!status) program.Kill();
            const bool gone = program.GroupGone(kPromptExit);
            const bool noWindows = PollFor([&] { return ViewableWindows(x) == 0; }, kWindowsGo);
            const std::string output = ReadFile(log);

            ASSERT_TRUE(status) << "still running " << Seconds(kPromptExit) << " s after the signal";
            EXPECT_TRUE(NoSanitizerReport(*status, output));
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << DescribeStatus(*status) << "\n" << output;
            EXPECT_TRUE(gone) << "a process of the program (the question's helper?) outlived it";
            EXPECT_TRUE(noWindows) << ViewableWindows(x) << " windows left on the screen";
            // The release path runs only where the loop pumps; the question
            // waits for no pump, and nothing was opened yet.
            EXPECT_EQ(output, phase == Phase::Frames ? "SDL_Quit\n" : "");
            std::printf("%s: %s after %.3f s\n", Name(c).c_str(), DescribeStatus(*status).c_str(), seconds);
        }
    XCloseDisplay(x);
}

}  // namespace
}  // namespace boxbed
