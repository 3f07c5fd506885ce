// InspectCase: a pair of boxes and what CollideBoxes made of it, as one line
// of text that the inspector prints (key C) and the tests read back as a
// regression case:
//
//   boxbed-case A <x> <y> <angle> <w> <h> B <x> <y> <angle> <w> <h>
//               count <n> axis <FaceAX..FaceBY|none>
//               [contact <separation> <x> <y> <inA> <outA> <inB> <outB>]...
//
// on one line; angles in radians; numbers printed so that they read back as
// the same singles.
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

// Reads a line written by FormatInspectCase. On failure returns nothing and,
// if `error` is given, says what was wrong.
std::optional<InspectCase> ParseInspectCase(const std::string& line, std::string* error = nullptr);

// The axis number of "FaceAX".."FaceBY" or "none" (0); -1 for anything else.
std::int32_t AxisFromName(const std::string& name);

}  // namespace boxbed
