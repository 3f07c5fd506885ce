// LabRun: a lab run — every pair of the chosen families (or of a case file),
// every contender on each in batches, the referee's verdict, and the metrics
// summed up per family and contender, streaming: memory stays flat in the
// pair count.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabQueue.hpp>
#include <boxbed/lab/LabSummary.hpp>

namespace boxbed {

inline constexpr std::int64_t kLabDefaultCount = 100000;  // pairs per family
inline constexpr std::int32_t kLabDefaultRepetitions = 7;  // timed rounds, each in a fresh random order

struct LabSettings {
    std::vector<LabFamily> families;     // empty: all (ignored with casesPath)
    std::int64_t count = kLabDefaultCount;
    std::uint64_t seed = 1;
    // The contenders by specifier (see LabContenders), in report order. Empty:
    // what a run without any named does, core and chipmunk where built.
    std::vector<std::string> contenders;
    std::string casesPath;               // a case file stands in for the families ("-": standard input)
    bool perPair = false;                // report every pair and contender
    std::int32_t shard = 0, shards = 1;  // the shard-th of `shards` interleaved slices (0-based):
                                         // pair i of a family (case k of the file) when i % shards == shard
    std::int32_t threads = 0;            // 0: every core
    std::int32_t repetitions = kLabDefaultRepetitions;
    bool geos = false;                   // judge with GEOS rather than the referee made for two boxes
};

// The specs a run with these settings names: settings.contenders, or the
// default set.
std::vector<std::string> LabContenderSpecs(const LabSettings& settings);

// The contenders of the settings, made: rules:... named rules1, rules2, ...
// in order; nothing, and why, when a specifier names none or two share a name.
std::optional<std::vector<LabContender>> MakeLabContenders(const LabSettings& settings, std::string* error = nullptr);

struct LabProgress {
    std::atomic<std::int64_t> done{0};   // pairs finished
    std::atomic<std::int64_t> total{0};  // pairs to do, once known
    std::atomic<bool> cancel{false};     // set to stop early
};

// What a run gave; `error` when it could not run or was stopped (a case file
// that cannot be read, a contender that failed for good).
struct LabResult {
    std::vector<LabSummary> summaries;  // per family, then contender
    bool cancelled = false;
    std::string error;  // as the command line words it (without "boxbed-lab: ")
};

// Hands the cases of settings.casesPath, in file order, to `emit` (which
// returns false once no more are wanted); "" or why the file could not be
// read.
using LabCaseSource = std::function<std::string(const std::function<bool(LabCase&&)>& emit)>;

// Runs the lab on `contenders`. `progress` may be null. With settings.perPair,
// `perPair` gets one JSON object (one line, no newline) per pair and
// contender, in the order of the pairs. With settings.casesPath, `cases`
// reads the file (without it the run fails with an error).
LabResult RunLab(const LabSettings& settings, const std::vector<LabContender>& contenders,
                 LabProgress* progress = nullptr, const std::function<void(const std::string&)>& perPair = {},
                 const LabCaseSource& cases = {});
// The same on the settings' own contenders.
LabResult RunLab(const LabSettings& settings, LabProgress* progress = nullptr,
                 const std::function<void(const std::string&)>& perPair = {}, const LabCaseSource& cases = {});

// Where a run comes from, as its summaries carry it: the commit, the
// compiler, the processor, the threads, the shards, the date and every
// setting.
std::vector<std::pair<std::string, std::string>> LabProvenance(const LabSettings& settings,
                                                               const std::vector<LabContender>& contenders);

}  // namespace boxbed
