#include <boxbed/platform/AtomicFile.hpp>

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

namespace boxbed {

namespace {

// Names tried before giving up: a collision with 62^12 names is someone
// guessing, not chance.
constexpr int kNameTries = 100;
constexpr int kRandomLetters = 12;
// Of the target's own name in the temporary one: room left below the
// system's 255-byte limit on a name.
constexpr std::size_t kNameKept = 64;
// Links followed before calling it a loop: the kernel's own limit.
constexpr int kLinkHops = 40;

std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Base(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RandomLetters() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device entropy;  // the kernel's randomness: nothing to predict from earlier names
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string s(kRandomLetters, ' ');
    for (char& c : s) c = kAlphabet[pick(entropy)];
    return s;
}

// Creates a new file in `folder`; its descriptor, or -1 with errno set.
int CreateExclusively(const std::string& folder, const std::string& base, mode_t mode, std::string& path) {
    for (int i = 0; i < kNameTries; ++i) {
        path = folder + "/." + base.substr(0, kNameKept) + "." + RandomLetters();
        // O_EXCL with O_CREAT fails on any existing name, a link included,
        // and never follows one.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteAll(int fd, const unsigned char* p, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// WriteAll to a FIFO whose reader may leave: a "Broken pipe" to report, not
// a SIGPIPE that ends the program.
bool WriteAllWithoutSigpipe(int fd, const unsigned char* p, std::size_t size) {
    sigset_t pipe, saved, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &saved);
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    const bool written = WriteAll(fd, p, size);
    const int error = errno;
    if (!written && error == EPIPE && !alreadyPending) {
        // Ours, sent to this thread: taken before the mask comes off.
        const timespec now{};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    errno = error;
    return written;
}

std::string Reason(int error) { return std::strerror(error); }

bool Same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Follows `path` through its links to the name at the end, which may not
// exist (a dangling link). Sets `named` false when a link names no path but
// an open thing (/proc's, as /dev/stdout's). 0, or the errno.
int FollowLinks(std::string path, std::string& end, bool& named) {
    named = true;
    for (int hop = 0; hop <= kLinkHops; ++hop) {
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            end = path;
            return 0;
        }
        struct statfs fs{};
        if (statfs(Folder(path).c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
            named = false;
            return 0;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n < 0) return errno;
        if (n == 0) return ENOENT;
        if (std::size_t(n) == sizeof link) return ENAMETOOLONG;
        // A relative link is read from the link's own folder.
        path = link[0] == '/' ? std::string(link, std::size_t(n)) : Folder(path) + "/" + std::string(link, std::size_t(n));
    }
    return ELOOP;
}

// The bytes to a new file beside `path`, renamed over it. `old`: the file
// there now, whose permissions and owner the new one takes; null for none.
std::string ReplaceAtomically(const std::string& path, const unsigned char* bytes, std::size_t size,
                              const struct stat* old) {
    const std::string base = Base(path);
    if (base.empty()) return Reason(EISDIR);
    std::string temporary;
    // 0666 for a new file: the user's umask applies as for any file they
    // make. 0600 until a kept mode is set, so that nobody the old file kept
    // out can open the new one in between.
    const int fd = CreateExclusively(Folder(path), base, old ? 0600 : 0666, temporary);
    if (fd < 0) return Reason(errno);
    int error = 0;
    if (old) {
        // Owner first (best effort: only root may give a file away), then
        // the mode, which a change of owner may clear bits of.
        if (fchown(fd, old->st_uid, old->st_gid) != 0 && fchown(fd, uid_t(-1), old->st_gid) != 0) {
        }
        if (fchmod(fd, old->st_mode & 0777) != 0) error = errno;
    }
    if (error == 0 && !(WriteAll(fd, bytes, size) && fsync(fd) == 0)) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return Reason(error);
    }
    return {};
}

// A regular file rewritten in its own inode. The space is claimed before
// any byte changes, so that a full disk or a size limit leaves it as it was.
std::string RewriteInPlace(int fd, const struct stat& old, const unsigned char* bytes, std::size_t size) {
    if (size > 0 && fallocate(fd, 0, 0, off_t(size)) != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        struct stat now{};
        if (fstat(fd, &now) == 0 && now.st_size != old.st_size && ftruncate(fd, old.st_size) != 0) {
        }
        return Reason(error);
    }
    if (!WriteAll(fd, bytes, size) || ftruncate(fd, off_t(size)) != 0 || fsync(fd) != 0) return Reason(errno);
    return {};
}

// Whatever `path` leads to now, opened as it is: nothing created, nothing
// truncated, and no waiting on a FIFO that nobody reads.
std::string WriteThrough(const std::string& path, const struct stat& seen, const unsigned char* bytes,
                         std::size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO && S_ISFIFO(seen.st_mode)) return "No process is reading the FIFO";
        return Reason(errno);
    }
    std::string why;
    struct stat st{};
    if (fstat(fd, &st) != 0) {
        why = Reason(errno);
    } else if (S_ISREG(st.st_mode)) {
        why = RewriteInPlace(fd, st, bytes, size);
    } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
        // Written as a program writes to its output: waiting for a slow
        // reader now that there is one.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !WriteAllWithoutSigpipe(fd, bytes, size))
            why = Reason(errno);
    } else if (S_ISBLK(st.st_mode)) {
        why = "Is a block device, not written over";
    } else {
        why = Reason(EINVAL);
    }
    if (close(fd) != 0 && why.empty()) why = Reason(errno);
    return why;
}

}  // namespace

std::string WriteFileAtomically(const std::string& target, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    if (Base(target).empty()) return Reason(EISDIR);
    std::string end;
    bool named = true;
    struct stat seen{};
    if (stat(target.c_str(), &seen) != 0) {
        if (errno != ENOENT) return Reason(errno);
        // Nothing there, or a link to nothing: the file made where the
        // chain ends.
        if (const int error = FollowLinks(target, end, named); error != 0) return Reason(error);
        if (!named) return Reason(ENOENT);
        return ReplaceAtomically(end, p, size, nullptr);
    }
    if (S_ISDIR(seen.st_mode)) return Reason(EISDIR);
    if (S_ISSOCK(seen.st_mode)) return "Is a socket, not a file";
    if (S_ISBLK(seen.st_mode)) return "Is a block device, not written over";
    if (S_ISREG(seen.st_mode) && seen.st_nlink == 1) {
        struct stat there{};
        if (FollowLinks(target, end, named) == 0 && named && lstat(end.c_str(), &there) == 0 &&
            S_ISREG(there.st_mode) && Same(there, seen))
            return ReplaceAtomically(end, p, size, &seen);
        // No name to rename over (/dev/stdout to a file), or the name
        // changed meanwhile: the file as found, in place.
    }
    return WriteThrough(target, seen, p, size);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat x{}, y{};
    return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && Same(x, y);
}

}  // namespace boxbed
