// A file written whole or not at all: what is left in the folder, what the
// target holds, and the reason given when it cannot be done.
#include <boxbed/platform/AtomicFile.hpp>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace boxbed {
namespace {

namespace fs = std::filesystem;

// A folder of its own under a name nobody could plant beforehand.
fs::path MakeScratch(const fs::path& under) {
    // mkdtemp replaces the XXXXXX in the string in place and makes the folder with owner-only
    // access; on failure the empty path tells SetUp to stop the test.
    std::string name = (under / "boxbed-atomic-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) return {};
    return name;
}

struct AtomicFileTest : ::testing::Test {
    // Each test gets a fresh scratch folder in the system's temporary folder, made before SetUp
    // runs.
    fs::path dir = MakeScratch(fs::temp_directory_path());
    // errno still holds mkdtemp's failure here, so the message gives its reason.
    void SetUp() override { ASSERT_FALSE(dir.empty()) << std::strerror(errno); }
    void TearDown() override {
        // The whole tree goes, including the per-case folders some tests make inside.
        if (!dir.empty()) fs::remove_all(dir);
    }

    // The file read whole as bytes; a file that cannot be opened reads as empty.
    static std::string Contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // WriteFileAtomically returns an empty string on success and the reason as text otherwise.
    static std::string Write(const fs::path& target, const std::string& bytes) {
        return WriteFileAtomically(target.string(), bytes.data(), bytes.size());
    }
    // Counts only the folder's own entries, not those below; a count above what a test made means
    // a temporary file was left.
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
    // Only shot.bmp and the long name are left: no temporary file remains from the four writes.
    EXPECT_EQ(Entries(), 2);
}

TEST_F(AtomicFileTest, TheNewFileHasTheUsersUsualPermissions) {
    // With umask 022 a new file is expected as 0644, and with 077 as 0600: created as 0666 less
    // the mask, like a plain new file.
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
    // Entries() is expected to stay at 2 (old.bmp and a-folder) after every case, failed or not.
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
        // SIGXFSZ is ignored so that going past the size limit makes the write fail with EFBIG
        // instead of ending the process.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // RLIM_INFINITY as the current limit leaves the write unlimited for the cases that fail
        // for other reasons.
        limited.rlim_cur = c.sizeLimit;
        setrlimit(RLIMIT_FSIZE, &limited);
        const std::string why = Write(c.target, std::string(4096, 'p'));
        // Limit and handler are put back at once, so reading the old file and the next case run
        // without them.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        // The reason is the system's own error text for the expected errno.
        EXPECT_EQ(why, std::strerror(c.error));
        EXPECT_EQ(Contents(old), "the old picture");
        EXPECT_TRUE(fs::is_directory(dir / "a-folder"));
        EXPECT_EQ(Entries(), 2) << "a temporary file was left";
    }
}

// Temporary files left anywhere below `root`: ours are the dot-names.
std::vector<std::string> Leftovers(const fs::path& root) {
    // Recursive, so temporary files left in subfolders (as by the chain-of-links case) are found
    // too; none of the names the tests make start with a dot.
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().starts_with(".")) found.push_back(e.path().string());
    return found;
}

struct stat Stat(const fs::path& p) {
    // A failed stat is recorded without stopping the test and yields a zeroed struct.
    struct stat st{};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p << ": " << std::strerror(errno);
    return st;
}

