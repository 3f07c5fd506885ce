// The built boxbed-inspect where it cannot open a window: no display set, or
// a display that names no server. It says so in one line of its own, naming
// the display that failed (or that none is set) and why, and ends with
// status 2; SDL's and the display libraries' noise (Wayland's client library
// complains of a missing runtime folder) shows only with BOXBED_SDL_LOG=1.
#include "X11Harness.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace boxbed {
namespace {

using namespace std::chrono_literals;

constexpr auto kGiveUp = 10s;  // a hung program is killed here

std::string OutDir() { return BOXBED_INSPECT_NODISPLAY_OUT_DIR; }

// A display number with no X server: neither its lock nor its socket exists.
std::string FreeDisplayNumber() {
    namespace fs = std::filesystem;
    for (int n = 923;; ++n)
        if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return std::to_string(n);
}

int LineCount(const std::string& text) {
    int n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

TEST(InspectNoDisplay, SaysWhichDisplayFailedAndWhyInOneLine) {
    const std::string n = FreeDisplayNumber();
    const std::string me = "boxbed-inspect: cannot open the display: no display server could be reached: ";
    const std::string batch = "; --batch needs none\n";
    struct Case {
        const char* name;
        std::vector<std::string> set;
        std::string says;    // the last line of standard error
        bool sdlToo = false;  // SDL's own lines come before it
    };
    const Case table[] = {
        {"unset", {}, me + "neither DISPLAY nor WAYLAND_DISPLAY is set" + batch},
        {"empty", {"DISPLAY=", "WAYLAND_DISPLAY="}, me + "neither DISPLAY nor WAYLAND_DISPLAY is set" + batch},
        {"no server", {"DISPLAY=:" + n},
         me + "the X display :" + n + " (DISPLAY): no X server listens at /tmp/.X11-unix/X" + n +
             " (No such file or directory)" + batch},
        {"sdl log", {"BOXBED_SDL_LOG=1"}, me + "neither DISPLAY nor WAYLAND_DISPLAY is set" + batch, true},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const std::string out = OutDir() + "/nodisplay-" + c.name + ".out";
        const std::string err = OutDir() + "/nodisplay-" + c.name + ".err";
        std::vector<std::string> set = c.set;
        set.push_back("LC_ALL=C");
        Child program(Launch{
            .argv = {BOXBED_INSPECT_PROGRAM},
            .env = ChildEnvironment(set, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER",
                                          "BOXBED_SDL_LOG"}),
            .out = out,
            .err = err});
        ASSERT_GT(program.pid(), 0);
        const auto status = program.Wait(kGiveUp);
        ASSERT_TRUE(status.has_value()) << "still running after " << Seconds(kGiveUp) << " s";
        const std::string said = ReadFile(err);
        EXPECT_TRUE(NoSanitizerReport(*status, said));
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << DescribeStatus(*status) << "\n" << said;
        EXPECT_EQ(ReadFile(out), "");
        if (c.sdlToo) {
            EXPECT_GT(LineCount(said), 1) << said;
            EXPECT_TRUE(said.size() >= c.says.size() && said.compare(said.size() - c.says.size(), c.says.size(), c.says) == 0)
                << said;
        } else {
            EXPECT_EQ(said, c.says);
        }
    }
}

}  // namespace
}  // namespace boxbed
