/*
 * Keeps SDL's start quiet and, when no display opens, builds the program's own explanation.
 * StartSdlVideo routes SDL's log and silences standard error only while SDL_InitSubSystem runs. It
 * also refuses a headless driver that nobody named, and on either failure asks
 * DescribeUnreachableDisplays why. That check reads DISPLAY and WAYLAND_DISPLAY and probes the
 * local sockets they name. BOXBED_SDL_LOG turns the silencing off and SDL's full log on.
 */
#include <boxbed/platform/toolkit/SdlDiagnostics.hpp>

#include <SDL.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace boxbed::toolkit {

namespace {

// Installed as SDL's log output when diagnostics are off: every message of every category is
// discarded.
void SDLCALL DropSdlLog(void*, int, SDL_LogPriority, const char*) {}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable and one set to the empty string both come back empty, and callers treat
    // both as not set.
    return v ? v : "";
}

// An environment value as it may go into a message: control bytes escaped,
// a long one cut.
std::string Shown(const std::string& value) {
    constexpr std::size_t kLongest = 80;
    std::string out;
    for (std::size_t i = 0; i < value.size() && i < kLongest; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // Control bytes and DEL become \xNN, so a tab shows as \x09 and a newline cannot break the
        // message.
        if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    // At most 80 bytes are kept; "..." marks that the value went on.
    if (value.size() > kLongest) out += "...";
    return out;
}

// Connects to a local stream socket, the name in the abstract namespace when
// `abstract`: empty when something listens there, else the system's reason.
std::string SocketRefusal(const std::string& path, bool abstract) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    // In the abstract namespace the name follows a leading zero byte, which the zeroed addr
    // already holds. Both forms must leave room in sun_path, so a name as long as the array is
    // refused as too long.
    if (path.size() + offset >= sizeof addr.sun_path) return std::strerror(ENAMETOOLONG);
    std::memcpy(addr.sun_path + offset, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::strerror(errno);
    // An abstract name's length counts exactly its bytes, with no terminator. A filesystem path
    // counts its terminating zero as well.
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), length);
    // errno is kept before close, which may change it.
    const int err = errno;
    close(fd);
    return rc == 0 ? std::string() : std::strerror(err);
}

// DISPLAY is [host]:number[.screen]; an empty host or "unix" is this
// machine, reached through its socket under /tmp/.X11-unix (Linux servers
// also listen under the same name in the abstract namespace).
std::string XDisplayProblem(const std::string& name) {
    const std::string said = "the X display " + Shown(name) + " (DISPLAY): ";
    // The last colon splits host from display. ":0.1" gives host "" and number "0", while
    // "localhost:10" gives host "localhost" and is reported as remote without probing.
    const std::size_t colon = name.rfind(':');
    const std::string host = colon == std::string::npos ? name : name.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : name.substr(colon + 1);
    const std::string number = rest.substr(0, rest.find('.'));
    if (colon == std::string::npos || number.empty() ||
        number.find_first_not_of("0123456789") != std::string::npos)
        return said + "not a display name (host:number)";
    if (!host.empty() && host != "unix") return said + "no X server answered on " + Shown(host);
    const std::string socket = "/tmp/.X11-unix/X" + number;
    // If either socket accepts, something listens there, so SDL's failure came after the
    // connection was made.
    if (SocketRefusal(socket, true).empty() || SocketRefusal(socket, false).empty())
        return said + "the X server there did not accept the connection";
    // The reason reported is the filesystem socket's.
    return said + "no X server listens at " + socket + " (" + SocketRefusal(socket, false) + ")";
}

std::string WaylandDisplayProblem(const std::string& name) {
    const std::string said = "the Wayland display " + Shown(name) + " (WAYLAND_DISPLAY): ";
    std::string socket = name;
    // Called only with a non-empty name, so front() is valid. A relative name is resolved under
    // XDG_RUNTIME_DIR.
    if (name.front() != '/') {
        const std::string dir = Env("XDG_RUNTIME_DIR");
        if (dir.empty()) return said + "XDG_RUNTIME_DIR is not set";
        socket = dir + "/" + name;
    }
    const std::string refusal = SocketRefusal(socket, false);
    if (refusal.empty()) return said + "the compositor there did not accept the connection";
    return said + "no compositor listens at " + Shown(socket) + " (" + refusal + ")";
}

bool IsHeadlessDriver(const char* driver) {
    return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

bool SdlDiagnosticsWanted() {
    const char* v = std::getenv("BOXBED_SDL_LOG");
    // Unset, empty and "0" all mean off; any other value means on.
    return v && *v && std::strcmp(v, "0") != 0;
}

void RouteSdlLog() {
    if (SdlDiagnosticsWanted())
        SDL_LogSetAllPriority(SDL_LOG_PRIORITY_VERBOSE);
    else
        SDL_LogSetOutputFunction(&DropSdlLog, nullptr);
}

QuietStandardError::QuietStandardError() {
    if (SdlDiagnosticsWanted()) return;
    // Flushed first so text already buffered still reaches the real standard error, not /dev/null.
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // If /dev/null cannot be opened, nothing changes and saved_ stays -1, so the destructor does
    // nothing.
    if (null < 0) return;
    // The duplicate keeps the real standard error for the destructor. Close-on-exec keeps child
    // processes from inheriting it.
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) dup2(null, STDERR_FILENO);
    close(null);
}

QuietStandardError::~QuietStandardError() {
    if (saved_ < 0) return;
    // Flushed before restoring so that text written while quiet goes to /dev/null, not late to the
    // terminal.
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

std::string DescribeUnreachableDisplays() {
    const std::string x = Env("DISPLAY"), wayland = Env("WAYLAND_DISPLAY");
    if (x.empty() && wayland.empty()) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    std::string parts;
    if (!x.empty()) parts = XDisplayProblem(x);
    // Both problems are reported when both variables are set, joined by "; ".
    if (!wayland.empty()) parts += (parts.empty() ? "" : "; ") + WaylandDisplayProblem(wayland);
    return parts;
}

std::string StartSdlVideo() {
    RouteSdlLog();
    int started = 0;
    {
        // The scope ends right after the call, so standard error is back before any message is
        // built or printed.
        QuietStandardError quiet;
        started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    if (started != 0)
        return std::string("cannot open the display: ") + SDL_GetError() + ": " + DescribeUnreachableDisplays();
    const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL_GetHint also reads the SDL_VIDEODRIVER environment variable, so a driver named either
    // way counts as chosen.
    if ((!named || !*named) && IsHeadlessDriver(driver)) {
        // Video is shut down again so that nothing is left half up after the failure.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return "cannot open the display: no display server could be reached: " + DescribeUnreachableDisplays();
    }
    return {};
}

}  // namespace boxbed::toolkit
