// InspectCase: the inspector's reading of a case line (see
// cases/CaseLine.hpp for the grammar): the pair as the inspector's own boxes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct InspectCase {
    Body a, b;  // built with InspectBox and the inspector's masses
    std::int32_t count;
    std::int32_t axis;  // 0 when separated
    std::vector<Contact> contacts;  // position, separation and feature set
};

// The line for this pair, with the results the core gives now.
std::string FormatInspectCase(const Body& a, const Body& b);

// Reads a case line (a pair alone gives count 0). On failure returns nothing and,
// if `error` is given, says what was wrong.
std::optional<InspectCase> ParseInspectCase(const std::string& line, std::string* error = nullptr);

}  // namespace boxbed
