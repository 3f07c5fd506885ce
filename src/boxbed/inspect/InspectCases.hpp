// InspectCases: a file of case lines as the inspector and its batch mode use
// it, each case with its line number, its pair and what was recorded for it,
// and the verdict of the core on it now.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/collision/Contact.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

// What a line recorded of the core's results; a pair-only line has none.
struct CaseRecord {
    std::int32_t count = 0;
    std::int32_t axis = 0;  // 0: none
    std::vector<Contact> contacts;
};

struct CaseEntry {
    std::int32_t line = 0;  // in the file, from 1
    std::string text;
    std::array<Body, 2> pair{};
    std::optional<CaseRecord> record;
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

// The line for this pair with the core's results now.
std::string FormatCaseLine(const std::array<Body, 2>& pair);

enum class Recorded { Same, Differs, None };
const char* RecordedName(Recorded r);  // "same", "differs", "none"

struct CaseVerdict {
    Recorded recorded = Recorded::None;
    std::string differences;  // Differs: what differs, readable
};
// What the core makes of the case now, against what the line recorded.
CaseVerdict JudgeCase(const CaseEntry& entry);

// "FaceAX".."FaceBY", "none" for anything else.
const char* AxisName(std::int32_t axis);

}  // namespace boxbed
