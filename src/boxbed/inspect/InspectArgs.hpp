// InspectArgs: the inspector's command line and its help.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/lab/LabRun.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct InspectArgs {
    enum Kind { Run, Batch, Lab, LabMerge, Help, Error } kind = Run;
    std::string message;                       // Error: what was wrong
    std::optional<std::array<Body, 2>> pair;   // --case: the starting pair
    std::string casesPath;                     // --cases: the case file to open
    std::string shotsDir = ".";                // --shots: where F12 saves
    std::string batchFile;                     // --batch; "-": standard input
    std::string pngDir;                        // --png (with --batch)
    double uiScale = 0;                        // --scale; 0: from the display's DPI
    // --lab: families (or --cases), count, seed, rules, shard, threads, per-pair.
    LabSettings lab;
    bool labJson = false;                      // --json: JSON lines, not the table
    std::string labHtml;                       // --html: the report's file
    std::vector<std::string> mergeFiles;       // --lab-merge: the shards' JSON ("-": standard input)
};

// boxbed-inspect [--case LINE | --cases FILE] [--shots DIR] [--scale S]
// boxbed-inspect --batch FILE [--png DIR]
// boxbed-inspect --lab [--family NAME]... [--count N] [--seed S] [--rules R]...
//                [--cases FILE] [--shard K/N] [--threads N] [--json] [--per-pair] [--html FILE]
// boxbed-inspect --lab-merge FILE... [--json] [--html FILE]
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
