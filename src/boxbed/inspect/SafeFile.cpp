/*
 * Writes and appends files with POSIX calls, turning any failure into a message built by Reason.
 * WriteFileSafely writes a temporary file beside the target and renames it over the target;
 * AppendLine adds to an existing file in place.
 */
#include <boxbed/inspect/SafeFile.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace boxbed {

namespace {

// Pairs "cannot write", the path "x.png" and ENOENT into: cannot write "x.png": followed by
// strerror's text.
std::string Reason(const std::string& what, const std::string& path, int err) {
    return what + " \"" + path + "\": " + std::strerror(err);
}

// Writes all of `bytes` to fd; 0 or the errno.
int WriteAll(int fd, std::string_view bytes) {
    // Loops because write may take fewer bytes than asked, and retries after EINTR.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(std::size_t(n));
    }
    return 0;
}

}  // namespace

std::string WriteFileSafely(const std::string& path, std::string_view bytes) {
    const std::filesystem::path target(path);
    // The temporary lives in the target's folder, so the rename stays on one filesystem.
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    // mkstemp: O_CREAT | O_EXCL under a random name, so nothing planted is followed.
    std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return Reason("cannot write", path, errno);
    int err = WriteAll(fd, bytes);
    if (!err && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && !err) err = errno;
    // Readable like any file the user makes (mkstemp gives 0600).
    if (!err) {
        // umask can only be read by setting it, so the old mask is put back at once. A mask of 022
        // gives 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::chmod(name.data(), 0666 & ~mask);
    }
    if (!err && std::rename(name.data(), path.c_str()) != 0) err = errno;
    // On any failure the temporary is removed, and the target is left as it was.
    if (err) {
        ::unlink(name.data());
        return Reason("cannot write", path, err);
    }
    return {};
}

std::string AppendLine(const std::string& path, const std::string& line) {
    // Without O_CREAT, a missing file fails here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return Reason("cannot add to", path, errno);
    const std::string text = line + "\n";
    int err = WriteAll(fd, text);
    if (::close(fd) != 0 && !err) err = errno;
    return err ? Reason("cannot add to", path, err) : std::string{};
}

}  // namespace boxbed
