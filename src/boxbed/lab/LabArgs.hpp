// LabArgs: the lab's command line, the one place its settings are built
// from words: boxbed-lab reads it, boxbed-inspect --lab hands its words
// over, and the Python module passes its keywords through it.
//
//   boxbed-lab [--family NAME]... [--count N] [--seed S] [--contender SPEC]...
//              [--rules R]... [--cases FILE] [--shard K/N] [--threads N]
//              [--repetitions N] [--referee boxes|geos] [--json [--per-pair]] [--html FILE]
//              [--worst CONTENDER:METRIC]
//   boxbed-lab --lab-merge FILE... [--json] [--html FILE] [--worst CONTENDER:METRIC]
//
// Each option also takes its value after "=". "--lab" is accepted and means
// nothing more, so that the inspector's words read the same.
#pragma once

#include <string>
#include <vector>

#include <boxbed/lab/LabRun.hpp>

namespace boxbed {

struct LabArgs {
    enum Kind { Run, Merge, Help, Error } kind = Run;
    std::string message;  // Error: what was wrong
    LabSettings settings;
    bool json = false;                    // --json: JSON lines, not the table
    std::string html;                     // --html: the report's file
    std::string worst;                    // --worst CONTENDER:METRIC: print that worst pair's case line alone
    std::vector<std::string> mergeFiles;  // --lab-merge: the shards' JSON ("-": standard input)
};

// The words after the program's name.
LabArgs ParseLabArgs(const std::vector<std::string>& words);

// What --help prints, for the program named.
std::string LabUsage(const std::string& program);

}  // namespace boxbed
