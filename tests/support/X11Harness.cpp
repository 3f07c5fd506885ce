/*
 * Runs programs under test as child processes on a headless X server and inspects what they put on
 * screen. Spawn forks and execs with redirected streams and a child that dies with its parent;
 * Child owns one spawned pid, keeping its wait status in ended_ and status_ and, for a process
 * group, in gone_ whether the whole group has left. Xvfb starts the server in its own group and
 * reads its display number from a pipe. The X helpers find a window by title, read its client
 * rectangle, ask it to close, grab its pixels and write them as a PNG with zlib alone.
 */
#include "X11Harness.hpp"

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Read to build child environments, and replaced in the child before execvp.
extern char** environ;

namespace boxbed {

using namespace std::chrono_literals;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A missing or unreadable file gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A status neither exited nor signalled (stopped, say) falls back to the raw number.
std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by signal ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// ---------------------------------------------------------------- processes

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& set,
                                          const std::vector<std::string>& drop) {
    // Starts from this process's environment minus every name that set replaces or drop lists,
    // then appends set, so each name in set appears once: with set {"A=1"} and a parent holding
    // A=0, the child has A=1 only.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e, name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& s : set) replaced |= s.substr(0, s.find('=')) == name;
        for (const auto& d : drop) replaced |= d == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// Keeps any ASAN_OPTIONS the parent had and appends verify_asan_link_order=0, since the address
// sanitizer otherwise refuses to start when another library is preloaded ahead of its runtime.
std::vector<std::string> Preloading(const std::string& library) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {"LD_PRELOAD=" + library, std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
}

pid_t Spawn(const Launch& launch) {
    // Everything the child needs is built before fork: after it, only calls
    // that are safe there.
    std::vector<char*> args, envp;
    for (const auto& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : launch.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Both streams share one file when err is empty or names the same path as out.
    const bool oneFile = launch.err.empty() || launch.err == launch.out;
    // Taken before fork so the child can tell whether it has already been reparented.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child gets SIGKILL when the thread that forked it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(126);  // the parent died before prctl
        if (launch.ownGroup) setpgid(0, 0);
        // Exit codes 125 (chdir failed), 126 (orphaned) and 127 (exec failed) come from the child
        // itself; RunTool and Xvfb read 127 as a program not installed.
        if (!launch.dir.empty() && chdir(launch.dir.c_str()) != 0) _exit(125);
        // Close-on-exec: only the dup2 copies below reach the program. One
        // open for both streams when they share a file, so neither overwrites
        // the other.
        const int out = open(launch.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = oneFile ? out : open(launch.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out >= 0) dup2(out, 1);
        if (err >= 0) dup2(err, 2);
        if (in >= 0) dup2(in, 0);
        // Clearing close-on-exec lets this one extra descriptor survive exec; Xvfb passes its
        // pipe's write end this way.
        if (launch.inheritFd >= 0) fcntl(launch.inheritFd, F_SETFD, 0);
        // execvp takes no environment argument, so the prepared one goes in through environ, and
        // PATH for the search now comes from it.
        environ = envp.data();
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0 && launch.ownGroup) setpgid(pid, pid);  // either side may win the race
    return pid;
}

// Polls with WNOHANG every kPollStep until the deadline instead of blocking, so a child that never
// ends costs at most the timeout; a returned status means the child ended and was reaped.
std::optional<int> WaitFor(pid_t pid, Clock::duration timeout) {
    if (pid <= 0) return std::nullopt;  // waitpid would take any child
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        // A negative result means there is no such child of ours, for instance one already reaped.
        if (r < 0 || Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPollStep);
    }
}

// A Child that already has a pid ignores a second Start; group_ is kept for Kill and the
// destructor.
void Child::Start(const Launch& launch) {
    if (pid_ > 0) return;
    group_ = launch.ownGroup;
    pid_ = Spawn(launch);
}

// Kills the child, or its whole group, and reaps it, unless it never started or its group was
// already seen gone.
Child::~Child() {
    if (pid_ <= 0 || gone_) return;
    Kill();
    if (group_) ReapGroup();
}

// Reaps the child once it has ended and keeps its status for Wait; after that the pid is never
// waited on again, since the number may be reused.
bool Child::Running() {
    if (pid_ <= 0 || ended_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = status;
    }
    return !ended_;
}

// Waits only the first time; later calls return the kept status. On a timeout the child is left
// running and nullopt comes back.
std::optional<int> Child::Wait(Clock::duration timeout) {
    if (pid_ <= 0) return std::nullopt;
    if (!ended_) {
        const auto s = WaitFor(pid_, timeout);
        if (!s) return std::nullopt;
        ended_ = true;
        status_ = *s;
    }
    return status_;
}

void Child::Kill() {
    if (pid_ <= 0) return;
    // Once the group is seen empty its number may be reused: not signalled again.
    if (group_ && !gone_) kill(-pid_, SIGKILL);
    else if (!ended_) kill(pid_, SIGKILL);
    // Blocks until the child is reaped, so status_ holds however it ended, by the kill or before
    // it.
    if (!ended_) {
        waitpid(pid_, &status_, 0);
        ended_ = true;
    }
}

// Reaps, without blocking, every ended child of this process in the group; the leader's status is
// kept only the first time.
void Child::ReapGroup() {
    int status = 0;
    for (pid_t r; (r = waitpid(-pid_, &status, WNOHANG)) > 0;) {
        if (r == pid_ && !ended_) {  // the leader itself: keep how it ended
            ended_ = true;
            status_ = status;
        }
    }
}

// Without a group, gone means the child itself has ended. With one, it means kill(-pid, 0) fails
// with ESRCH, no process left in the group; reaping first matters because an unreaped leader still
// counts as a member. The result is kept in gone_.
bool Child::GroupGone(Clock::duration timeout) {
    if (pid_ <= 0 || gone_) return true;
    if (!group_) return PollFor([&] { return !Running(); }, timeout);
    return gone_ = PollFor(
               [&] {
                   ReapGroup();
                   return kill(-pid_, 0) != 0 && errno == ESRCH;
               },
               timeout);
}

// Fails when the output holds any of the marks, or the process exited with 86 or 87; the failure
// shows up to twelve lines from the start of the line holding the earliest mark, or from the
// output's start when only the status tells.
testing::AssertionResult NoSanitizerReport(int status, const std::string& output) {
    constexpr int kAddressStatus = 86, kUndefinedStatus = 87;
    static const char* const kMarks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                         "SUMMARY: UndefinedBehaviorSanitizer"};
    std::size_t at = std::string::npos;
    for (const char* mark : kMarks) at = std::min(at, output.find(mark));
    const bool reported = WIFEXITED(status) && (WEXITSTATUS(status) == kAddressStatus ||
                                                WEXITSTATUS(status) == kUndefinedStatus);
    if (at == std::string::npos && !reported) return testing::AssertionSuccess();
    // With no newline before the mark, rfind's npos plus one wraps to 0, the output's start.
    const std::size_t from = at == std::string::npos ? 0 : output.rfind('\n', at) + 1;
    std::size_t to = from;
    for (int line = 0; line < 12 && to != std::string::npos; ++line) to = output.find('\n', to + 1);
    return testing::AssertionFailure() << "a sanitizer report (" << DescribeStatus(status) << "):\n"
                                       << output.substr(from, to == std::string::npos ? to : to - from);
}