// What is at the path decides how it is written; each case in a folder of its
// own, with an old file "old" holding "old bytes" beside what it makes.
TEST_F(AtomicFileTest, WhatIsAlreadyThereIsWrittenThroughOrRefusedNeverReplacedByAPlainFile) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> make;  // the target
        std::string reason;                              // what the write returns
        std::function<void(const fs::path&)> check;
    };
    const std::string bytes = "the new bytes";
    // The second check runs only if the path is still a link, since read_symlink on anything else
    // would throw.
    const auto isLink = [](const fs::path& p, const fs::path& to) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(p))) << p << " is no longer a link";
        if (fs::is_symlink(fs::symlink_status(p))) {
            EXPECT_EQ(fs::read_symlink(p), to);
        }
    };
    const Case cases[] = {
        {"a link: the link stays, its file gets the bytes",
         [](const fs::path& d) {
             fs::create_symlink("old", d / "link");
             return d / "link";
         },
         "",
         [&](const fs::path& d) {
             isLink(d / "link", "old");
             EXPECT_EQ(Contents(d / "old"), bytes);
         }},
        {"a chain of links ending in another folder, relative to each link's own",
         [](const fs::path& d) {
             fs::create_directories(d / "a" / "b");
             // Moving old into a/b makes the chain end in another folder, and each link's target
             // is relative to that link's own folder.
             fs::rename(d / "old", d / "a" / "b" / "end");
             fs::create_symlink("b/end", d / "a" / "second");
             fs::create_symlink("a/second", d / "first");
             return d / "first";
         },
         "",
         [&](const fs::path& d) {
             isLink(d / "first", "a/second");
             isLink(d / "a" / "second", "b/end");
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d / "a" / "b" / "end")));
             EXPECT_EQ(Contents(d / "a" / "b" / "end"), bytes);
         }},
        {"a link to nothing: the file it names is made",
         [](const fs::path& d) {
             fs::create_directories(d / "other");
             // The dangling target other/new is resolved from the link's folder, so the new file
             // must appear inside other.
             fs::create_symlink("other/new", d / "link");
             return d / "link";
         },
         "",
         [&](const fs::path& d) {
             isLink(d / "link", "other/new");
             EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(d / "other" / "new")));
             EXPECT_EQ(Contents(d / "other" / "new"), bytes);
         }},
        {"a link into a folder that does not exist",
         [](const fs::path& d) {
             // The link's folder has no "missing" subfolder, so the write must fail with ENOENT
             // and keep the link as it was.
             fs::create_symlink("missing/new", d / "link");
             return d / "link";
         },
         std::strerror(ENOENT), [&](const fs::path& d) { isLink(d / "link", "missing/new"); }},
        {"a loop of links",
         [](const fs::path& d) {
             // Two links naming each other: following them must end in ELOOP, not go round for
             // ever.
             fs::create_symlink("two", d / "one");
             fs::create_symlink("one", d / "two");
             return d / "one";
         },
         std::strerror(ELOOP),
         [&](const fs::path& d) {
             isLink(d / "one", "two");
             isLink(d / "two", "one");
         }},
        {"a link to a folder",
         [](const fs::path& d) {
             fs::create_directories(d / "folder");
             fs::create_symlink("folder", d / "link");
             return d / "link";
         },
         std::strerror(EISDIR),
         [&](const fs::path& d) {
             isLink(d / "link", "folder");
             EXPECT_TRUE(fs::is_empty(d / "folder"));
         }},
        {"a folder",
         [](const fs::path& d) {
             fs::create_directories(d / "folder");
             return d / "folder";
         },
         std::strerror(EISDIR), [&](const fs::path& d) { EXPECT_TRUE(fs::is_empty(d / "folder")); }},
        {"a 0600 file stays 0600",
         [](const fs::path& d) {
             // The replaced file must keep the old file's mode, not take a new one from the umask.
             fs::permissions(d / "old", fs::perms::owner_read | fs::perms::owner_write);
             return d / "old";
         },
         "",
         [&](const fs::path& d) {
             EXPECT_EQ(Contents(d / "old"), bytes);
             EXPECT_EQ(fs::status(d / "old").permissions() & fs::perms::all,
                       fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"a 0750 file through a link stays 0750",
         [](const fs::path& d) {
             fs::permissions(d / "old", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
             fs::create_symlink("old", d / "link");
             return d / "link";
         },
         "",
         [&](const fs::path& d) {
             EXPECT_EQ(Contents(d / "old"), bytes);
             EXPECT_EQ(fs::status(d / "old").permissions() & fs::perms::all,
                       fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
         }},
        {"a hard link: its twin sees the bytes, one file as before",
         [](const fs::path& d) {
             // If the old file were replaced by a new one, the twin would keep the old bytes and
             // the link count would drop; both checks require the file to be written in place.
             fs::create_hard_link(d / "old", d / "twin");
             return d / "old";
         },
         "",
         [&](const fs::path& d) {
             EXPECT_EQ(Contents(d / "twin"), bytes);
             EXPECT_TRUE(fs::equivalent(d / "old", d / "twin"));
             EXPECT_EQ(fs::hard_link_count(d / "twin"), 2u);
         }},
        {"a hard link through a link, with fewer bytes than it had",
         [](const fs::path& d) {
             // 10000 bytes then 13: written in place, the file must also be cut to the new length
             // or old bytes would trail.
             std::ofstream(d / "old", std::ios::trunc) << std::string(10000, 'o');
             fs::create_hard_link(d / "old", d / "twin");
             fs::create_symlink("twin", d / "link");
             return d / "link";
         },
         "",
         [&](const fs::path& d) {
             isLink(d / "link", "twin");
             EXPECT_EQ(Contents(d / "old"), bytes);
             EXPECT_TRUE(fs::equivalent(d / "old", d / "twin"));
         }},
        {"a FIFO with nothing reading it: at once, not a wait",
         [](const fs::path& d) {
             // Opening a FIFO for writing with no reader would normally wait; the expected reason
             // shows the write gives up at once.
             EXPECT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0) << std::strerror(errno);
             return d / "fifo";
         },
         "No process is reading the FIFO",
         [](const fs::path& d) { EXPECT_TRUE(fs::is_fifo(fs::symlink_status(d / "fifo"))); }},
        {"a socket",
         [](const fs::path& d) {
             // Binding creates the socket file on disk; closing the socket leaves that file behind
             // for the write to meet.
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un at{};
             at.sun_family = AF_UNIX;
             const std::string path = (d / "socket").string();
             // A path too long for sun_path would be cut short and bind elsewhere.
             EXPECT_LT(path.size(), sizeof at.sun_path);
             std::strncpy(at.sun_path, path.c_str(), sizeof at.sun_path - 1);
             EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0) << std::strerror(errno);
             ::close(s);
             return d / "socket";
         },
         "Is a socket, not a file",
         [](const fs::path& d) { EXPECT_TRUE(fs::is_socket(fs::symlink_status(d / "socket"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A scratch folder per case inside the test's own, so links and files from one case cannot
        // affect another.
        const fs::path d = MakeScratch(dir);
        ASSERT_FALSE(d.empty());
        // "old" is made before each case's make step, so that step can move it, link to it or
        // change its mode.
        std::ofstream(d / "old") << "old bytes";
        const fs::path target = c.make(d);
        EXPECT_EQ(Write(target, bytes), c.reason);
        c.check(d);
        // A failed write must leave old's bytes unchanged when old is still there.
        if (!c.reason.empty() && fs::exists(d / "old")) {
            EXPECT_EQ(Contents(d / "old"), "old bytes");
        }
        // No dot-named temporary file may remain anywhere below the case's folder, whatever the
        // outcome.
        EXPECT_EQ(Leftovers(d), std::vector<std::string>{});
    }
}

// A device made here, not one of the machine's: written to, still a device.
TEST_F(AtomicFileTest, ACharacterDeviceIsWrittenToNotReplaced) {
    const fs::path device = dir / "null";
    // Making a device needs privilege; without it the test is skipped, not failed.
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
        if (errno == EPERM) GTEST_SKIP() << "devices cannot be made here";
        FAIL() << std::strerror(errno);
    }
    struct statvfs fsInfo{};
    // On a filesystem mounted without device access the node exists but cannot be opened, so the
    // test is skipped.
    if (::statvfs(dir.c_str(), &fsInfo) == 0 && (fsInfo.f_flag & ST_NODEV))
        GTEST_SKIP() << "devices cannot be opened here";
    fs::create_symlink("null", dir / "link");
    // Written once directly and once through a link to it; after each write it must still be the
    // same character device.
    for (const fs::path& target : {device, dir / "link"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(Write(target, "to the device"), "");
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
        // An unchanged device number shows the node was written to and not replaced by a regular
        // file.
        EXPECT_EQ(Stat(device).st_rdev, ::makedev(1, 3));
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "link")));
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

// The reader opens first (as a pipeline's would); more bytes than a pipe
// holds, so the writer waits on it part-way.
TEST_F(AtomicFileTest, AFifoWithAReaderGetsEveryByte) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // O_NONBLOCK lets the read end open without a writer, so a reader is there before the write
    // begins.
    const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(in, 0) << std::strerror(errno);
    // 1 MiB cycling through 23 letters, so a lost, doubled or reordered chunk changes the bytes
    // read.
    std::string bytes(1 << 20, ' ');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 23);
    std::string got;
    std::atomic<bool> written = false;
    std::thread reader([&] {
        // Before the writer opens, a read finds nothing: read until the
        // write is over and nothing is left.
        char buffer[4096];
        for (;;) {
            // The flag is read before the read call: if the write had already ended, a read that
            // then finds nothing means every byte is in.
            const bool over = written;
            const ssize_t n = ::read(in, buffer, sizeof buffer);
            if (n > 0)
                got.append(buffer, std::size_t(n));
            else if (over)
                break;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_EQ(Write(fifo, bytes), "");
    written = true;
    reader.join();
    ::close(in);
    // On a mismatch only the sizes are printed, not two 1 MiB strings.
    EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size() << " bytes read";
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

// A reader that leaves part-way is a failure to report; the default for
// SIGPIPE would end the whole program instead.
TEST_F(AtomicFileTest, AFifoWhoseReaderLeavesIsABrokenPipeNotTheEndOfTheProgram) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // The default SIGPIPE action would end the process, so the write is expected to keep the
    // signal from ending it and return EPIPE.
    const auto saved = std::signal(SIGPIPE, SIG_DFL);
    const int in = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(in, 0) << std::strerror(errno);
    std::atomic<bool> written = false;
    std::thread reader([&] {
        // The reader waits for the first byte, then closes; the 4 MiB write cannot all fit in the
        // pipe, so it is still under way when the reader leaves.
        char c;
        while (::read(in, &c, 1) != 1 && !written) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::close(in);
    });
    EXPECT_EQ(Write(fifo, std::string(4 << 20, 'x')), std::strerror(EPIPE));
    written = true;
    reader.join();
    std::signal(SIGPIPE, saved);
}

// /dev/stdout is a link in /proc to whatever is open, with no name of its
// own to rename over: the file open there gets the bytes.
TEST_F(AtomicFileTest, ALinkToAnOpenFileWritesThatFile) {
    const fs::path file = dir / "out";
    std::ofstream(file) << "what was there before, longer than the new";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct stat before = Stat(file);
    // /proc/self/fd/N links to the file open on that descriptor.
    EXPECT_EQ(Write("/proc/self/fd/" + std::to_string(fd), "the new"), "");
    ::close(fd);
    EXPECT_EQ(Contents(file), "the new");
    // The same inode shows the open file was written in place, not replaced.
    EXPECT_EQ(Stat(file).st_ino, before.st_ino);
    EXPECT_EQ(Leftovers(dir), std::vector<std::string>{});
}

// As root the replacement keeps the old file's owner and group, not ours.
TEST_F(AtomicFileTest, AReplacedFileKeepsItsOwner) {
    // Only root may give a file to another owner.
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    const fs::path file = dir / "theirs";
    std::ofstream(file) << "old";
    // Arbitrary owner and group, different from the root user running the test.
    ASSERT_EQ(::chown(file.c_str(), 4321, 8765), 0) << std::strerror(errno);
    EXPECT_EQ(Write(file, "new"), "");
    EXPECT_EQ(Contents(file), "new");
    EXPECT_EQ(Stat(file).st_uid, 4321u);
    EXPECT_EQ(Stat(file).st_gid, 8765u);
}

// Written in place, but the space is claimed first: a size limit (as a full
// disk) is found before a byte of the old file changes.
TEST_F(AtomicFileTest, AHardLinkedFileIsLeftAsItWasWhenTheSpaceRunsOut) {
    const fs::path file = dir / "old";
    std::ofstream(file) << "the old picture";
    fs::create_hard_link(file, dir / "twin");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // 64 bytes: larger than the old file's 15, far smaller than the 4096 to be written.
    limited.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limited);
    // Written through the twin, so the file is hard-linked and must be written in place.
    const std::string why = Write(dir / "twin", std::string(4096, 'p'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(why, std::strerror(EFBIG));
    EXPECT_EQ(Contents(file), "the old picture");
    EXPECT_TRUE(fs::equivalent(file, dir / "twin"));
}

TEST_F(AtomicFileTest, SameFileIsTheSameDeviceAndInodeLinksFollowed) {
    std::ofstream(dir / "a") << "a";
    std::ofstream(dir / "b") << "a";  // the same bytes, another file
    fs::create_symlink("a", dir / "link-to-a");
    fs::create_hard_link(dir / "a", dir / "twin-of-a");
    fs::create_directories(dir / "sub");
    struct Case {
        const char* what;
        fs::path a, b;
        bool same;
    };
    const Case cases[] = {
        {"the same path", dir / "a", dir / "a", true},
        {"another spelling of it", dir / "a", dir / "sub" / ".." / "a", true},
        {"a link to it", dir / "link-to-a", dir / "a", true},
        {"a hard link to it", dir / "a", dir / "twin-of-a", true},
        {"two files with the same bytes", dir / "a", dir / "b", false},
        {"a missing one", dir / "a", dir / "missing", false},
        {"a missing one first", dir / "missing", dir / "a", false},
        {"both missing, the same name", dir / "missing", dir / "missing", false},
        {"a link to nothing and its missing file", dir / "dangling", dir / "nothing", false},
    };
    // The dangling link is made after the cases; they hold only paths, so nothing is looked up
    // before this.
    fs::create_symlink("nothing", dir / "dangling");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Expected true only where both paths resolve to one existing file; any missing path gives
        // false, even the same missing name twice.
        EXPECT_EQ(SameFile(c.a.string(), c.b.string()), c.same);
    }
}

}  // namespace
}  // namespace boxbed
