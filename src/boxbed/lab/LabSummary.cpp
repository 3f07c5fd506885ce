/*
 * Sums lab outcomes per family and contender and merges such sums across shards. LabSummaryAdd
 * folds one pair's metrics and the referee's verdict into a LabSummary: it counts failures, adds
 * values to per-metric distributions and keeps the worst cases of each metric. LabSummaryMerge
 * combines two summaries and refuses any sum that would overflow. MergeLabSummaries groups shard
 * summaries by family and contender name and rejects shards whose run-defining fields differ;
 * MergeWholeLabRun further requires every shard exactly once. The kLabMetrics table pairs each
 * json name with a kind, and the lookup helpers map those names onto summary fields by string
 * comparison.
 */
#include <boxbed/lab/LabSummary.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include <boxbed/cases/CaseLine.hpp>

namespace boxbed {

// The kind of each entry decides which helper yields its value: LabMetricCount for Count,
// LabMetricDistribution for Distribution, LabMetricShare for Share.
const std::array<LabMetricInfo, 13> kLabMetrics = {{
    {"invalid", "Invalid answers", "invalid",
     "pairs whose answer broke the contract: a count outside 0..2, a number not finite, a normal not of length 1, "
     "or a failed call",
     "pairs", LabMetricInfo::Count, true},
    {"missed", "Missed pairs", "missed", "pairs that overlap by more than 1e-3 x size given no contact", "pairs",
     LabMetricInfo::Count, true},
    {"phantom", "Phantom contacts", "phantom", "pairs apart by more than 1e-3 x size given contacts", "pairs",
     LabMetricInfo::Count, true},
    {"normal_error", "Normal error", "normal p99",
     "the angle between the first contact's normal and the referee's axis of least penetration", "rad",
     LabMetricInfo::Distribution, true},
    {"depth_error", "Depth error", "depth p99",
     "how far the deepest separation is from the referee's depth, over size", "x size", LabMetricInfo::Distribution,
     true},
    {"outside", "Contacts outside", "outside p99",
     "how far the farthest contact lies outside the exact overlap (or both boxes), over size", "x size",
     LabMetricInfo::Distribution, true},
    {"swap_angle", "Swap: normal", "swap angle p99",
     "the angle between the normal of (A, B) and the negated normal of (B, A)", "rad", LabMetricInfo::Distribution,
     true},
    {"swap_points", "Swap: points", "swap points p99",
     "the distance between the contact points of (A, B) and of (B, A), over size", "x size",
     LabMetricInfo::Distribution, true},
    {"shift", "Shift", "shift p99",
     "the distance between the contact points and those of the pair moved 1000 x size away (and back), over size",
     "x size", LabMetricInfo::Distribution, true},
    {"face_changes", "Face changes", "face changes",
     "the share of overlapping pairs whose reference face changes when B is nudged by 1e-4", "%",
     LabMetricInfo::Share, true},
    {"feature_changes", "Feature changes", "feature changes",
     "the share of overlapping pairs whose feature keys change when B is nudged by 1e-4", "%", LabMetricInfo::Share,
     true},
    {"jump", "Jump", "jump p99", "the distance the contact points move when B is nudged by 1e-4, over size",
     "x size", LabMetricInfo::Distribution, true},
    {"ns_per_pair", "Time", "ns/pair",
     "the contender alone on a sample of the population in fresh random orders: the median of the rounds", "ns",
     LabMetricInfo::Time, true},
}};

// Linear search by json name; nullptr for a name not in the table.
const LabMetricInfo* LabMetricNamed(std::string_view json) {
    for (const LabMetricInfo& m : kLabMetrics)
        if (json == m.json) return &m;
    return nullptr;
}

namespace {

// Templated on S so the same body serves const and non-const summaries, the returned pointer
// taking S's constness; names of count, share or unknown metrics give nullptr.
template <class S>
auto DistributionOf(S& s, std::string_view json) -> decltype(&s.normalError) {
    if (json == "normal_error") return &s.normalError;
    if (json == "depth_error") return &s.depthError;
    if (json == "outside") return &s.outside;
    if (json == "swap_angle") return &s.swapAngle;
    if (json == "swap_points") return &s.swapPoints;
    if (json == "shift") return &s.shift;
    if (json == "jump") return &s.jump;
    return nullptr;
}

// Worst first; equal values by their place in the population, so that any
// split into threads or shards keeps the same ones.
bool Worse(const LabWorst& a, const LabWorst& b) {
    // a comes first when its value is larger; on equal values, when its index is smaller, then its
    // line. For example values 3 and 3 with indices 5 and 9 put index 5 first. The order is total,
    // so the kept set does not depend on the order of arrival.
    return std::tie(b.value, a.index, a.line) < std::tie(a.value, b.index, b.line);
}

void KeepWorst(std::vector<LabWorst>& list, LabWorst w) {
    // A full list takes only an entry that beats its last one.
    if (list.size() >= kLabWorstKept && !Worse(w, list.back())) return;
    // upper_bound keeps the list sorted worst first, with a new entry placed after any it ties
    // with.
    list.insert(std::upper_bound(list.begin(), list.end(), w, Worse), std::move(w));
    if (list.size() > kLabWorstKept) list.pop_back();
}

// True when the sum fits. On overflow `into` still receives the wrapped value, which is why
// callers add into copies.
bool Add(std::int64_t& into, std::int64_t from) { return !__builtin_add_overflow(into, from, &into); }

}  // namespace

// NaN becomes infinity, so a value that could not be computed ranks as the worst and falls in the
// top bin rather than being lost.
double LabFinite(double v) { return std::isnan(v) ? std::numeric_limits<double>::infinity() : v; }

const LabDistribution* LabMetricDistribution(const LabSummary& s, const LabMetricInfo& metric) {
    return metric.kind == LabMetricInfo::Distribution ? DistributionOf(s, metric.json) : nullptr;
}
LabDistribution* LabMetricDistribution(LabSummary& s, const LabMetricInfo& metric) {
    return metric.kind == LabMetricInfo::Distribution ? DistributionOf(s, metric.json) : nullptr;
}

std::int64_t LabMetricCount(const LabSummary& s, const LabMetricInfo& metric) {
    const std::string_view j = metric.json;
    if (j == "invalid") return s.invalid;
    if (j == "missed") return s.missed;
    if (j == "phantom") return s.phantom;
    return 0;
}

std::pair<std::int64_t, std::int64_t> LabMetricShare(const LabSummary& s, const LabMetricInfo& metric) {
    const std::string_view j = metric.json;
    if (j == "face_changes") return {s.faceChanges, s.coherencePairs};
    if (j == "feature_changes") return {s.featureChanges, s.coherencePairs};
    return {0, 0};
}

// Metrics not listed here (the counts, outside and time) apply to every contender.
bool LabMetricApplies(const LabContenderRecord& c, const LabMetricInfo& metric) {
    const std::string_view j = metric.json;
    if (j == "normal_error" || j == "swap_angle") return c.gives.normal;
    if (j == "depth_error") return c.gives.separations;
    if (j == "face_changes") return c.gives.referenceFace && c.gives.reruns;
    if (j == "feature_changes") return c.gives.features && c.gives.reruns;
    if (j == "swap_points" || j == "shift" || j == "jump") return c.gives.reruns;
    return true;
}

void LabSummaryAdd(LabSummary& s, const PairMetrics& m, const RefereeVerdict& verdict, const std::array<Body, 2>& pair,
                   std::int64_t index, std::int64_t line, const LabContacts& answer) {
    ++s.pairs;
    std::string caseLine;
    const auto worst = [&](const char* metric, double value) {
        const auto it = s.worst.find(std::string_view(metric));
        if (it != s.worst.end() && it->second.size() >= kLabWorstKept) {
            // Most pairs are not among the worst: told apart before a record is made.
            const LabWorst& last = it->second.back();
            // The same test as Worse(new, last): the case line is formatted only for pairs that
            // will enter a full list.
            if (!(std::tie(last.value, index, line) < std::tie(value, last.index, last.line))) return;
        }
        // Formatted at most once per pair and shared by every metric that keeps this pair.
        if (caseLine.empty()) caseLine = FormatCasePair(pair[0], pair[1]);
        KeepWorst(it != s.worst.end() ? it->second : s.worst[metric], LabWorst{value, caseLine, index, line, answer});
    };
    if (!m.invalid.empty()) {
        // Judged on nothing else: its place in the population is all it has.
        ++s.invalid;
        worst("invalid", 1);
        return;
    }
    // Counted only for valid pairs, since an invalid one returned above.
    s.overlapping += m.overlapping;
    // A size of zero or below divides by 1 instead, so a depth of 0.5 with size 0 is recorded as
    // 0.5.
    const double size = verdict.size > 0 ? verdict.size : 1;
    if (m.missed) {
        ++s.missed;
        worst("missed", LabFinite(verdict.depth / size));
    }
    if (m.phantom) {
        ++s.phantom;
        worst("phantom", LabFinite(verdict.distance / size));
    }
    // An absent value means the metric was not measured for this pair: it is neither counted nor
    // kept among the worst.
    const auto add = [&](const char* metric, LabDistribution& d, const std::optional<double>& v) {
        if (!v) return;
        const double x = LabFinite(*v);
        LabDistributionAdd(d, x);
        worst(metric, x);
    };
    add("normal_error", s.normalError, m.normalError);
    add("depth_error", s.depthError, m.depthError);
    add("outside", s.outside, m.outside);
    add("swap_angle", s.swapAngle, m.swapAngle);
    add("swap_points", s.swapPoints, m.swapPoints);
    add("shift", s.shift, m.shift);
    // Pairs not judged for coherence stay out of coherencePairs, the denominator of both change
    // shares.
    if (m.coherenceJudged) {
        ++s.coherencePairs;
        s.faceChanges += m.faceChanged;
        s.featureChanges += m.featuresChanged;
        add("jump", s.jump, m.jump);
    }
}

bool LabSummaryMerge(LabSummary& into, const LabSummary& from) {
    // Works on a copy so that a sum that would overflow leaves `into` unchanged.
    LabSummary sum = into;
    bool ok = Add(sum.pairs, from.pairs) && Add(sum.overlapping, from.overlapping) && Add(sum.invalid, from.invalid) &&
              Add(sum.missed, from.missed) && Add(sum.phantom, from.phantom) &&
              Add(sum.coherencePairs, from.coherencePairs) && Add(sum.faceChanges, from.faceChanges) &&
              Add(sum.featureChanges, from.featureChanges) && Add(sum.timedPairs, from.timedPairs);
    for (const LabMetricInfo& metric : kLabMetrics) {
        LabDistribution* to = LabMetricDistribution(sum, metric);
        const LabDistribution* fr = LabMetricDistribution(from, metric);
        // Once a check has failed, the remaining distributions are skipped.
        if (!to || !ok) continue;
        LabDistribution check = *to;
        // n and each shared bin are tried on copies before LabDistributionMerge changes anything.
        ok = Add(check.n, fr->n);
        for (std::size_t i = 0; ok && i < fr->bins.size() && i < to->bins.size(); ++i) {
            std::int64_t b = to->bins[i];
            ok = Add(b, fr->bins[i]);
        }
        if (ok) LabDistributionMerge(*to, *fr);
    }
    if (!ok) return false;
    // Each shard timed its own sample: the mean of the medians, weighted by
    // the pairs timed; the range over all of them.
    if (sum.timedPairs > 0) {
        // Weighted by pairs timed: 100 pairs at 50 ns and 300 at 30 ns give (5000 + 9000) / 400 =
        // 35 ns.
        sum.nsPerPair = (into.nsPerPair * double(into.timedPairs) + from.nsPerPair * double(from.timedPairs)) /
                        double(sum.timedPairs);
        // A side that timed nothing is left out, so its low cannot pull the minimum down.
        sum.nsLow = into.timedPairs == 0 ? from.nsLow : from.timedPairs == 0 ? into.nsLow : std::min(into.nsLow, from.nsLow);
        sum.nsHigh = std::max(into.nsHigh, from.nsHigh);
    }
    sum.shardsHeld.insert(sum.shardsHeld.end(), from.shardsHeld.begin(), from.shardsHeld.end());
    // Sorted so that LabShardsProblem can find duplicates as neighbours and missing shards by
    // binary search.
    std::sort(sum.shardsHeld.begin(), sum.shardsHeld.end());
    for (const auto& [metric, list] : from.worst) {
        auto& mine = sum.worst[metric];
        // Because Worse is a total order, re-keeping gives the same worst entries however the
        // pairs were split among shards.
        for (const LabWorst& w : list) KeepWorst(mine, w);
    }
    into = std::move(sum);
    return true;
}

std::vector<LabSummary> MergeLabSummaries(const std::vector<LabSummary>& summaries, std::string* error) {
    std::vector<LabSummary> out;
    const auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::vector<LabSummary>{};
    };
    // What defines a run, field by field: a shard that differs in any of them
    // is of another run, and is named by what differs.
    std::map<std::pair<std::string, std::string>, std::size_t> at;
    for (const LabSummary& s : summaries) {
        const auto key = std::pair{s.family, s.contender.name};
        const auto it = at.find(key);
        // Output keeps the order in which each family and contender pair first appears.
        if (it == at.end()) {
            at.emplace(key, out.size());
            out.push_back(s);
            std::sort(out.back().shardsHeld.begin(), out.back().shardsHeld.end());
            // Re-kept, so that a list read from a file is in order and short.
            for (auto& [metric, list] : out.back().worst) {
                std::vector<LabWorst> kept;
                for (LabWorst& w : list) KeepWorst(kept, std::move(w));
                list = std::move(kept);
            }
            continue;
        }
        LabSummary& into = out[it->second];
        const std::string who = s.family + ", " + s.contender.name + ": ";
        const auto differs = [&](const char* field, const std::string& mine, const std::string& theirs) {
            return who + "shards differ in " + field + ": " + QuoteWord(mine) + " and " + QuoteWord(theirs);
        };
        // The first field that differs is the one reported, and the whole merge then returns an
        // empty list.
        if (into.seed != s.seed) return fail(differs("seed", std::to_string(into.seed), std::to_string(s.seed)));
        if (into.count != s.count) return fail(differs("count", std::to_string(into.count), std::to_string(s.count)));
        if (into.shards != s.shards)
            return fail(differs("shards", std::to_string(into.shards), std::to_string(s.shards)));
        if (into.referee != s.referee) return fail(differs("referee", into.referee, s.referee));
        if (into.contender.identity != s.contender.identity)
            return fail(differs("contender", into.contender.identity, s.contender.identity));
        if (into.contender.options != s.contender.options)
            return fail(differs("rules", into.contender.options, s.contender.options));
        // `into` is left unchanged by a failed merge, but the error ends the whole merge anyway.
        if (!LabSummaryMerge(into, s)) return fail(who + "the counts would overflow");
    }
    // Every shard once: the whole run.
    for (LabSummary& s : out) {
        // A complete set with no duplicates collapses to one shard, {0}, marking the summary as a
        // whole run. Incomplete sets keep their shard count so that MergeWholeLabRun can name what
        // is lacking.
        if (s.shards > 1 && LabShardsProblem(s).empty()) {
            s.shards = 1;
            s.shardsHeld = {0};
        }
    }
    return out;
}

