// The answer when no display can be opened, from the environment: what each
// of DISPLAY and WAYLAND_DISPLAY names and what stopped it there. Both
// programs print it, so a person learns which display failed and why.
#include <boxbed/platform/toolkit/SdlDiagnostics.hpp>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace boxbed {
namespace {

namespace fs = std::filesystem;

// Sets the display variables for one case and puts them back after it.
class DisplayEnvironment {
public:
    // Saves the three variables as they stand; an unset one stays empty, so the destructor unsets
    // it again instead of leaving an empty string behind.
    DisplayEnvironment() {
        for (std::size_t i = 0; i < kCount; ++i)
            if (const char* v = std::getenv(kNames[i])) saved_[i] = v;
    }
    // Puts each variable back as it was saved. The loop builds one object per case, so each case
    // starts from the test's own environment and not from the previous case's.
    ~DisplayEnvironment() {
        for (std::size_t i = 0; i < kCount; ++i) Set(kNames[i], saved_[i]);
    }
    // An absent value unsets the variable, while an empty string sets it to "". The "both empty"
    // case depends on that difference and still expects the answer for unset variables.
    void Use(const std::optional<std::string>& display, const std::optional<std::string>& wayland,
             const std::optional<std::string>& runtimeDir) {
        Set("DISPLAY", display);
        Set("WAYLAND_DISPLAY", wayland);
        Set("XDG_RUNTIME_DIR", runtimeDir);
    }

private:
    static constexpr std::size_t kCount = 3;
    static constexpr const char* kNames[kCount] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    // The overwrite argument of 1 replaces any value already there.
    static void Set(const char* name, const std::optional<std::string>& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    }
    std::optional<std::string> saved_[kCount];
};

// A display number with no X server: neither its lock nor its socket exists.
std::string FreeDisplayNumber() {
    // Counts up from 917 and takes the first number with neither a lock file nor a socket. For
    // example, if only /tmp/.X917-lock exists, it returns "918". The loop has no upper bound.
    for (int n = 917;; ++n)
        if (!fs::exists("/tmp/.X" + std::to_string(n) + "-lock") &&
            !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)))
            return std::to_string(n);
}

// A socket bound at `path`; it listens when asked, else it is closed at once
// and only its file is left (what a crashed server leaves).
int BindSocket(const std::string& path, bool listening) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address is value-initialised and at most size minus one bytes are copied, so the path is
    // always terminated, though a longer path is cut short.
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // Returns -1 if either the socket or the bind fails.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    // A listening socket's descriptor goes to the caller, who must close it.
    if (listening) return listen(fd, 1) == 0 ? fd : -1;
    // Closing without listening leaves only the socket file, so a connection to it is refused; the
    // "wayland stale socket" and "wayland by path" cases expect exactly that error.
    close(fd);
    return -2;
}

TEST(SdlDiagnostics, NamesEachDisplayThatFailedAndWhy) {
    // A free number guarantees the "No such file or directory" reason in every message built from
    // noX.
    const std::string n = FreeDisplayNumber();
    const fs::path dir = fs::temp_directory_path() / ("boxbed-sdldiag-" + std::to_string(getpid()));
    // Clears anything left at this name by an earlier run that had the same process id.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const int listening = BindSocket((dir / "wl-listening").string(), true);
    ASSERT_GE(listening, 0);
    ASSERT_EQ(BindSocket((dir / "wl-stale").string(), false), -2);
    const std::string d = dir.string();
    // Shared by the "local number" case and the "both" case, where the Wayland part follows it
    // after "; ".
    const std::string noX = "the X display :" + n + " (DISPLAY): no X server listens at /tmp/.X11-unix/X" + n +
                            " (No such file or directory)";

    struct Case {
        const char* name;
        std::optional<std::string> display, wayland, runtimeDir;
        std::string says;
    };
    const Case table[] = {
        {"none", {}, {}, {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"both empty", "", "", d, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"local number", ":" + n, {}, {}, noX},
        {"unix host, screen", "unix:" + n + ".0", {}, {},
         "the X display unix:" + n + ".0 (DISPLAY): no X server listens at /tmp/.X11-unix/X" + n +
             " (No such file or directory)"},
        {"remote host", "far.invalid:0", {}, {}, "the X display far.invalid:0 (DISPLAY): no X server answered on far.invalid"},
        {"no number", "nonsense", {}, {}, "the X display nonsense (DISPLAY): not a display name (host:number)"},
        {"bad number", ":x1", {}, {}, "the X display :x1 (DISPLAY): not a display name (host:number)"},
        // Control bytes never reach the terminal raw.
        {"control bytes", "\x1b]0;t\a:1", {}, {},
         "the X display \\x1b]0;t\\x07:1 (DISPLAY): no X server answered on \\x1b]0;t\\x07"},
        {"wayland without runtime folder", {}, "wl-0", {},
         "the Wayland display wl-0 (WAYLAND_DISPLAY): XDG_RUNTIME_DIR is not set"},
        {"wayland missing", {}, "wl-missing", d,
         "the Wayland display wl-missing (WAYLAND_DISPLAY): no compositor listens at " + d +
             "/wl-missing (No such file or directory)"},
        {"wayland stale socket", {}, "wl-stale", d,
         "the Wayland display wl-stale (WAYLAND_DISPLAY): no compositor listens at " + d +
             "/wl-stale (Connection refused)"},
        {"wayland listening", {}, "wl-listening", d,
         "the Wayland display wl-listening (WAYLAND_DISPLAY): the compositor there did not accept the connection"},
        {"wayland by path", {}, d + "/wl-stale", {},
         "the Wayland display " + d + "/wl-stale (WAYLAND_DISPLAY): no compositor listens at " + d +
             "/wl-stale (Connection refused)"},
        {"both", ":" + n, "wl-missing", d,
         noX + "; the Wayland display wl-missing (WAYLAND_DISPLAY): no compositor listens at " + d +
             "/wl-missing (No such file or directory)"},
    };
    // The trace names the failing case, and the environment object restores the variables before
    // the next case starts.
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        DisplayEnvironment env;
        env.Use(c.display, c.wayland, c.runtimeDir);
        EXPECT_EQ(toolkit::DescribeUnreachableDisplays(), c.says);
    }
    close(listening);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace boxbed
