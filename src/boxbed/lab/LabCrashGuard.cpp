/*
 * Reports which contender crashed the lab, and on which batch, when a fatal signal hits the thread
 * running its collide. LabCrashScope records the contender's name and its batch pointers in a
 * thread-local Batch for the scope's life. OnFatal reads that record: if it is empty, the signal
 * goes to the handler saved by InstallLabCrashGuard; otherwise the handler writes a message to
 * standard error, writes the batch as case lines to a new file, and re-raises the signal with the
 * default action. The batch's arrays must stay valid while the scope lives, since the handler
 * reads them.
 */
#include <boxbed/lab/LabCrashGuard.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>

#include <boxbed/cases/CaseLine.hpp>

namespace boxbed {

namespace {

// A null name means no contender's collide is running on this thread; a and b each point at n
// boxes.
struct Batch {
    const char* name = nullptr;
    const boxbed_box* a = nullptr;
    const boxbed_box* b = nullptr;
    std::size_t n = 0;
};

// Per thread: a fatal signal is delivered to the thread that caused it.
thread_local Batch tBatch;
const char* gProgram = "boxbed-lab";

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// gBefore[i] keeps the handler that was in place for kSignals[i] before installation, at the same
// index.
struct sigaction gBefore[std::size(kSignals)];

// Everything below runs in the handler: write(2), open(2), getpid(2) and
// our own formatting into buffers on the stack, nothing that allocates or
// locks.
void Put(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n > 0) text.remove_prefix(std::size_t(n));
        else if (n < 0 && errno == EINTR) continue;
        else return;
    }
}

// Fills the buffer from its end, lowest digit first, and returns the filled tail; for example, 407
// leaves "407" in the last three bytes. It stops early if the buffer runs out.
std::string_view Digits(char* buffer, std::size_t size, unsigned long v) {
    std::size_t at = size;
    do {
        buffer[--at] = char('0' + v % 10);
        v /= 10;
    } while (v && at > 0);
    return {buffer + at, size - at};
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
    }
    return "a signal";
}

void OnFatal(int sig, siginfo_t* info, void* context) {
    // Copied first, because the record is cleared below before the fields are used.
    const Batch batch = tBatch;
    if (!batch.name) {
        // Not ours: as if we had never been here.
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            if (kSignals[i] != sig) continue;
            const struct sigaction& before = gBefore[i];
            // A saved SA_SIGINFO handler is called with the full arguments and a plain one with
            // the signal alone; anything else falls through to the default action.
            if (before.sa_flags & SA_SIGINFO) {
                if (before.sa_sigaction) {
                    before.sa_sigaction(sig, info, context);
                    return;
                }
            } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
                before.sa_handler(sig);
                return;
            }
        }
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    tBatch = Batch{};  // a second fault in here is no contender's
    char pid[24];
    const std::string_view pidText = Digits(pid, sizeof pid, static_cast<unsigned long>(::getpid()));
    char path[96];
    std::size_t at = 0;
    // Each character is copied only while room remains for the terminator, so a long name
    // truncates the path instead of overrunning it.
    for (const std::string_view part : {std::string_view("boxbed-lab-crash-"), std::string_view(batch.name),
                                        std::string_view("-"), pidText, std::string_view(".txt")})
        for (const char c : part)
            if (at + 1 < sizeof path) path[at++] = c;
    path[at] = '\0';

    Put(2, gProgram);
    Put(2, ": the contender \"");
    Put(2, batch.name);
    Put(2, "\" crashed the lab (");
    Put(2, SignalName(sig));
    Put(2, ") inside its collide, on a batch of ");
    char count[24];
    Put(2, Digits(count, sizeof count, batch.n));
    Put(2, " pairs\n");
    // With O_EXCL the open fails if the file already exists, and the failure is reported below.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        Put(fd, "# the batch the contender \"");
        Put(fd, batch.name);
        Put(fd, "\" crashed on; replay it with --cases\n");
        for (std::size_t i = 0; i < batch.n; ++i) {
            const float a[5] = {batch.a[i].x, batch.a[i].y, batch.a[i].angle, batch.a[i].width, batch.a[i].height};
            const float b[5] = {batch.b[i].x, batch.b[i].y, batch.b[i].angle, batch.b[i].width, batch.b[i].height};
            // One byte more than the formatter is given, so the newline always fits.
            char line[kCasePairMaxBytes + 1];
            std::size_t n = FormatCasePairInto(line, kCasePairMaxBytes, a, b);
            line[n++] = '\n';
            Put(fd, std::string_view(line, n));
        }
        ::fsync(fd);
        ::close(fd);
        Put(2, gProgram);
        Put(2, ": its pairs are in ");
        Put(2, path);
        Put(2, "\n");
    } else {
        Put(2, gProgram);
        Put(2, ": could not write ");
        Put(2, path);
        Put(2, ": ");
        Put(2, ::strerrordesc_np(errno) ? ::strerrordesc_np(errno) : "error");
        Put(2, "\n");
    }
    // Ends with the same signal, as if nothing had caught it.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

}  // namespace

void InstallLabCrashGuard() {
    static std::once_flag once;
    // call_once makes every later call do nothing, so the saved handlers are never overwritten
    // with OnFatal itself.
    std::call_once(once, [] {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            struct sigaction act{};
            act.sa_sigaction = OnFatal;
            act.sa_flags = SA_SIGINFO;
            sigemptyset(&act.sa_mask);
            ::sigaction(kSignals[i], &act, &gBefore[i]);
        }
    });
}

void SetLabCrashProgram(const char* program) { gProgram = program; }

LabCrashScope::LabCrashScope(const char* name, const boxbed_box* a, const boxbed_box* b, std::size_t n) {
    tBatch = Batch{name, a, b, n};
}

// Clearing the record on exit hands any later signal on this thread to the previous handler.
LabCrashScope::~LabCrashScope() { tBatch = Batch{}; }

}  // namespace boxbed
