// LabJson: the lab's JSON. Summaries, one object a line (written by a run,
// read back by a merge), the per-pair rows of --per-pair, a contender's
// answer on one pair, and the quoting and numbers they share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabMetrics.hpp>
#include <boxbed/lab/LabSummary.hpp>

namespace boxbed {

// A JSON string: quotes and backslashes escaped; control characters and
// bytes that are not UTF-8 written as the text \xHH, so that nothing read
// from a file reaches a terminal or a page raw.
std::string LabJsonQuoted(std::string_view s);
// The shortest that reads back; not finite, as a string ("nan", "inf").
std::string LabJsonNumber(double v);
// A single the same way: the shortest decimal that reads back as that single.
std::string LabJsonSingle(float v);

// One summary as one JSON object on one line.
std::string LabSummaryJson(const LabSummary& summary);
// Reads what LabSummaryJson wrote; nothing (and why) for anything else.
std::optional<LabSummary> ParseLabSummaryJson(std::string_view json, std::string* error = nullptr);

// A contender's answer on one pair: {"count": N, "normal": [x, y], "points":
// [[x, y, separation, feature], ...], "axis": NAME}; {"skipped": WHY} or
// {"invalid": WHY} where it declined the pair or broke the contract.
std::string LabContactsJson(const LabContacts& contacts);

// A row of --per-pair: the pair (its case line, family and index or line)
// and every metric of one contender on it.
std::string LabPerPairJson(const std::string& family, bool isFamily, std::int64_t index, std::int64_t line,
                           const std::string& caseLine, const LabContenderRecord& contender, const PairMetrics& m);
// Whether a line is a --per-pair row (a merge skips them).
bool IsLabPerPairJson(std::string_view line);

}  // namespace boxbed
