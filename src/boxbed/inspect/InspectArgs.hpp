// InspectArgs: the inspector's command line.
#pragma once

#include <array>
#include <optional>
#include <string>

#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct InspectArgs {
    enum Kind { Run, Help, Error } kind;
    std::string message;                     // Error: what was wrong
    std::optional<std::array<Body, 2>> pair; // Run: --case gave the starting pair
};

// boxbed-inspect [--case LINE] [--help | -h]
InspectArgs ParseInspectArgs(int argc, const char* const* argv);

// What --help prints: usage, options and the controls.
std::string InspectUsage();

}  // namespace boxbed
