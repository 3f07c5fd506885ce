// InspectCases: a file of case lines as the inspector and its batch mode use
// it: each case with its line number and what it recorded, and the lines
// that could not be read with the reason. Files are read a line at a time,
// so that the batch streams and its memory stays flat whatever it is given.
// The lines themselves, and the streaming, are the case library's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/cases/CaseFile.hpp>
#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

// The most case lines (cases, and lines that cannot be read) the window
// holds of one file: past them it stops reading, so that its memory stays
// flat whatever it is given (/dev/urandom). The batch mode streams instead.
inline constexpr std::int64_t kInspectMaxCaseLines = 100000;

struct CaseEntry {
    std::int64_t line = 0;      // in the file, from 1
    std::array<Body, 2> pair{}; // as the inspector keeps its boxes
    CaseLine recorded{};        // the line as read, results included
};

struct CaseProblem {
    std::int64_t line = 0;
    std::string reason;
};

struct CaseFile {
    std::string path;  // empty: no file open
    std::vector<CaseEntry> entries;
    std::vector<CaseProblem> problems;  // lines that could not be read
    bool cut = false;                   // the file has more case lines than these
};

// What the case list says of a file held in part: "the first 100000 case
// lines of FILE; the rest was not read"; "" for a file held whole.
std::string CaseFileCutNote(const CaseFile& file);

// Reads one line; nothing (and the reason in `error`) when it cannot.
std::optional<CaseEntry> ReadCaseLine(const std::string& text, std::string* error = nullptr);

// Hands every case of `source` to `entry`, and every line that cannot be
// read to `problem`, as the lines come; comments (#) and blank lines are
// skipped. `name` names the source in the reason. Empty when the whole
// source was read and held at least one case line (readable or not);
// otherwise why not, e.g. "NAME: is a directory", "NAME:7: line longer than
// 64 KiB", "NAME: no case lines".
std::string ReadCases(const ByteSource& source, const std::string& name,
                      const std::function<void(CaseEntry&&)>& entry,
                      const std::function<void(CaseProblem&&)>& problem);

// Every case of a text; comments (#) and blank lines are skipped.
CaseFile ReadCaseText(const std::string& text, const std::string& path);
// The file at `path`; nothing (and why in `error`, as ReadCases says it, or
// "PATH: no such file or directory") when it cannot be read or holds no
// case line. Reading stops once `limit` case lines are held and one more
// comes (`cut` then says so).
std::optional<CaseFile> ReadCaseFile(const std::string& path, std::string* error = nullptr,
                                     std::int64_t limit = kInspectMaxCaseLines);
// Adds `line` and a newline at the end of the file `path`, which must exist
// (a case file the user opened), in one write; a last line without its
// newline is ended first. Empty on success, else the reason.
std::string AppendCaseLine(const std::string& path, const std::string& line);

// The line for this pair with the core's results now: what C prints.
std::string FormatCaseLine(const std::array<Body, 2>& pair);

}  // namespace boxbed
