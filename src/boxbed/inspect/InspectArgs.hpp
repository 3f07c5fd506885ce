// InspectArgs: the inspector's command line and its help.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct InspectArgs {
    enum Kind { Run, Batch, Help, Error } kind = Run;
    std::string message;                       // Error: what was wrong
    std::optional<std::array<Body, 2>> pair;   // --case: the starting pair
    std::string casesPath;                     // --cases: the case file to open
    std::string shotsDir = ".";                // --shots: where F12 saves
    std::string batchFile;                     // --batch; "-": standard input
    std::string pngDir;                        // --png (with --batch)
    double uiScale = 0;                        // --scale; 0: from the display's DPI
};

// boxbed-inspect [--case LINE | --cases FILE] [--shots DIR] [--scale S]
// boxbed-inspect --batch FILE [--png DIR]
// Each option also takes its value after "=" (--case=LINE).
InspectArgs ParseInspectArgs(int argc, const char* const* argv);

// The controls, as the help window and --help show them.
const std::vector<std::string>& InspectorHelpLines();

// What --help prints: usage, options, exit statuses and the controls.
std::string InspectUsage();

}  // namespace boxbed
