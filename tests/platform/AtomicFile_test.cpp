// A file written whole or not at all: what is left in the folder, what the
// target holds, and the reason given when it cannot be done.
#include <boxbed/platform/AtomicFile.hpp>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace boxbed {
namespace {

namespace fs = std::filesystem;

struct AtomicFileTest : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("boxbed-atomic-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }

    static std::string Contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static std::string Write(const fs::path& target, const std::string& bytes) {
        return WriteFileAtomically(target.string(), bytes.data(), bytes.size());
    }
    long Entries() const { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); }
};

TEST_F(AtomicFileTest, WritesANewFileOrReplacesTheOldOneLeavingNothingElse) {
    const fs::path file = dir / "shot.bmp";
    EXPECT_EQ(Write(file, "first"), "");
    EXPECT_EQ(Contents(file), "first");
    EXPECT_EQ(Write(file, "second, longer than the first"), "");
    EXPECT_EQ(Contents(file), "second, longer than the first");
    EXPECT_EQ(Write(file, ""), "");
    EXPECT_EQ(Contents(file), "");
    // A name near the system's limit still has room for the temporary one.
    const fs::path longName = dir / (std::string(250, 'n') + ".bmp");
    EXPECT_EQ(Write(longName, "long"), "");
    EXPECT_EQ(Contents(longName), "long");
    EXPECT_EQ(Entries(), 2);
}

TEST_F(AtomicFileTest, TheNewFileHasTheUsersUsualPermissions) {
    const mode_t saved = ::umask(022);
    EXPECT_EQ(Write(dir / "a.bmp", "x"), "");
    ::umask(077);
    EXPECT_EQ(Write(dir / "b.bmp", "x"), "");
    ::umask(saved);
    EXPECT_EQ(fs::status(dir / "a.bmp").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(fs::status(dir / "b.bmp").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AtomicFileTest, AFailureGivesTheSystemsReasonAndKeepsTheOldFile) {
    const fs::path old = dir / "old.bmp";
    std::ofstream(old) << "the old picture";
    fs::create_directories(dir / "a-folder");
    struct Case {
        const char* what;
        fs::path target;
        int error;
        rlim_t sizeLimit;  // RLIM_INFINITY: none
    };
    const Case cases[] = {
        {"no such folder", dir / "missing" / "x.bmp", ENOENT, RLIM_INFINITY},
        {"a folder in the way", dir / "a-folder", EISDIR, RLIM_INFINITY},
        {"a name ending in a slash", dir / "x.bmp/", EISDIR, RLIM_INFINITY},
        // A file-size limit stops the write part-way, as a full disk would.
        {"the disk fills up", old, EFBIG, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = c.sizeLimit;
        setrlimit(RLIMIT_FSIZE, &limited);
        const std::string why = Write(c.target, std::string(4096, 'p'));
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_EQ(why, std::strerror(c.error));
        EXPECT_EQ(Contents(old), "the old picture");
        EXPECT_TRUE(fs::is_directory(dir / "a-folder"));
        EXPECT_EQ(Entries(), 2) << "a temporary file was left";
    }
}

}  // namespace
}  // namespace boxbed
