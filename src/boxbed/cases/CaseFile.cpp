/*
 * Reads case lines from a byte source and writes text to file descriptors. DescriptorSource and
 * DescriptorSink wrap a descriptor and wait with poll when it turns out to be non-blocking.
 * ReadCaseLines reads in chunks, splits them at newlines, skips comment lines, and passes each
 * other line to entry when ParseCaseLine accepts it, or to problem with the reason. Failures come
 * back as text that starts with the given name; an empty string means success.
 */
#include <boxbed/cases/CaseFile.hpp>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace boxbed {

// Blocks with no timeout until fd reports one of the events, restarting poll after a signal; any
// other poll error just returns.
void WaitUntilReady(int fd, short events) {
    pollfd p{fd, events, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

ByteSource DescriptorSource(int fd) {
    return [fd](char* buffer, std::size_t size) -> std::ptrdiff_t {
        for (;;) {
            const ssize_t n = ::read(fd, buffer, size);
            // A descriptor inherited in non-blocking mode (a shared pipe) is waited for.
            if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
            WaitUntilReady(fd, POLLIN);
        }
    };
}

TextSink DescriptorSink(int fd, const std::string& name) {
    return [fd, name](std::string_view text) -> std::string {
        while (!text.empty()) {
            const ssize_t n = ::write(fd, text.data(), text.size());
            // After a partial write, the bytes already sent are dropped and the loop writes the
            // rest; a return of 0 is reported as EIO so the loop cannot spin on it.
            if (n > 0) text.remove_prefix(std::size_t(n));
            else if (n == 0) return name + ": " + SystemReason(EIO);
            else if (errno == EAGAIN || errno == EWOULDBLOCK) WaitUntilReady(fd, POLLOUT);  // inherited non-blocking
            else if (errno != EINTR) return name + ": " + SystemReason(errno);
        }
        return {};
    };
}

// Lowers the first letter only when the second is not a capital, so "No such file" becomes "no
// such file" while a leading acronym is kept.
std::string Uncapitalised(std::string why) {
    const auto upper = [&](std::size_t i) { return i < why.size() && why[i] >= 'A' && why[i] <= 'Z'; };
    if (upper(0) && !upper(1)) why[0] = char(why[0] - 'A' + 'a');
    return why;
}

std::string SystemReason(int error) { return Uncapitalised(std::strerror(error)); }

std::string ReadCaseLines(const ByteSource& source, const std::string& name,
                          const std::function<void(std::int64_t line, CaseLine&&)>& entry,
                          const std::function<void(std::int64_t line, std::string&& reason)>& problem) {
    std::string buffer(64 * 1024, '\0');
    std::string line;
    std::int64_t number = 0;
    bool anyCase = false;
    const auto take = [&] {
        ++number;
        // A trailing carriage return is dropped, so lines ending in CRLF parse like those ending
        // in LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsCaseComment(line)) return;
        anyCase = true;
        std::string why;
        if (auto c = ParseCaseLine(line, &why)) entry(number, std::move(*c));
        else problem(number, std::move(why));
    };
    for (;;) {
        const std::ptrdiff_t n = source(buffer.data(), buffer.size());
        if (n < 0) {
            // The source reports a failure through errno; a read cut short by a signal is tried
            // again.
            if (errno == EINTR) continue;
            return name + ": " + SystemReason(errno);
        }
        if (n == 0) break;
        std::string_view rest(buffer.data(), std::size_t(n));
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view part = rest.substr(0, end);
            // Checked before it is kept: a line without end (/dev/zero) must
            // not grow without bound.
            if (line.size() + part.size() > kMaxCaseLineBytes)
                return name + ":" + std::to_string(number + 1) + ": line longer than 64 KiB";
            line.append(part);
            if (end == std::string_view::npos) break;
            take();
            line.clear();
            rest.remove_prefix(end + 1);
        }
    }
    if (!line.empty()) take();  // a last line without its newline
    // Lines that fail to parse still count as cases here; only an input that is empty or all
    // comments fails.
    if (!anyCase) return name + ": no case lines";
    return {};
}

}  // namespace boxbed
