/*
 * Turns case lines into CaseEntry pairs built with the inspector's masses. ReadCases wraps the
 * case library's streaming reader, giving each readable line to an entry callback and each bad
 * line to a problem callback. ReadCaseText and ReadCaseFile collect those into a CaseFile, the
 * latter stopping at a limit, and ReadCaseLine does the same for a single line. AppendCaseLine
 * adds a line to an existing file. Descriptor closes the file functions' descriptors on every
 * return.
 */
#include <boxbed/inspect/model/InspectCases.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include <boxbed/inspect/model/InspectState.hpp>

namespace boxbed {

namespace {

// Closes what it was given when it goes.
struct Descriptor {
    int fd;
    // A negative fd is left alone, so a failed open, or a descriptor handed off by setting fd to
    // -1, is not closed here.
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// line stays 0: a single line has no place in a file.
std::optional<CaseEntry> ReadCaseLine(const std::string& text, std::string* error) {
    const auto c = ParseCaseLine(text, error);
    if (!c) return std::nullopt;
    CaseEntry e;
    // Sized with the inspector's masses, so that the controls can resize them.
    e.pair = {InspectBox(c->a.position, c->a.rotation, c->a.width, kInspectMassA),
              InspectBox(c->b.position, c->b.rotation, c->b.width, kInspectMassB)};
    e.recorded = *c;
    return e;
}

std::string ReadCases(const ByteSource& source, const std::string& name,
                      const std::function<void(CaseEntry&&)>& entry,
                      const std::function<void(CaseProblem&&)>& problem) {
    return ReadCaseLines(
        source, name,
        [&](std::int64_t line, CaseLine&& c) {
            CaseEntry e;
            // Sized with the inspector's masses, so that the controls can resize them.
            e.line = line;
            // Each box takes the line's position, rotation and width, with a fixed mass for A and
            // another for B.
            e.pair = {InspectBox(c.a.position, c.a.rotation, c.a.width, kInspectMassA),
                      InspectBox(c.b.position, c.b.rotation, c.b.width, kInspectMassB)};
            e.recorded = c;
            entry(std::move(e));
        },
        [&](std::int64_t line, std::string&& reason) { problem(CaseProblem{line, std::move(reason)}); });
}

CaseFile ReadCaseText(const std::string& text, const std::string& path) {
    CaseFile file;
    file.path = path;
    std::string_view rest = text;
    // Each call copies up to size bytes from the front of rest; once rest is empty it returns 0,
    // which ends the reading.
    const ByteSource source = [&rest](char* buffer, std::size_t size) -> std::ptrdiff_t {
        const std::size_t n = std::min(size, rest.size());
        std::memcpy(buffer, rest.data(), n);
        rest.remove_prefix(n);
        return std::ptrdiff_t(n);
    };
    // The reason ReadCases returns is dropped, so a text with no case line gives a CaseFile with
    // no entries rather than an error.
    ReadCases(source, path, [&](CaseEntry&& e) { file.entries.push_back(std::move(e)); },
              [&](CaseProblem&& p) { file.problems.push_back(std::move(p)); });
    return file;
}

std::optional<CaseFile> ReadCaseFile(const std::string& path, std::string* error, std::int64_t limit) {
    const Descriptor in{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        if (error) *error = path + ": " + SystemReason(errno);
        return std::nullopt;
    }
    CaseFile file;
    file.path = path;
    // Held while there is room; the first line past it ends the reading: the
    // source then says the file is over.
    const auto room = [&] {
        // Entries and problems count together: with limit 100000, the 100001st line of either kind
        // sets cut and is dropped; the source then returns 0, and any line delivered after that
        // meets the cut check and is dropped too.
        if (std::int64_t(file.entries.size() + file.problems.size()) < limit) return true;
        file.cut = true;
        return false;
    };
    const ByteSource whole = DescriptorSource(in.fd);
    const ByteSource source = [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
        return file.cut ? 0 : whole(buffer, size);
    };
    const std::string why = ReadCases(
        source, path,
        [&](CaseEntry&& e) {
            if (!file.cut && room()) file.entries.push_back(std::move(e));
        },
        [&](CaseProblem&& p) {
            if (!file.cut && room()) file.problems.push_back(std::move(p));
        });
    // Any reason from ReadCases discards everything held so far.
    if (!why.empty()) {
        if (error) *error = why;
        return std::nullopt;
    }
    return file;
}

// The count is what was held, so at the default limit it reads "the first 100000 case lines of
// PATH; the rest was not read".
std::string CaseFileCutNote(const CaseFile& file) {
    if (!file.cut) return {};
    return "the first " + std::to_string(file.entries.size() + file.problems.size()) + " case lines of " + file.path +
           "; the rest was not read";
}

std::string FormatCaseLine(const std::array<Body, 2>& pair) { return boxbed::FormatCaseLine(pair[0], pair[1]); }

std::string AppendCaseLine(const std::string& path, const std::string& line) {
    const auto reason = [&](int err) { return "cannot add to \"" + path + "\": " + SystemReason(err); };
    // O_RDWR rather than O_WRONLY, so the last byte can be read back; with no O_CREAT a missing
    // file fails here.
    Descriptor out{::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC)};
    if (out.fd < 0) return reason(errno);
    // A last line without its newline would swallow the new one: both
    // would become unreadable.
    std::string text;
    struct stat st{};
    if (::fstat(out.fd, &st) != 0) return reason(errno);
    if (st.st_size > 0) {
        char last = '\n';
        ssize_t n;
        // The last byte is read at st_size − 1, retrying on EINTR; if pread returns 0 because the
        // file is now shorter, no newline is added.
        while ((n = ::pread(out.fd, &last, 1, st.st_size - 1)) < 0 && errno == EINTR) {
        }
        if (n < 0) return reason(errno);
        if (n == 1 && last != '\n') text += '\n';
    }
    text += line;
    text += '\n';
    // One write: the whole line lands at the end even if someone else appends too.
    std::string_view rest = text;
    while (!rest.empty()) {
        // Short writes continue from where they stopped; a write of 0 is taken as EIO, so the loop
        // cannot spin.
        const ssize_t n = ::write(out.fd, rest.data(), rest.size());
        if (n > 0) rest.remove_prefix(std::size_t(n));
        else if (n == 0) return reason(EIO);
        else if (errno != EINTR) return reason(errno);
    }
    // The descriptor is taken out of Descriptor first, so its close error can be returned and the
    // destructor does not close it again.
    const int fd = std::exchange(out.fd, -1);
    if (::close(fd) != 0 && errno != EINTR) return reason(errno);
    return {};
}

}  // namespace boxbed
