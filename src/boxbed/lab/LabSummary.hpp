// LabSummary: what a run found for one population and one contender, summed
// up pair by pair (streaming: memory stays flat in the pair count), and the
// exact merge of summaries from threads and shards; and the one list of the
// lab's metrics, which everything that shows them (the table, the JSON, the
// report, the Lab panel, the README) reads.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabMetrics.hpp>
#include <boxbed/lab/LabReferee.hpp>
#include <boxbed/lab/LabStats.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

inline constexpr std::size_t kLabWorstKept = 10;  // worst pairs kept per metric

// ---- the metrics ----

struct LabSummary;

struct LabMetricInfo {
    enum Kind : std::int32_t {
        Count,         // pairs counted (missed, phantom, invalid): shown as a count, worst pairs kept
        Distribution,  // a value per pair, binned: shown as its p99, worst pairs kept
        Share,         // a share of the pairs coherence judged: shown as a percentage
        Time,          // ns per pair: shown as the median of the timed rounds
    };
    const char* json;     // its name in the JSON and the worst lists
    const char* title;    // a heading: "Missed pairs"
    const char* column;   // the table's column: "missed"
    const char* meaning;  // one sentence
    const char* unit;     // "pairs", "rad", "x size", "%", "ns"
    Kind kind;
    bool lowerIsBetter;   // every metric here: the less the better
};

// In the table's order.
extern const std::array<LabMetricInfo, 13> kLabMetrics;
const LabMetricInfo* LabMetricNamed(std::string_view json);

// ---- a summary ----

// One of the worst pairs for a metric: its value, its case line, and what the
// contender answered, so that a report can draw it without running anything.
struct LabWorst {
    double value = 0;
    std::string caseLine;     // the pair alone ("boxbed-case A ... B ...")
    std::int64_t index = -1;  // the pair's index in its family, or
    std::int64_t line = 0;    // its line in the case file
    LabContacts contacts;     // the contender's answer on the pair
};

struct LabSummary {
    std::string family;             // a family's name, or the case file's path
    LabContenderRecord contender;   // whose
    std::string referee = "boxes";  // "boxes" or "geos"
    std::uint64_t seed = 1;         // the families' seed of the run
    std::int64_t count = 0;         // the run's pairs per family (0 for a case file)
    // The run's shards this summary holds (0-based, of `shards`): one for a
    // shard's run, all after a merge of every shard, which then reads as the
    // whole run's (shards 1, held {0}).
    std::int32_t shards = 1;
    std::vector<std::int32_t> shardsHeld{0};
    std::int64_t pairs = 0;
    std::int64_t overlapping = 0;
    std::int64_t invalid = 0;
    std::int64_t missed = 0;
    std::int64_t phantom = 0;
    LabDistribution normalError, depthError, outside, swapAngle, swapPoints, shift, jump;
    std::int64_t coherencePairs = 0, faceChanges = 0, featureChanges = 0;
    // The contender alone on a sample of the population, in rounds of fresh
    // random orders (LabRounds): their median, and the fastest and slowest.
    double nsPerPair = 0, nsLow = 0, nsHigh = 0;
    std::int64_t timedPairs = 0;  // how many pairs it was timed on (its weight in a merge)
    // metric -> at most kLabWorstKept, worst first; looked up by the metric's
    // C string as it is, since every pair asks it up to eight times
    std::map<std::string, std::vector<LabWorst>, std::less<>> worst;
    // Where the run came from: the commit, compiler, processor, threads,
    // date and settings, as "key: value" pairs in order.
    std::vector<std::pair<std::string, std::string>> provenance;
};

// The summary's distribution for a Distribution metric; null for another.
const LabDistribution* LabMetricDistribution(const LabSummary& s, const LabMetricInfo& metric);
LabDistribution* LabMetricDistribution(LabSummary& s, const LabMetricInfo& metric);
// A Count metric's count; (part, whole) of a Share.
std::int64_t LabMetricCount(const LabSummary& s, const LabMetricInfo& metric);
std::pair<std::int64_t, std::int64_t> LabMetricShare(const LabSummary& s, const LabMetricInfo& metric);
// Whether the contender's record lets the metric judge it at all (feature
// changes need feature keys, ...).
bool LabMetricApplies(const LabContenderRecord& contender, const LabMetricInfo& metric);

// Adds one contender's metrics on one pair to its summary.
void LabSummaryAdd(LabSummary& s, const PairMetrics& m, const RefereeVerdict& verdict, const std::array<Body, 2>& pair,
                   std::int64_t index, std::int64_t line, const LabContacts& answer);

// Adds `from` into `into` (the same run's population and contender): counts
// summed, distributions merged, worst pairs kept, shards held joined.
// False, and `into` unchanged, when a sum would overflow.
bool LabSummaryMerge(LabSummary& into, const LabSummary& from);

// Summaries of the same run (family, contender, rules, seed, count, shards,
// referee) merged into one, in the order each first appears. A summary that
// then holds every shard once reads as the whole run's; one that holds a
// shard twice, or not all of them, says so in shardsHeld (see
// LabShardsProblem). Empty, and why in `error`, when summaries of one
// family and contender differ in what defines their run, or their counts
// would overflow.
std::vector<LabSummary> MergeLabSummaries(const std::vector<LabSummary>& summaries, std::string* error = nullptr);
// Why a merged summary is not a whole run ("shard 1 of 3 is given twice",
// "shard 2 of 3 is missing"); "" when it is.
std::string LabShardsProblem(const LabSummary& summary);
// The shards of one whole run merged: MergeLabSummaries, then every summary
// must hold each of its shards once. Empty, and why (one line per fault,
// "FAMILY, CONTENDER: shard 2 of 3 is missing"), when not; names read from
// the shards come back as SafeText.
std::vector<LabSummary> MergeWholeLabRun(const std::vector<LabSummary>& summaries, std::string* error);

// NaN would fall into no bin: a contender's NaN shows as infinity, the worst
// a value can be, rather than vanishing from the counts.
double LabFinite(double v);

}  // namespace boxbed
