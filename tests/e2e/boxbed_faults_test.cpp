// The built program when the display fails, as a user would meet it: no
// display at all, a display device that cannot be created, a display lost
// while frames run (a driver failing, or the X server going away). Each time
// the program must say why, end with status 1 — not 0, not a signal — within
// a second, and leave no process of its own behind.
//
// Driver faults come from SdlFaultShim, preloaded: the program has no switch
// for them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

constexpr auto kPromptExit = 1s;     // what the user may wait for
constexpr auto kGiveUp = 10s;        // a hung program is killed here
constexpr auto kPollStep = 2ms;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Our environment with `drop` removed and `set` added or replacing.
std::vector<std::string> Environment(const std::vector<std::string>& set, const std::vector<std::string>& drop) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e, name = entry.substr(0, entry.find('='));
        bool skip = false;
        for (const auto& d : drop) skip |= d == name;
        for (const auto& s : set) skip |= s.substr(0, s.find('=')) == name;
        if (!skip) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// Starts argv in a process group of its own, output to `log`; it dies with us.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log,
            int keepFd = -1) {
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
        setpgid(0, 0);
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out >= 0) { dup2(out, 1); dup2(out, 2); }
        if (in >= 0) dup2(in, 0);
        if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
        environ = envp.data();
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0) setpgid(pid, pid);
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

// True when no process of the group is left (a forked dialog helper would be).
bool GroupGone(pid_t group) {
    for (int i = 0; i < 50; ++i) {
        if (kill(-group, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(kPollStep);
    }
    return false;
}

std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by signal ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

struct Ending {
    int status = -1;
    double seconds = 0;
    std::string output;
    bool groupGone = false;
};

// Runs the program to its end (killing it if it hangs).
Ending RunProgram(const std::vector<std::string>& env, const std::string& name) {
    const std::string log = std::string(BOXBED_E2E_OUT_DIR) + "/faults-" + name + ".log";
    const auto start = Clock::now();
    const pid_t pid = Spawn({BOXBED_PROGRAM}, env, log);
    Ending e;
    if (pid < 0) return e;
    const auto status = WaitFor(pid, kGiveUp);
    e.seconds = Seconds(Clock::now() - start);
    if (!status) {
        kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    } else {
        e.status = *status;
    }
    e.groupGone = GroupGone(pid);
    if (!e.groupGone) kill(-pid, SIGKILL);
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
        {"lost", {"SDL_VIDEODRIVER=dummy", "LD_PRELOAD=" + Shim(), "BOXBED_SHIM_FAIL=texture:30", AsanOptions()},
         "Run-time error: Present failed"},
    };
    for (const Fault& f : table) {
        SCOPED_TRACE(f.name);
        const Ending e = RunProgram(Environment(f.set, kDisplayVariables), f.name);
        ASSERT_NE(e.status, -1) << "still running after " << Seconds(kGiveUp) << " s:\n" << e.output;
        EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 1) << Describe(e.status) << "\n" << e.output;
        EXPECT_LT(e.seconds, Seconds(kPromptExit));
        EXPECT_EQ(Occurrences(e.output, f.says), 1) << e.output;
        EXPECT_EQ(Occurrences(e.output, "boxbed: "), 1) << "one reason, told once:\n" << e.output;
        EXPECT_TRUE(e.groupGone) << "a process of the program was left behind";
        std::printf("%s: %s after %.3f s\n", f.name, Describe(e.status).c_str(), e.seconds);
    }
}

// The X server goes away while frames run: the program ends promptly with a
// failure status, whatever part of it notices first.
TEST(ProgramFaults, TheXServerGoingAwayEndsTheRunPromptly) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string xlog = std::string(BOXBED_E2E_OUT_DIR) + "/faults-xvfb.log";
    const pid_t server = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                                "-noreset", "-nolisten", "tcp"},
                               Environment({}, {}), xlog, fds[1]);
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        kill(-server, SIGKILL);
        waitpid(server, nullptr, 0);
        GTEST_SKIP() << "no Xvfb to run in: " << ReadFile(xlog);
    }
    const std::string display = ":" + number;
    const std::string log = std::string(BOXBED_E2E_OUT_DIR) + "/faults-xserver-gone.log";
    const pid_t program = Spawn({BOXBED_PROGRAM}, Environment({"DISPLAY=" + display, "LC_ALL=C"}, kDisplayVariables),
                                log);
    ASSERT_GT(program, 0);

    // Answer No to the question, then wait for the first frame's title.
    auto tool = [&](const std::string& cmd) {
        const std::string full = "DISPLAY=" + display + " " + cmd + " 2>/dev/null";
        std::string out;
        if (FILE* p = popen(full.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p)) out += buf;
            pclose(p);
        }
        return out;
    };
    auto poll = [&](const std::string& cmd) {
        for (auto end = Clock::now() + 5s; Clock::now() < end; std::this_thread::sleep_for(10ms))
            if (std::string id = tool(cmd); !id.empty()) return id.substr(0, id.find('\n'));
        return std::string();
    };
    const std::string box = poll("xdotool search --name '^Options$'");
    if (!box.empty()) tool("xdotool key --window " + box + " Escape");
    const bool running = !poll("xdotool search --name '^2$'").empty();

    kill(server, SIGTERM);
    const auto start = Clock::now();
    const auto status = WaitFor(program, kGiveUp);
    const double seconds = Seconds(Clock::now() - start);
    if (!status) kill(-program, SIGKILL), waitpid(program, nullptr, 0);
    waitpid(server, nullptr, 0);
    const bool gone = GroupGone(program);
    if (!gone) kill(-program, SIGKILL);

    ASSERT_FALSE(box.empty()) << "the question never showed: " << ReadFile(log);
    ASSERT_TRUE(running) << "the frames never ran: " << ReadFile(log);
    ASSERT_TRUE(status.has_value()) << "still running " << Seconds(kGiveUp) << " s after the server went";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << Describe(*status) << "\n" << ReadFile(log);
    EXPECT_LT(seconds, Seconds(kPromptExit));
    EXPECT_TRUE(gone);
    std::printf("X server gone: %s after %.3f s\n", Describe(*status).c_str(), seconds);
}

}  // namespace
}  // namespace boxbed
