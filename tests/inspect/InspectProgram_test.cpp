// The built program's batch mode as a person meets it from a shell: what it
// says and the status it ends with for input that is wrong, endless or
// hostile, and for a standard output that cannot take the data; that its
// output streams as lines come; and that its memory stays flat.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer maps terabytes of shadow and keeps freed memory back: no
// address-space limit, and its resident size says nothing of ours.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Generous: a guard against a program that never ends, not a measure.
constexpr auto kPatience = 100s;

struct Launch {
    std::vector<std::string> args;
    std::string in = "/dev/null";  // standard input, a file
    enum Output { ToFile, ToFull, Closed } output = ToFile;
    rlim_t addressSpace = 0;  // RLIMIT_AS; 0: none
};

struct Ended {
    bool ended = false;
    int status = -1;  // raw wait status
    std::string out, err;
    long maxRssKb = 0;
};

// One folder a process, as CTest runs this program's tests side by side;
// removed when the process ends.
struct ScratchFolder {
    std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / ("inspect-program-" + std::to_string(getpid()));
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

std::string Scratch(const std::string& name) {
    static ScratchFolder folder;
    std::filesystem::create_directories(folder.dir);
    return (folder.dir / name).string();
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = Scratch(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Forks and execs the program; kills it if it outlives kPatience.
pid_t Start(const Launch& l, const std::string& outPath, const std::string& errPath, int stdinFd = -1) {
    std::vector<std::string> argv{BOXBED_INSPECT_PROGRAM};
    argv.insert(argv.end(), l.args.begin(), l.args.end());
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (l.addressSpace) {
        const rlimit r{l.addressSpace, l.addressSpace};
        setrlimit(RLIMIT_AS, &r);
    }
    const int in = stdinFd >= 0 ? stdinFd : open(l.in.c_str(), O_RDONLY);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(err, 2);
    if (l.output == Launch::Closed) {
        close(1);
    } else {
        const int out = l.output == Launch::ToFull ? open("/dev/full", O_WRONLY)
                                                   : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) _exit(125);
        dup2(out, 1);
    }
    execv(args[0], args.data());
    _exit(127);
}

Ended WaitEnd(pid_t pid) {
    Ended e;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    for (;;) {
        rusage use{};
        int status = 0;
        const pid_t r = wait4(pid, &status, WNOHANG, &use);
        if (r == pid) {
            e.ended = true;
            e.status = status;
            e.maxRssKb = use.ru_maxrss;
            return e;
        }
        if (r < 0 || std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return e;
        }
        std::this_thread::sleep_for(10ms);
    }
}

Ended RunProgram(const Launch& l) {
    const std::string out = Scratch("out"), err = Scratch("err");
    std::filesystem::remove(out);
    Ended e = WaitEnd(Start(l, out, err));
    e.out = ReadAll(out);
    e.err = ReadAll(err);
    return e;
}

int ExitStatus(const Ended& e) { return WIFEXITED(e.status) ? WEXITSTATUS(e.status) : -1; }

std::size_t Lines(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

constexpr const char* kGood = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2\n";
constexpr const char* kMe = "boxbed-inspect: ";
constexpr const char* kTry = "Try \"boxbed-inspect --help\".\n";

TEST(InspectProgram, BadInputEndsWithStatusTwoAndSaysWhatOnce) {
    const std::string dir = Scratch("a-folder");
    std::filesystem::create_directories(dir);
    const std::string empty = WriteFile("empty.txt", "");
    const std::string comments = WriteFile("comments.txt", "# only a note\n\n   \n# and another\n");
    const std::string good = WriteFile("good.txt", std::string("# two cases\n") + kGood + kGood);
    const std::string longLine =
        WriteFile("long.txt", std::string(kGood) + std::string(64 * 1024 + 1, '7') + "\n" + kGood);
    // The longest line that is still read (and is then no case).
    const std::string justShort = WriteFile("just-short.txt", std::string(64 * 1024, '7') + "\n" + kGood);
    // A terminal's title sequence and raw bytes in a bad word.
    const std::string hostile = WriteFile(
        "hostile.txt", std::string("boxbed-case A 0 0 \x1b]0;owned\a\xff") + std::string(1, '\0') + " 2 2\n" + kGood);
    const std::string notAFolder = WriteFile("a-file", "x");
    const rlim_t limit = kSanitized ? 0 : rlim_t(512) << 20;

    struct Row {
        const char* name;
        Launch launch;
        std::string err;  // all of standard error
        std::size_t objects;
    };
    const std::string pics = notAFolder + "/pictures";
    const Row rows[] = {
        {"a directory", {{"--batch", dir}}, kMe + dir + ": is a directory\n", 0},
        {"a missing file", {{"--batch", dir + "/none.txt"}}, kMe + dir + "/none.txt: no such file or directory\n", 0},
        {"an empty file", {{"--batch", empty}}, kMe + empty + ": no case lines\n", 0},
        {"/dev/null", {{"--batch", "/dev/null"}}, std::string(kMe) + "/dev/null: no case lines\n", 0},
        {"comments only", {{"--batch", comments}}, kMe + comments + ": no case lines\n", 0},
        {"empty standard input", {{"--batch", "-"}, empty}, std::string(kMe) + "standard input: no case lines\n", 0},
        {"/dev/zero", {{"--batch", "/dev/zero"}, "/dev/null", Launch::ToFile, limit},
         std::string(kMe) + "/dev/zero:1: line longer than 64 KiB\n", 0},
        {"/dev/zero as standard input", {{"--batch", "-"}, "/dev/zero", Launch::ToFile, limit},
         std::string(kMe) + "standard input:1: line longer than 64 KiB\n", 0},
        {"a line too long", {{"--batch", longLine}}, kMe + longLine + ":2: line longer than 64 KiB\n", 1},
        {"the longest line", {{"--batch", justShort}},
         kMe + justShort + ":1: expected \"boxbed-case\", got \"" + std::string(40, '7') + "\u2026\"\n", 1},
        {"control bytes",
         {{"--batch", hostile}},
         kMe + hostile + ":1: bad A angle \"\\x1b]0;owned\\x07\\xff\\x00\": not a number\n",
         1},
        {"a picture folder that cannot be made", {{"--batch", good, "--png", pics}},
         kMe + std::string("cannot make the folder \"") + pics + "\": not a directory\n", 2},
        {"--help with a value", {{"--help=x"}}, std::string(kMe) + "--help takes no value\n" + kTry, 0},
        {"--batch twice", {{"--batch", good, "--batch", good}}, std::string(kMe) + "--batch is given twice\n" + kTry, 0},
        {"--png twice", {{"--batch", good, "--png=a", "--png=a"}}, std::string(kMe) + "--png is given twice\n" + kTry, 0},
        {"--shots with --batch", {{"--batch", good, "--shots", dir}},
         std::string(kMe) + "--batch takes no --shots or --scale\n" + kTry, 0},
        {"--scale with --batch", {{"--scale=2", "--batch", good}},
         std::string(kMe) + "--batch takes no --shots or --scale\n" + kTry, 0},
    };
    std::vector<Row> all(std::begin(rows), std::end(rows));
#if BOXBED_INSPECT_HAS_WINDOW
    // The window's --cases refuses a file as the batch does, before it looks
    // for a display.
    all.push_back({"--cases: a directory", {{"--cases", dir}}, kMe + dir + ": is a directory\n", 0});
    all.push_back({"--cases: comments only", {{"--cases", comments}}, kMe + comments + ": no case lines\n", 0});
#endif
    for (const Row& r : all) {
        const Ended e = RunProgram(r.launch);
        ASSERT_TRUE(e.ended) << r.name << ": still running after " << kPatience.count() << " s";
        EXPECT_EQ(ExitStatus(e), 2) << r.name << ": wait status " << e.status << "\n" << e.err;
        EXPECT_EQ(e.err, r.err) << r.name;
        EXPECT_EQ(Lines(e.out), r.objects) << r.name << "\n" << e.out;
        for (const char c : e.err) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7f) || c < 0) << r.name;
    }
}

#if BOXBED_INSPECT_HAS_WINDOW
// Pairs far from the origin once drew a grid whose counter stopped changing:
// the pictures never finished while memory grew. Now each ends with its JSON
// and its picture, within a bound on memory.
TEST(InspectProgram, FarPairsEndWithTheirPicturesWithinAMemoryLimit) {
    const std::string far = WriteFile("far.txt",
                                      "boxbed-case A 1e15 1e15 0 1 1 B 1e15 1e15 0.5 1 1\n"
                                      "boxbed-case A 1e20 1e20 0 1 1 B 1e20 1e20 0 1 1\n"
                                      "boxbed-case A 3e38 -3e38 0 1 1 B 3e38 -3e38 1 2 2\n");
    const std::string pics = Scratch("far-pictures");
    std::filesystem::remove_all(pics);
    const rlim_t limit = kSanitized ? 0 : rlim_t(1) << 30;
    const Ended e = RunProgram({{"--batch", far, "--png", pics}, "/dev/null", Launch::ToFile, limit});
    ASSERT_TRUE(e.ended) << "still running after " << kPatience.count() << " s";
    EXPECT_EQ(ExitStatus(e), 0) << e.err;
    EXPECT_EQ(e.err, "");
    EXPECT_EQ(Lines(e.out), 3u) << e.out;
    for (const int line : {1, 2, 3})
        EXPECT_GT(std::filesystem::file_size(pics + "/case-" + std::to_string(line) + ".png"), 0u) << line;
}
#endif

TEST(InspectProgram, AStandardOutputThatCannotTakeTheDataEndsWithStatusTwo) {
    const std::string good = WriteFile("good.txt", std::string(kGood) + kGood);
    struct Row {
        const char* name;
        Launch launch;
        std::string err;
    };
    const Row rows[] = {
        {"a full disk", {{"--batch", good}, "/dev/null", Launch::ToFull},
         std::string(kMe) + "standard output: no space left on device\n"},
        {"a full disk, from standard input", {{"--batch", "-"}, good, Launch::ToFull},
         std::string(kMe) + "standard output: no space left on device\n"},
        {"closed", {{"--batch", good}, "/dev/null", Launch::Closed},
         std::string(kMe) + "standard output: bad file descriptor\n"},
        {"the help on a full disk", {{"--help"}, "/dev/null", Launch::ToFull},
         std::string(kMe) + "standard output: no space left on device\n"},
    };
    for (const Row& r : rows) {
        const Ended e = RunProgram(r.launch);
        ASSERT_TRUE(e.ended) << r.name;
        EXPECT_EQ(ExitStatus(e), 2) << r.name << "\n" << e.err;
        EXPECT_EQ(e.err, r.err) << r.name;
    }
}

// Standard input through a pipe: the first object comes out before the
// second line goes in, and a million lines later the program has held no
// more than a few megabytes.
TEST(InspectProgram, StandardInputStreamsAndMemoryStaysFlat) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const std::string err = Scratch("stream-err");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(in[1]);
        // Exec'd here, with the pipes in place.
        std::vector<std::string> argv{BOXBED_INSPECT_PROGRAM, "--batch", "-"};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in[0], 0);
        if (e >= 0) dup2(e, 2);
        if (!kSanitized) {
            const rlimit r{rlim_t(512) << 20, rlim_t(512) << 20};
            setrlimit(RLIMIT_AS, &r);
        }
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    signal(SIGPIPE, SIG_IGN);

    const auto writeAll = [](int fd, const std::string& text) {
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += std::size_t(n);
        }
        return true;
    };
    // Reads what is there, waiting at most `patience` for the first byte;
    // false at the end of the output.
    std::string got;
    const auto readSome = [&](std::chrono::milliseconds patience) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, int(patience.count())) <= 0) return true;
        char buf[1 << 16];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n > 0) got.append(buf, std::size_t(n));
        return n > 0;
    };

    ASSERT_TRUE(writeAll(in[1], kGood));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (got.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline && readSome(100ms)) {
    }
    EXPECT_NE(got.find('\n'), std::string::npos) << "nothing came out while the input stayed open";

    // Pairs apart: cheap for every library, so that a million stay quick.
    const std::size_t lines = kSanitized ? 100'000 : 1'000'000;
    std::thread feeder([&] {
        std::string chunk;
        for (std::size_t i = 1; i < lines; ++i) {
            chunk += "boxbed-case A 0 0 0 1 1 B " + std::to_string(5 + i % 1000) + " 0 0 1 1\n";
            if (chunk.size() > (1 << 16) || i + 1 == lines) {
                if (!writeAll(in[1], chunk)) break;
                chunk.clear();
            }
        }
        close(in[1]);
    });
    std::size_t newlines = 0, counted = 0;
    while (std::chrono::steady_clock::now() < deadline && readSome(1000ms)) {
        for (; counted < got.size(); ++counted) newlines += got[counted] == '\n';
        got.erase(0, got.rfind('\n') + 1);  // memory flat here too
        counted = got.size();
    }
    feeder.join();
    close(out[0]);
    const Ended e = WaitEnd(pid);
    ASSERT_TRUE(e.ended);
    EXPECT_EQ(ExitStatus(e), 0) << ReadAll(err);
    EXPECT_EQ(newlines, lines);
    if (!kSanitized) {
        EXPECT_LE(e.maxRssKb, 64 * 1024) << "peak resident size in KiB";
    }
}

}  // namespace