// Runs a tool with stdout and stderr both in log and waits for it; a tool still running at the
// timeout is killed when tool goes out of scope. Exit 127 from the exec failure path is reported
// as not installed, naming the tool as its package.
testing::AssertionResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                 const std::string& log, Clock::duration timeout) {
    Child tool(Launch{.argv = argv, .env = env, .out = log});
    if (tool.pid() < 0) return testing::AssertionFailure() << "fork failed";
    const auto status = tool.Wait(timeout);
    if (!status) return testing::AssertionFailure() << argv[0] << " did not finish";
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 127)
        return testing::AssertionFailure() << argv[0] << " is not installed (Debian package " << argv[0] << ")";
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return testing::AssertionFailure() << argv[0] << ": " << DescribeStatus(*status) << ": " << ReadFile(log);
    return testing::AssertionSuccess();
}

// With -displayfd Xvfb picks a free display and writes its number to the given descriptor, which
// reaches it through inheritFd.
Xvfb::Xvfb(const std::string& log) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = "pipe failed";
        return;
    }
    // Its own group: the keymap compiler it forks goes with it.
    server_.Start({.argv = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                            std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-noreset",
                            "-nolisten", "tcp"},
                   .env = ChildEnvironment({}, {}),
                   .out = log,
                   .ownGroup = true,
                   .inheritFd = fds[1]});
    // Closing the parent's copy of the write end lets read see end of file if Xvfb exits without
    // writing.
    close(fds[1]);
    if (server_.pid() < 0) {
        close(fds[0]);
        failure_ = "fork failed";
        return;
    }
    // Xvfb writes the display number it took once it accepts clients.
    std::string number;
    const auto deadline = Clock::now() + kServerStart;
    // Reads until a newline, since the number may arrive in pieces; each poll waits only for what
    // is left of the one deadline.
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            failure_ = "Xvfb did not report a display within " + std::to_string(Seconds(kServerStart)) + " s";
            break;
        }
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        // End of file or a read error means the server is gone, so its status tells 127 (not
        // installed) from any other early end.
        if (n <= 0) {
            const auto status = server_.Wait(1s);
            if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 127)
                failure_ = "Xvfb is not installed (Debian package xvfb)";
            else
                failure_ = "Xvfb ended without a display: " + ReadFile(log);
            break;
        }
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    // For instance "1\n" gives the display ":1".
    if (failure_.empty()) display_ = std::string(":").append(number, 0, number.find('\n'));
}

