// CaseFile: a file of case lines read as it streams, a line at a time, so
// that a reader's memory stays flat whatever it is given (a pipe, a file of
// millions of lines, /dev/urandom); and the small descriptor helpers the
// readers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <boxbed/cases/CaseLine.hpp>

namespace boxbed {

// A case line is a few hundred bytes; a longer line than this is no case
// file (or /dev/zero), and reading stops there.
inline constexpr std::size_t kMaxCaseLineBytes = 64 * 1024;

// Where the bytes come from: fills at most `size` bytes of `buffer` and
// returns how many, 0 at the end, or -1 with errno set.
using ByteSource = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;
// A file descriptor, read with read(2).
ByteSource DescriptorSource(int fd);
// Where text goes: "" once it is written, else why not.
using TextSink = std::function<std::string(std::string_view text)>;
// A file descriptor, written with write(2); `name` names it in the reason.
TextSink DescriptorSink(int fd, const std::string& name);
// Waits until `fd` is ready for `events` (POLLIN, POLLOUT).
void WaitUntilReady(int fd, short events);

// The system's reason for an errno value, as the messages say it ("is a
// directory").
std::string SystemReason(int error);
// A system's message as ours say it, after a colon: "Is a directory" becomes
// "is a directory"; a word in capitals ("EOF") stays.
std::string Uncapitalised(std::string message);

// Hands every case line of `source` to `entry` with its line number (from 1),
// and every line that cannot be read to `problem` with the reason, as the
// lines come; comments (#) and blank lines are skipped. `name` names the
// source in the reason. Empty when the whole source was read and held at
// least one case line (readable or not); otherwise why not, e.g. "NAME: is a
// directory", "NAME:7: line longer than 64 KiB", "NAME: no case lines".
std::string ReadCaseLines(const ByteSource& source, const std::string& name,
                          const std::function<void(std::int64_t line, CaseLine&&)>& entry,
                          const std::function<void(std::int64_t line, std::string&& reason)>& problem);

}  // namespace boxbed
