// InspectCases: a file of case lines as the inspector and its batch mode use
// it: each case with its line number and what it recorded, and the lines
// that could not be read with the reason. The lines themselves are read and
// written by the case library.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct CaseEntry {
    std::int32_t line = 0;      // in the file, from 1
    std::array<Body, 2> pair{}; // as the inspector keeps its boxes
    CaseLine recorded{};        // the line as read, results included
};

struct CaseProblem {
    std::int32_t line = 0;
    std::string reason;
};

struct CaseFile {
    std::string path;  // empty: no file open
    std::vector<CaseEntry> entries;
    std::vector<CaseProblem> problems;  // lines that could not be read
};

// Reads one line; nothing (and the reason in `error`) when it cannot.
std::optional<CaseEntry> ReadCaseLine(const std::string& text, std::string* error = nullptr);
// Every case of a text; comments (#) and blank lines are skipped.
CaseFile ReadCaseText(const std::string& text, const std::string& path);
// The file at `path`; nothing (and why in `error`) when it cannot be opened.
std::optional<CaseFile> ReadCaseFile(const std::string& path, std::string* error = nullptr);
// Adds `line` and a newline at the end of the file `path`, which must exist
// (a case file the user opened). Empty on success, else the reason.
std::string AppendCaseLine(const std::string& path, const std::string& line);

// The line for this pair with the core's results now: what C prints.
std::string FormatCaseLine(const std::array<Body, 2>& pair);

}  // namespace boxbed