Xvfb::~Xvfb() {
    // Politely first; server_ then kills whatever is left.
    if (server_.Running()) {
        kill(server_.pid(), SIGTERM);
        server_.Wait(2s);
    }
}

// Only asks; a caller that needs the server gone still waits for it.
void Xvfb::Terminate() {
    if (server_.Running()) kill(server_.pid(), SIGTERM);
}

// ---------------------------------------------------------------- X

namespace {

// X errors, such as a window destroyed while being inspected, are ignored instead of ending the
// process, so the call that hit one just reports failure.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Walks the tree depth-first down to depth levels below the root, keeping viewable windows whose
// title matches; a window not viewable is skipped with its whole subtree, and the root itself is
// never matched.
void CollectTitled(Display* d, Window w, const std::string& title, std::vector<Window>& found, int depth) {
    if (w != DefaultRootWindow(d)) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return;
        if (WindowTitle(d, w) == title) found.push_back(w);
    }
    if (depth == 0) return;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return;
    // Copied and freed before recursing, so no X allocation is held across the recursion.
    const std::vector<Window> list(children, children + n);
    if (children != nullptr) XFree(children);
    for (Window c : list) CollectTitled(d, c, title, found, depth - 1);
}

// One channel of an X pixel widened to 0..255. Written here again rather than
// taken from the platform's screen reader: the harness checks what that code
// shows, so it must not share its mistakes.
std::uint8_t Channel(unsigned long pixel, unsigned long mask) {
    // For a mask of 0xF800, shift is 11 and top 31: a value of 31 gives 255 and 16 gives 131. A
    // missing channel (mask 0) reads as 0.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
    return static_cast<std::uint8_t>(value * 255 / top);
}

// PNG stores every integer most significant byte first.
void PutBigEndian(std::string& s, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// A PNG chunk: length of the data, the four-byte type and the data, then a CRC-32 of type and data
// together.
void PutChunk(std::string& png, const char* type, const std::string& data) {
    PutBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    PutBigEndian(png, static_cast<std::uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

// The ignoring error handler is installed process-wide before opening; a null result means the
// display could not be opened.
Display* OpenDisplay(const std::string& name) {
    XSetErrorHandler(IgnoreXError);
    return XOpenDisplay(name.c_str());
}

// Tries _NET_WM_NAME first, then WM_NAME, reading up to 1024 32-bit units of whatever type; count
// times format/8 is the byte length for 8-bit text. A property that is absent comes back with type
// None and is passed over.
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

// Returns 0 both when no window has the title and when two or more have it, so a match is never
// ambiguous.
Window FindWindowTitled(Display* d, const std::string& title) {
    std::vector<Window> found;
    CollectTitled(d, DefaultRootWindow(d), title, found, 3);
    return found.size() == 1 ? found[0] : 0;
}

// Stops early, returning 0, once the program has ended.
Window WaitForWindowTitled(Display* d, const std::string& title, Clock::duration timeout, Child& program) {
    Window found = 0;
    PollFor(
        [&] {
            if (!program.Running()) return true;  // it never will: no point waiting
            found = FindWindowTitled(d, title);
            return found != 0;
        },
        timeout);
    return found;
}

// The window's origin on the root with its own size: the client area, without any frame a window
// manager adds around it.
std::optional<Rect> ClientRect(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
    return Rect{x, y, a.width, a.height};
}

// The same WM_DELETE_WINDOW message a window manager sends for the close button, sent straight to
// the window and flushed so it leaves at once.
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

std::optional<Picture> Grab(Display* d, const Rect& r) {
    // Reads from the root window, so it shows whatever is on top at those coordinates; a rectangle
    // reaching past the screen gives a null image and nullopt.
    XImage* image = XGetImage(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (image == nullptr) return std::nullopt;
    Picture p{r.x, r.y, r.width, r.height, {}};
    p.pixels.reserve(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const unsigned long px = XGetPixel(image, x, y);
            p.pixels.push_back({Channel(px, image->red_mask), Channel(px, image->green_mask),
                                Channel(px, image->blue_mask)});
        }
    XDestroyImage(image);
    return p;
}

// Writes an 8-bit RGB PNG without interlace: each row starts with filter byte 0 (none), and the
// whole image is deflated at level 9 into one IDAT chunk.
testing::AssertionResult SavePng(const Picture& p, const std::string& path) {
    std::string raw;
    for (int y = 0; y < p.height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < p.width; ++x) {
            const Rgb& c = p.at(x, y);
            raw += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        }
    }
    // compressBound sizes the buffer for the worst case; the resize below trims it to what
    // compress2 wrote.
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
    // Checked after writing, so failing to open the file and failing to write it both fail.
    if (!out) return testing::AssertionFailure() << "cannot write " << path;
    return testing::AssertionSuccess();
}

}  // namespace boxbed
