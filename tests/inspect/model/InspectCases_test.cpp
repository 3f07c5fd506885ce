// The case files the window opens are held up to a bound: past it the
// reading stops and the file is marked as held in part, so that noise
// (/dev/urandom) or an endless stream of cases keeps the memory flat and
// returns; a file within the bound is held whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <boxbed/inspect/model/InspectCases.hpp>

namespace boxbed {
namespace {

constexpr const char* kLine = "boxbed-case A 0 0 0 2 2 B 1.5 0.25 0.3 1 1";

std::string TempPath(const std::string& name) {
    return testing::TempDir() + "inspect-cases-" + std::to_string(::getpid()) + "-" + name;
}

TEST(InspectCaseFile, AFileWithinTheBoundIsHeldWhole) {
    const std::string path = TempPath("five.txt");
    {
        std::ofstream out(path);
        out << "# five cases and a line that does not read\n";
        for (int i = 0; i < 5; ++i) out << kLine << "\n";
        out << "boxbed-case A 0\n";
    }
    const struct {
        std::int64_t limit;
        std::size_t entries, problems;
        bool cut;
    } cases[] = {
        {6, 5, 1, false},  // exactly the bound: whole
        {100, 5, 1, false},
        {5, 5, 0, true},
        {3, 3, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        std::string why;
        const auto file = ReadCaseFile(path, &why, c.limit);
        ASSERT_TRUE(file) << why;
        EXPECT_EQ(file->entries.size(), c.entries);
        EXPECT_EQ(file->problems.size(), c.problems);
        EXPECT_EQ(file->cut, c.cut);
        if (c.cut) {
            EXPECT_EQ(CaseFileCutNote(*file),
                      "the first " + std::to_string(c.limit) + " case lines of " + path + "; the rest was not read");
        } else {
            EXPECT_EQ(CaseFileCutNote(*file), "");
        }
    }
    std::filesystem::remove(path);
}

// Noise, as the window would be given it: every line a problem, no end.
TEST(InspectCaseFile, DevUrandomStopsAtTheBound) {
    if (::access("/dev/urandom", R_OK) != 0) GTEST_SKIP() << "no /dev/urandom";
    std::string why;
    const auto file = ReadCaseFile("/dev/urandom", &why);
    ASSERT_TRUE(file) << why;
    EXPECT_TRUE(file->cut);
    EXPECT_EQ(std::int64_t(file->entries.size() + file->problems.size()), kInspectMaxCaseLines);
    EXPECT_NE(CaseFileCutNote(*file).find("the first 100000 case lines of /dev/urandom"), std::string::npos);
}

// An endless stream of good cases through a pipe: the reading returns at
// the bound, however much more the writer has.
TEST(InspectCaseFile, AnEndlessStreamOfCasesStopsAtTheBound) {
    const std::string path = TempPath("endless.fifo");
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
    // The writer ends when the reader closes its end (EPIPE), not by itself.
    ::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&path] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        std::string block;
        for (int i = 0; i < 1000; ++i) block.append(kLine).append("\n");
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    });
    std::string why;
    const auto file = ReadCaseFile(path, &why);
    writer.join();
    ::unlink(path.c_str());
    ASSERT_TRUE(file) << why;
    EXPECT_TRUE(file->cut);
    EXPECT_EQ(std::int64_t(file->entries.size()), kInspectMaxCaseLines);
    EXPECT_TRUE(file->problems.empty());
}

}  // namespace
}  // namespace boxbed
