// A case file read as it streams: each line with its number however the
// bytes arrive, what is skipped, the lines that cannot be read and the
// reading going on past them, and where reading stops (a line without end,
// a source that fails, a file with no case). Also the descriptors' source
// and sink, and the system's reasons as the messages word them.
#include <boxbed/cases/CaseFile.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace boxbed {
namespace {

// The text, handed out `step` bytes at a time (0: all it is asked for).
struct TextSource {
    std::string text;
    std::size_t step = 0;
    std::size_t at = 0;
    std::ptrdiff_t operator()(char* buffer, std::size_t size) {
        std::size_t n = std::min(size, text.size() - at);
        if (step > 0) n = std::min(n, step);
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return std::ptrdiff_t(n);
    }
};

struct Read {
    std::vector<std::pair<std::int64_t, CaseLine>> entries;
    std::vector<std::pair<std::int64_t, std::string>> problems;
    std::string why;
};

Read ReadAll(const ByteSource& source, const std::string& name = "cases.txt") {
    Read r;
    r.why = ReadCaseLines(
        source, name, [&](std::int64_t line, CaseLine&& c) { r.entries.emplace_back(line, std::move(c)); },
        [&](std::int64_t line, std::string&& reason) { r.problems.emplace_back(line, std::move(reason)); });
    return r;
}

TEST(ReadCaseLines, NumbersEveryLineHoweverTheBytesArrive) {
    // Comments, blank lines and a CRLF line between cases; a bad line in the
    // middle; a line with results; the last without its newline.
    const std::string text =
        "# cases\n"
        "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\r\n"
        "\n"
        "   # indented note\n"
        "boxbed-case A 0 0 0 1 1 B 0.5 0.5 0.7 1 1 count 2\n"
        "\t\r\n"
        "boxbed-case A 0 0 0 2 2 B 5 5 0 1 1 count 0 axis none\n"
        "boxbed-case A 1 2 3 4 5 B 6 7 8 9 10";
    for (const std::size_t step : {0u, 1u, 2u, 7u, 64u}) {
        SCOPED_TRACE("step " + std::to_string(step));
        const Read r = ReadAll(TextSource{text, step});
        EXPECT_EQ(r.why, "");
        ASSERT_EQ(r.entries.size(), 3u);
        EXPECT_EQ(r.entries[0].first, 2);
        EXPECT_EQ(r.entries[0].second.b.position.x, 0.9f);
        EXPECT_FALSE(r.entries[0].second.hasResults);
        EXPECT_EQ(r.entries[1].first, 7);
        EXPECT_TRUE(r.entries[1].second.hasResults) << "what a line records is kept";
        EXPECT_EQ(r.entries[1].second.count, 0);
        EXPECT_EQ(r.entries[2].first, 8);
        EXPECT_EQ(r.entries[2].second.b.width.y, 10.0f) << "the last line, without its newline";
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_EQ(r.problems[0].first, 5);
        EXPECT_FALSE(r.problems[0].second.empty());
        EXPECT_EQ(r.problems[0].second.find("cases.txt"), std::string::npos) << "the caller names the file";
    }
}

TEST(ReadCaseLines, SaysWhyAFileGivesNoCases) {
    const std::string longest(kMaxCaseLineBytes, '#');
    const struct {
        const char* name;
        std::string text;
        std::string why;
        std::size_t problems;
    } cases[] = {
        {"nothing", "", "cases.txt: no case lines", 0},
        {"comments and blanks", "# note\n\n \t\r\n", "cases.txt: no case lines", 0},
        // A line that cannot be read is still a case line: the file is one.
        {"only a bad line", "boxbed-case A 1\n", "", 1},
        {"the longest line there may be", longest + "\nboxbed-case A 0 0 0 1 1 B 1 0 0 1 1\n", "", 0},
        {"a byte longer", "boxbed-case A 0 0 0 1 1 B 1 0 0 1 1\n#" + longest + "\n",
         "cases.txt:2: line longer than 64 KiB", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = ReadAll(TextSource{c.text, 4096});
        EXPECT_EQ(r.why, c.why);
        EXPECT_EQ(r.problems.size(), c.problems);
    }
}

// A source without end and without a newline (/dev/zero): reading stops
// at the longest line, having read little more than it.
TEST(ReadCaseLines, ALineWithoutEndStopsTheReadingEarly) {
    std::size_t given = 0;
    const Read r = ReadAll(
        [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
            std::memset(buffer, 0, size);
            given += size;
            return std::ptrdiff_t(size);
        },
        "/dev/zero");
    EXPECT_EQ(r.why, "/dev/zero:1: line longer than 64 KiB");
    EXPECT_LE(given, 2 * kMaxCaseLineBytes + 64 * 1024);
    EXPECT_TRUE(r.entries.empty());
}

TEST(ReadCaseLines, ASourceThatFailsEndsTheReadingWithItsReasonAndAnInterruptionIsRetried) {
    int calls = 0;
    const std::string text = "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\n";
    const Read r = ReadAll([&](char* buffer, std::size_t size) -> std::ptrdiff_t {
        ++calls;
        if (calls == 1) {
            errno = EINTR;
            return -1;
        }
        if (calls == 2) {
            const std::size_t n = std::min(size, text.size());
            std::memcpy(buffer, text.data(), n);
            return std::ptrdiff_t(n);
        }
        errno = EIO;
        return -1;
    });
    EXPECT_EQ(r.why, "cases.txt: input/output error");
    EXPECT_EQ(r.entries.size(), 1u) << "what came before the failure was handed over";
}

TEST(CaseFileDescriptors, WhatTheSinkWritesTheSourceReadsAndAFolderIsNamedSo) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Non-blocking, as an inherited pipe may be: both ends wait instead of failing.
    for (const int fd : fds) ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
    const std::string text = "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\nboxbed-case A 0 0 0 1 1 B 0.2 0 0 1 1\n";
    EXPECT_EQ(DescriptorSink(fds[1], "pipe")(text), "");
    close(fds[1]);
    const Read r = ReadAll(DescriptorSource(fds[0]), "pipe");
    close(fds[0]);
    EXPECT_EQ(r.why, "");
    ASSERT_EQ(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[1].second.b.position.x, 0.2f);

    // A folder opens but cannot be read: its reason, worded as ours are.
    const int dir = open(".", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    EXPECT_EQ(ReadAll(DescriptorSource(dir), "here").why, "here: is a directory");
    close(dir);
    // Written to a descriptor that is closed.
    EXPECT_EQ(DescriptorSink(-1, "standard output")("x"), "standard output: bad file descriptor");
}

TEST(CaseFileDescriptors, ReasonsReadAsOurMessagesDo) {
    EXPECT_EQ(SystemReason(ENOENT), "no such file or directory");
    EXPECT_EQ(SystemReason(ENOSPC), "no space left on device");
    EXPECT_EQ(Uncapitalised("Is a directory"), "is a directory");
    EXPECT_EQ(Uncapitalised("EOF reached"), "EOF reached") << "a word in capitals stays";
    EXPECT_EQ(Uncapitalised(""), "");
    EXPECT_EQ(Uncapitalised("A"), "a");
}

}  // namespace
}  // namespace boxbed
