// LabRun: a lab run — every pair of the chosen families (or of a case file),
// every generator on each, the referee's verdict, and the metrics summed up
// per family and generator, streaming: memory stays flat in the pair count.
// Also the summaries' text forms (table, JSON) and the merge of shards.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boxbed/physics/modBody.hpp>

#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabGenerators.hpp>
#include <boxbed/lab/LabStats.hpp>

namespace boxbed {

inline constexpr std::int64_t kLabDefaultCount = 100000;  // pairs per family
inline constexpr std::size_t kLabWorstKept = 10;          // worst pairs kept per metric

struct LabSettings {
    std::vector<LabFamily> families;     // empty: all (ignored with casesPath)
    std::int64_t count = kLabDefaultCount;
    std::uint64_t seed = 1;
    std::vector<FaceChoiceRules> rules;  // one `rules` generator each: rules1, rules2, ...
    bool core = true;                    // run `core`
    bool chipmunk = true;                // run `chipmunk` when built with it
    std::string casesPath;               // a case file stands in for the families ("-": standard input)
    bool perPair = false;                // report every pair and generator
    std::int32_t shard = 0, shards = 1;  // the shard-th of `shards` interleaved slices (0-based):
                                         // pair i of a family (case k of the file) when i % shards == shard
    std::int32_t threads = 0;            // 0: every core
};

// The generators a run with these settings uses, in report order.
std::vector<LabGenerator> LabGenerators(const LabSettings& settings);

// One of the worst pairs for a metric: its value and its case line.
struct LabWorst {
    double value = 0;
    std::string caseLine;  // the pair alone ("boxbed-case A ... B ...")
    std::int64_t index = -1;  // the pair's index in its family, or
    std::int64_t line = 0;    // its line in the case file
};

// The metrics' names as the JSON and the report use them.
inline constexpr const char* kLabMetricNames[] = {"missed", "phantom", "normal_error", "depth_error", "outside",
                                                 "swap_angle", "swap_points", "shift", "jump"};

struct LabSummary {
    std::string family;     // a family's name, or the case file's path
    std::string generator;  // "core", "rules1", ..., "chipmunk"
    std::string rules;      // "1.02,0.01,own" for core and rulesN, "" for chipmunk
    std::uint64_t seed = 1;  // the families' seed of the run
    // The run's shards this summary holds (0-based, of `shards`): one for a
    // shard's run, all after a merge of every shard, which then reads as the
    // whole run's (shards 1, held {0}).
    std::int32_t shards = 1;
    std::vector<std::int32_t> shardsHeld{0};
    std::int64_t pairs = 0;
    std::int64_t overlapping = 0;
    std::int64_t missed = 0;
    std::int64_t phantom = 0;
    LabDistribution normalError, depthError, outside, swapAngle, swapPoints, shift, jump;
    std::int64_t coherencePairs = 0, faceChanges = 0, featureChanges = 0;
    double nsPerPair = 0;   // the generator alone, on the population in a fresh random order
    std::int64_t timedPairs = 0;  // how many pairs nsPerPair was timed on (its weight in a merge)
    std::map<std::string, std::vector<LabWorst>> worst;  // metric name -> at most kLabWorstKept, worst first
};

struct LabProgress {
    std::atomic<std::int64_t> done{0};   // pairs finished
    std::atomic<std::int64_t> total{0};  // pairs to do, once known
    std::atomic<bool> cancel{false};     // set to stop early
};

// What a run gave; `error` when it could not run (the case file, ...).
struct LabResult {
    std::vector<LabSummary> summaries;  // per family, then generator
    bool cancelled = false;
    std::string error;  // as the batch mode words it (without "boxbed-inspect: ")
};

// One pair of a case file and the line it is on.
struct LabCase {
    std::int64_t line = 0;
    std::array<Body, 2> pair{};
};
// Hands the cases of settings.casesPath, in file order, to `emit` (which
// returns false once no more are wanted); "" or why the file could not be
// read. The inspector has the case reader and passes it in.
using LabCaseSource = std::function<std::string(const std::function<bool(LabCase&&)>& emit)>;

// Runs the lab. `progress` may be null. With settings.perPair, `perPair` gets
// one JSON object (one line, no newline) per pair and generator, in the order
// of the pairs. With settings.casesPath, `cases` reads the file (without it
// the run fails with an error).
LabResult RunLab(const LabSettings& settings, LabProgress* progress = nullptr,
                 const std::function<void(const std::string&)>& perPair = {}, const LabCaseSource& cases = {});

// The summaries as a table of plain text, one row per family and generator.
std::string LabTable(const std::vector<LabSummary>& summaries);
// One summary as one JSON object on one line (numbers as the batch mode writes them).
std::string LabSummaryJson(const LabSummary& summary);
// Reads what LabSummaryJson wrote; nothing (and why) for anything else.
std::optional<LabSummary> ParseLabSummaryJson(std::string_view json, std::string* error = nullptr);
// Summaries of the same family, generator, rules and seed (from shards)
// merged into one, in the order each first appears. A summary that then
// holds every shard once reads as the whole run's; one that holds a shard
// twice, or not all of them, says so in shardsHeld (see LabShardsProblem).

std::vector<LabSummary> MergeLabSummaries(const std::vector<LabSummary>& summaries);
// Why a merged summary is not a whole run ("shard 1 of 3 is given twice",
// "shard 2 of 3 is missing"); "" when it is.
std::string LabShardsProblem(const LabSummary& summary);

}  // namespace boxbed