std::vector<LabSummary> MergeWholeLabRun(const std::vector<LabSummary>& summaries, std::string* error) {
    std::string why;
    std::vector<LabSummary> merged = MergeLabSummaries(summaries, &why);
    // Complete shard sets were already collapsed to one shard, so only incomplete or duplicated
    // sets report a problem here.
    if (why.empty()) {
        // A shard given twice would count its pairs twice; one left out would
        // pass a part for the whole.
        for (const LabSummary& s : merged)
            if (const std::string problem = LabShardsProblem(s); !problem.empty())
                why += (why.empty() ? "" : "\n") + SafeText(s.family) + ", " + SafeText(s.contender.name) + ": " + problem;
    } else {
        // An error from the merge is also passed through SafeText, as the shard problems are.
        why = SafeText(why);
    }
    if (why.empty()) return merged;
    if (error) *error = std::move(why);
    // On any error no summaries are returned, never a partial set.
    return {};
}

// Expects shardsHeld sorted. Duplicates are checked before gaps: with 3 shards, {0, 2, 2} gives
// "shard 2 of 3 is given twice" and {0, 2} gives "shard 1 of 3 is missing". An empty string means
// every shard is held exactly once.
std::string LabShardsProblem(const LabSummary& s) {
    const std::string of = " of " + std::to_string(s.shards);
    for (std::size_t i = 1; i < s.shardsHeld.size(); ++i)
        if (s.shardsHeld[i] == s.shardsHeld[i - 1]) return "shard " + std::to_string(s.shardsHeld[i]) + of + " is given twice";
    for (std::int32_t k = 0; k < s.shards; ++k)
        if (!std::binary_search(s.shardsHeld.begin(), s.shardsHeld.end(), k))
            return "shard " + std::to_string(k) + of + " is missing";
    return {};
}

}  // namespace boxbed
