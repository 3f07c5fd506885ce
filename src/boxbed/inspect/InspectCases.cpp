/*
 * Reads case files for the inspector by loading the whole file and splitting it into lines. Each
 * line is skipped as a comment, turned into a CaseEntry by the case library's parser, or recorded
 * as a problem with its line number. The file also formats the pair's current line and appends a
 * line to an existing file through a raw descriptor.
 */
#include <boxbed/inspect/InspectCases.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <boxbed/inspect/InspectState.hpp>

namespace boxbed {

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

CaseFile ReadCaseText(const std::string& text, const std::string& path) {
    CaseFile file;
    file.path = path;
    std::istringstream in(text);
    std::string line;
    // Line numbers count every line, including comments and failures, so they match an editor's
    // numbering.
    for (std::int32_t number = 1; std::getline(in, line); ++number) {
        // Strips the carriage return of CRLF files before the comment check and parsing.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsCaseComment(line)) continue;
        std::string why;
        if (auto entry = ReadCaseLine(line, &why)) {
            entry->line = number;
            file.entries.push_back(std::move(*entry));
        } else {
            file.problems.push_back({number, why});
        }
    }
    return file;
}

std::optional<CaseFile> ReadCaseFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream all;
    all << in.rdbuf();
    return ReadCaseText(all.str(), path);
}

std::string FormatCaseLine(const std::array<Body, 2>& pair) { return boxbed::FormatCaseLine(pair[0], pair[1]); }

std::string AppendCaseLine(const std::string& path, const std::string& line) {
    const auto reason = [&](int err) { return "cannot add to \"" + path + "\": " + std::strerror(err); };
    // Without O_CREAT the file must already exist, and a missing one fails here with its errno.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return reason(errno);
    // One write: the whole line lands at the end even if someone else appends too.
    const std::string text = line + "\n";
    std::string_view rest = text;
    int err = 0;
    // A short write continues from where it stopped and EINTR retries, while any other error ends
    // the loop.
    while (!rest.empty() && !err) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n >= 0) rest.remove_prefix(std::size_t(n));
        else if (errno != EINTR) err = errno;
    }
    // A failure on close is reported only when the writes themselves succeeded.
    if (::close(fd) != 0 && !err) err = errno;
    return err ? reason(err) : std::string{};
}

}  // namespace boxbed
