#include <boxbed/platform/AtomicFile.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

std::string Folder(const std::string& target) {
    const auto slash = target.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : target.substr(0, slash);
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
int CreateExclusively(const std::string& folder, const std::string& base, std::string& path) {
    for (int i = 0; i < kNameTries; ++i) {
        path = folder + "/." + base.substr(0, kNameKept) + "." + RandomLetters();
        // O_EXCL with O_CREAT fails on any existing name, a link included,
        // and never follows one. 0666: the user's umask applies as for any
        // file they make.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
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

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

std::string WriteFileAtomically(const std::string& target, const void* bytes, std::size_t size) {
    const auto slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) return Reason(EISDIR);
    std::string temporary;
    const int fd = CreateExclusively(Folder(target), base, temporary);
    if (fd < 0) return Reason(errno);
    const bool written = WriteAll(fd, static_cast<const unsigned char*>(bytes), size) && fsync(fd) == 0;
    int error = written ? 0 : errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return Reason(error);
    }
    return {};
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace boxbed
