// CaseLine: a pair of boxes, and what the core made of it, as one line of
// text — what the inspector prints and reads, and what the regression cases
// are kept as:
//
//   boxbed-case A x y angle w h B x y angle w h
//               [count n axis NAME [contact sep x y inA outA inB outB]...]
//
// on one line, words separated by blanks. Angles are in radians. The results
// may be left off: a pair alone is a valid line. Numbers are read as decimal
// or C hex floats ("0x1.8p+3"), signed in front only, subnormals included,
// or as "nan", "inf" and "-inf", and written as the shortest decimal that
// reads back as the same single. NAME is FaceAX, FaceAY, FaceBX, FaceBY, or
// none when a face separation shows the boxes apart; count is 0, 1 or 2 and
// that many contacts follow; edge numbers run from 0 (no edge) to 4. Counts
// and edges are plain digits: no sign, no leading zero.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boxbed/contact/Contact.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct CaseLine {
    // Zero-filled but for position, rotation and width: what the contact
    // generator reads.
    Body a;
    Body b;
    bool hasResults;     // the line carries count, axis and contacts
    std::int32_t count;  // 0, 1 or 2
    std::int32_t axis;   // FaceAX..FaceBY, or 0 for none
    // The first `count` entries: separation, position and feature as recorded.
    std::array<Contact, 2> contacts;
};

// Reads one line. On failure returns nothing and, when `error` is given, says
// what is wrong with the line in a few words.
std::optional<CaseLine> ParseCaseLine(std::string_view line, std::string* error = nullptr);

// Whether a line of a case file holds no case: blank, or a comment (the
// first non-blank character is '#').
bool IsCaseComment(std::string_view line);

// The pair alone.
std::string FormatCasePair(const Body& a, const Body& b);
// The same text for two boxes given as (x, y, angle, width, height), written
// into `out` without allocating (safe in a signal handler); the bytes
// written, at most `size` (kCasePairMaxBytes always holds it all).
inline constexpr std::size_t kCasePairMaxBytes = 256;
std::size_t FormatCasePairInto(char* out, std::size_t size, const float a[5], const float b[5]);
// The pair and what the core gives for it now: CollideBoxes' contacts, and the
// reference face the generator chose.
std::string FormatCaseLine(const Body& a, const Body& b);

enum class CaseVerdict {
    None,     // the line records no results
    Same,     // the core still gives what the line records
    Differs,
};

struct CaseComparison {
    CaseVerdict verdict;
    // When it differs, what does, e.g. "count: now 1, recorded 2; contact #0
    // x: now 1.0000001, recorded 1"; empty otherwise.
    std::string differences;
};

// The recorded results against what the core gives now. Singles are the same
// when their bits are, or when both are NaN.
CaseComparison CompareCaseLine(const CaseLine& recorded);

// "none", "same", "differs".
const char* CaseVerdictName(CaseVerdict verdict);

// "FaceAX".."FaceBY", and "none" for anything else.
const char* FaceAxisName(std::int32_t axis);
// The axis named (0 for "none"), or nothing for a name that is not one.
std::optional<std::int32_t> FaceAxisFromName(std::string_view name);

// One number as the line writes it: the shortest decimal that reads back as
// the same single; "nan", "inf" or "-inf" when not finite.
std::string FormatSingle(float value);
// A double as the same: the shortest decimal that reads back as the same
// double; "nan", "inf" or "-inf" when not finite. For what is worked out in
// double from the singles (the exact overlap, the peer, the lab's measures).
std::string FormatDouble(double value);
// One number as the line reads it: decimal or C hex float with an optional
// sign in front, or exactly "nan", "inf" or "-inf"; nothing when the text is
// not one or lies outside the singles (it would round to infinity, or to
// zero from a non-zero value).
std::optional<float> ParseSingle(std::string_view text);

// A word of a line as a message quotes it: in double quotes, bytes outside
// printable ASCII as \xHH (so that nothing reaches a terminal raw), at most
// 40 characters, and "…" where it was cut.
std::string QuoteWord(std::string_view word);
// A text as every output shows it (tables, JSON, pages): whole, with control
// characters and bytes that are not UTF-8 written as \xHH, so that nothing
// read from a file reaches a terminal or a page raw.
std::string SafeText(std::string_view text);

}  // namespace boxbed
