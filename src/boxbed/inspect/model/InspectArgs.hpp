// InspectArgs: the inspector's command line and its help.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct InspectArgs {
    enum Kind { Run, Batch, Lab, Help, Error } kind = Run;
    std::string message;                       // Error: what was wrong
    std::optional<std::array<Body, 2>> pair;   // --case: the starting pair
    std::string casesPath;                     // --cases: the case file to open
    std::string shotsDir = ".";                // --shots: where F12 saves
    std::string batchFile;                     // --batch; "-": standard input
    std::string pngDir;                        // --png (with --batch)
    double uiScale = 0;                        // --scale; 0: from the display's DPI
    std::vector<std::string> contenders;       // --contender: drawn beside the core's, in order
    std::vector<std::string> labWords;         // Lab: every word, for the lab's own command line
};

// boxbed-inspect [--case LINE | --cases FILE] [--shots DIR] [--scale S]
// boxbed-inspect --batch FILE [--png DIR]
// boxbed-inspect --lab ... | --lab-merge ...  (the lab's command line: LabArgs)
// and --contender SPEC (again for more) with the window or --batch.
// Each option also takes its value after "=" (--case=LINE).
InspectArgs ParseInspectArgs(int argc, const char* const* argv);

// One line of the controls' help: the keys (or mouse action) and what they
// do, or a section heading, which has its text in `keys` and no `what`.
struct HelpLine {
    std::string keys;
    std::string what;
};

// The controls, as the help window (a two-column table) and --help (lined-up
// columns) show them.
const std::vector<HelpLine>& InspectorHelpLines();

// The controls as plain text for a terminal: headings flush left, each
// `what` starting in the same column and wrapped to fit `width` columns.
std::string InspectorHelpText(std::size_t width);

// What --help prints: usage, options, exit statuses and the controls.
std::string InspectUsage();

}  // namespace boxbed
