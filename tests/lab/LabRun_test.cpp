// The lab run: shards and threads that split a run give back the whole run,
// the per-pair rows agree with the summaries, come in pair order and lead
// back to their very pairs, answers that break the contract count as
// invalid and nothing else, the summaries' JSON reads back to the same
// summary with its provenance and bins (and refuses what is not one),
// merging keeps the worst pairs of all parts and refuses shards of another
// run, and the table has a row per family and contender.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/lab/LabJson.hpp>
#include <boxbed/lab/LabRun.hpp>
#include <boxbed/lab/LabTable.hpp>

namespace boxbed {
namespace {

// Everything but the timing and the date, which differ from run to run by
// nature.
std::string Untimed(LabSummary s) {
    // Zeroing the three time fields and the timed-pair count lets two summaries of the same pairs
    // compare equal even when their timings differ. Every other field stays in the compared text.
    s.nsPerPair = s.nsLow = s.nsHigh = 0;
    s.timedPairs = 0;
    // Only the provenance entry keyed "date" is blanked. Threads and shard still take part, so the
    // split tests copy the whole run's provenance over before comparing.
    for (auto& [key, value] : s.provenance)
        if (key == "date") value.clear();
    // Comparing the written JSON, not chosen fields, means every field the writer emits must
    // agree, bins and worst lists included.
    return LabSummaryJson(s);
}

// Order is kept, so two vectors compare equal only when their summaries line up position by
// position.
std::vector<std::string> Untimed(const std::vector<LabSummary>& all) {
    std::vector<std::string> out;
    for (const LabSummary& s : all) out.push_back(Untimed(s));
    return out;
}

// A run small enough for a test. The split and progress tests copy it and change what they need.
LabSettings Small() {
    LabSettings s;
    s.families = {LabFamily::Random, LabFamily::Corner, LabFamily::SmallLarge};
    s.count = 700;  // several chunks a family, and a last one not full
    s.seed = 7;
    // Contenders are given as specifier strings. The tests count what a run yields through
    // LabContenderSpecs, not through this list's length.
    s.contenders = {"core", "rules:1.0,0,none"};
    // chipmunk joins only when the build has it, which is why no test hard-codes the number of
    // contenders.
    if (LabContenderBuiltIn("chipmunk")) s.contenders.push_back("chipmunk");
    // One repetition keeps the run short; the timing is blanked before comparison anyway.
    s.threads = 2;
    s.repetitions = 1;
    return s;
}

// A distribution filled by hand: values in chosen bins.
LabDistribution Hand(std::vector<std::pair<int, std::int64_t>> bins, double max) {
    // The vector always has kLabBinCount entries, all zero, before any count goes in, matching the
    // bin count the JSON states.
    LabDistribution d;
    d.bins.assign(kLabBinCount, 0);
    for (const auto& [bin, count] : bins) {
        // Counts are added, not assigned, so a bin named twice sums. n grows by the same amounts,
        // so the bins add up to n, as ParseLabSummaryJson demands.
        d.bins[std::size_t(bin)] += count;
        d.n += count;
    }
    // max is set apart from the bins, so it may lie outside every filled bin, even at infinity.
    d.max = max;
    return d;
}

// Both specifier and identity are "rules:" plus the options. Merges compare identity between
// shards, and the JSON carries options as "rules".
LabContenderRecord Record(const std::string& name, const std::string& options) {
    LabContenderRecord r;
    r.name = name;
    r.description = "the step-by-step generator under face-choice rules " + options;
    // The three bytes come out in the JSON as the string "#e07b00", as the field test checks.
    r.colour = {0xe0, 0x7b, 0x00};
    r.gives = {true, true, true, true, true};
    r.specifier = "rules:" + options;
    r.identity = r.specifier;
    r.options = options;
    return r;
}

// A summary with awkward values throughout: a family name with quotes, a backslash and a tab; an
// infinite max; a max of 0.1 + 0.2; worst pairs with contacts; and an invalid answer's reason.
LabSummary HandSummary() {
    LabSummary s;
    s.family = "odd \"name\"\\path\tx";
    s.contender = Record("rules2", "1.02,0.01,larger");
    s.count = 1000;
    s.pairs = 1000;
    // Overlapping stays at or above every distribution's n (397 here); the refusal test breaks
    // that bound by lowering pairs instead.
    s.overlapping = 400;
    s.invalid = 2;
    s.missed = 3;
    s.phantom = 1;
    // Bins 0, 200 and 321 hold 5, 390 and 2, so n is 397. Bin 321 is the last of the 322 the JSON
    // states, and the infinite max sits there.
    s.normalError = Hand({{0, 5}, {200, 390}, {321, 2}}, std::numeric_limits<double>::infinity());
    s.depthError = Hand({{100, 397}}, 1.25e-7);
    // 0.1 + 0.2 is not exactly 0.3 in double, so reading it back equal shows the JSON number keeps
    // every bit.
    s.swapPoints = Hand({{3, 1}}, 0.1 + 0.2);
    // Seven face changes in 350 judged pairs is 0.02, which shows as "face": 0.02 in the JSON and
    // as 2% in the table.
    s.coherencePairs = 350;
    s.faceChanges = 7;
    s.featureChanges = 9;
    s.jump = Hand({{50, 350}}, 3e-9);
    // The merge test weights this time by timedPairs: with another part at 100 over 1024 pairs,
    // (93.25·4096 + 100·1024) / 5120.
    s.nsPerPair = 93.25;
    s.nsLow = 90.5;
    s.nsHigh = 101;
    s.timedPairs = 4096;
    // Each entry is a value, a case line, a pair index, a file line and the contender's answer.
    // The list is worst first, and the JSON test reads the second entry's index 4 back.
    s.worst["missed"] = {{0.0625, "boxbed-case A 0 0 0 1 1 B 0.5 0 0 1 1", 17, 0, {}},
                         {0.03125, "boxbed-case A 0 0 0 1 1 B 0.75 0 0 1 1", 4, 0, {}}};
    LabContacts two;
    two.count = 2;
    two.axis = 1;
    // Two contacts on axis 1. The feature's first four values read back as inEdgeA 4, outEdgeA 0,
    // inEdgeB 0 and outEdgeB 2.
    two.contacts[0].position = {0.5f, -0.5f};
    two.contacts[0].normal = two.contacts[1].normal = {1, 0};
    two.contacts[0].separation = -0.25f;
    two.contacts[0].feature = {4, 0, 0, 2, 0};
    two.contacts[1].position = {0.5f, 0.5f};
    s.worst["normal_error"] = {{std::numeric_limits<double>::infinity(), "boxbed-case A 0 0 0 2 2 B 1 1 0 2 2", -1, 12, two}};
    LabContacts broken;
    // An answer that broke the contract carries only its reason, which round-trips through the
    // JSON with the worst entry.
    broken.invalid = "count 3, not 0 to 2";
    s.worst["invalid"] = {{1, "boxbed-case A 0 0 0 2 2 B 1 1 0 2 2", 40, 0, broken}};
    // Provenance is ordered; the JSON keeps this order, which the field test checks by the commit,
    // compiler, threads prefix.
    s.provenance = {{"commit", "v1-2-gabc"}, {"compiler", "g++ 12"}, {"threads", "2"}, {"date", "2026-01-01T00:00:00Z"}};
    return s;
}

// ---------------------------------------------------------------- per-pair rows

struct Row {
    // Which key the row used decides what "at" means: a generated pair's index or a case file's
    // line.
    std::string key;  // "index" or "line"
    std::int64_t at = 0;
    std::string family, contender, caseLine, invalid;
    std::int32_t count = 0;
    bool overlapping = false, apart = false, missed = false, phantom = false;
    // Each value is kept as its text, so "null" (not measured) stays apart from any number.
    std::map<std::string, std::string> values;  // the distributions' metrics: a number or "null"
    bool coherenceJudged = false, faceChanged = false, featuresChanged = false;
};

// The whole line must match the writer's exact key order and spacing. Any change in the format
// makes this return nullopt, so the tests pin the format too.
std::optional<Row> ReadRow(const std::string& line) {
    // Static, so the pattern is compiled once. Groups: 1 key, 2 number, 3 family, 4 contender, 5
    // case, 6 count, 7 invalid, 8 to 11 flags, 12 to 17 six metrics, 18 to 20 coherence flags, 21
    // jump.
    static const std::regex form(
        R"re(\{"(index|line)": (\d+), "family": "((?:[^"\\]|\\.)*)", "contender": "([a-z0-9_-]+)", )re"
        R"re("case": "([^"\\]*)", "count": (-?\d+), "invalid": (null|"(?:[^"\\]|\\.)*"), )re"
        R"re("overlapping": (true|false), "apart": (true|false), "missed": (true|false), "phantom": (true|false), )re"
        R"re("normal_error": ([^,]+), "depth_error": ([^,]+), "outside": ([^,]+), "swap_angle": ([^,]+), )re"
        R"re("swap_points": ([^,]+), "shift": ([^,]+), "coherence_judged": (true|false), )re"
        R"re("face_changed": (true|false), "features_changed": (true|false), "jump": ([^,]+)\})re");
    std::smatch m;
    if (!std::regex_match(line, m, form)) return std::nullopt;
    Row r;
    r.key = m[1];
    r.at = std::stoll(m[2]);
    r.family = m[3];
    r.contender = m[4];
    r.caseLine = m[5];
    r.count = std::stoi(m[6]);
    // A null invalid becomes empty. Otherwise only the surrounding quotes are cut and escapes are
    // left as written, so a search for a plain reason still finds it.
    r.invalid = m[7] == "null" ? "" : std::string(m[7]).substr(1, m[7].length() - 2);
    r.overlapping = m[8] == "true";
    r.apart = m[9] == "true";
    r.missed = m[10] == "true";
    r.phantom = m[11] == "true";
    const char* names[] = {"normal_error", "depth_error", "outside", "swap_angle", "swap_points", "shift"};
    // Groups 12 to 17 hold the six metrics in this order. Jump comes after the coherence flags in
    // the line, so it is stored on its own.
    for (int i = 0; i < 6; ++i) r.values[names[i]] = m[std::size_t(12 + i)];
    r.coherenceJudged = m[18] == "true";
    r.faceChanged = m[19] == "true";
    r.featuresChanged = m[20] == "true";
    r.values["jump"] = m[21];
    return r;
}

// Comparing bit patterns rather than with == tells -0 from +0 and treats equal NaN bits as equal.
// A case line passes only if it carries every float exactly.
bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// All five numbers of a box must round-trip through the case line bit for bit.
bool SameBox(const Body& a, const Body& b) {
    return SameBits(a.position.x, b.position.x) && SameBits(a.position.y, b.position.y) &&
           SameBits(a.rotation, b.rotation) && SameBits(a.width.x, b.width.x) && SameBits(a.width.y, b.width.y);
}

// What the per-pair rows say of each pair must add up to the summaries, and
// each row's case line is its very pair.
TEST(LabRunPerPair, RowsComeInPairOrderLeadBackToTheirPairsAndAddUpToTheSummaries) {
    // Three threads split the chunks among workers, yet the rows must still come out in pair
    // order.
    LabSettings s = Small();
    s.count = 300;
    s.perPair = true;
    s.threads = 3;
    std::vector<std::string> lines;
    // The third argument receives each per-pair line as it is written.
    const LabResult r = RunLab(s, nullptr, [&](const std::string& l) { lines.push_back(l); });
    ASSERT_EQ(r.error, "");
    const std::vector<std::string> specs = LabContenderSpecs(s);
    // One row per pair, per contender, per family: 3 · 300 · contenders.
    ASSERT_EQ(lines.size(), 3 * 300 * specs.size());

    struct Tally {
        std::int64_t pairs = 0, overlapping = 0, missed = 0, phantom = 0, coherence = 0, face = 0, features = 0;
        std::map<std::string, std::int64_t> n;
    };
    std::map<std::pair<std::string, std::string>, Tally> tally;
    std::size_t at = 0;
    for (const LabFamily f : s.families) {
        for (std::int64_t i = 0; i < 300; ++i) {
            // Pair i of family f is rebuilt from the seed, so the row's case line can be checked
            // against the very pair.
            const auto pair = LabFamilyPair(f, s.seed, std::uint64_t(i));
            // The first family's summaries come in contender order, which is also the order in
            // which each pair's rows follow one another.
            for (const LabSummary* sum = &r.summaries[0]; sum != &r.summaries[0] + specs.size(); ++sum) {
                const std::optional<Row> row = ReadRow(lines[at]);
                ASSERT_TRUE(row) << lines[at];
                // Pair by pair, every contender on it before the next pair.
                EXPECT_EQ(row->key, "index");
                EXPECT_EQ(row->at, i);
                EXPECT_EQ(row->family, LabFamilyName(f));
                EXPECT_EQ(row->contender, sum->contender.name);
                // The case line must parse back and give the exact boxes of that pair.
                const std::optional<CaseLine> back = ParseCaseLine(row->caseLine);
                ASSERT_TRUE(back) << row->caseLine;
                EXPECT_TRUE(SameBox(back->a, pair[0]) && SameBox(back->b, pair[1])) << row->caseLine;
                Tally& t = tally[{row->family, row->contender}];
                ++t.pairs;
                t.overlapping += row->overlapping;
                t.missed += row->missed;
                t.phantom += row->phantom;
                t.coherence += row->coherenceJudged;
                t.face += row->faceChanged;
                t.features += row->featuresChanged;
                // A metric counts toward n only where the row has a number, matching how the
                // summary fills its distributions.
                for (const auto& [metric, value] : row->values) t.n[metric] += value != "null";
                ++at;
            }
        }
    }
    // Each summary's counts and distribution sizes must equal what its own rows add up to.
    for (const LabSummary& sum : r.summaries) {
        SCOPED_TRACE(sum.family + " " + sum.contender.name);
        Tally& t = tally[{sum.family, sum.contender.name}];
        EXPECT_EQ(t.pairs, sum.pairs);
        EXPECT_EQ(t.overlapping, sum.overlapping);
        EXPECT_EQ(t.missed, sum.missed);
        EXPECT_EQ(t.phantom, sum.phantom);
        EXPECT_EQ(t.coherence, sum.coherencePairs);
        EXPECT_EQ(t.face, sum.faceChanges);
        EXPECT_EQ(t.features, sum.featureChanges);
        EXPECT_EQ(t.n["normal_error"], sum.normalError.n);
        EXPECT_EQ(t.n["depth_error"], sum.depthError.n);
        EXPECT_EQ(t.n["outside"], sum.outside.n);
        EXPECT_EQ(t.n["swap_angle"], sum.swapAngle.n);
        EXPECT_EQ(t.n["swap_points"], sum.swapPoints.n);
        EXPECT_EQ(t.n["shift"], sum.shift.n);
        EXPECT_EQ(t.n["jump"], sum.jump.n);
        // The worst lists never hold more than they may, worst first.
        for (const auto& [metric, list] : sum.worst) {
            // Lists may hold fewer than kLabWorstKept when fewer pairs qualify, but never more.
            EXPECT_LE(list.size(), kLabWorstKept) << metric;
            for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].value, list[i].value) << metric;
        }
    }
}

// ---------------------------------------------------------------- invalid answers

// A contender that is the core but for the pairs its mark picks (a bit of
// the four side lengths, about half the pairs), where its answers break the
// contract: a mark the swapped, shifted and nudged pair share, so exactly
// those pairs are invalid. Or,
// failing the call, the core but for every batch shorter than a full one
// (a run's last chunk), which it says it failed on.
bool Marked(float w0, float h0, float w1, float h1) {
    // Only the four lengths enter, and xor does not care about their order. Moving, turning or
    // swapping the boxes therefore keeps the mark, as the pair's variants need.
    return ((std::bit_cast<std::uint32_t>(w0) ^ std::bit_cast<std::uint32_t>(h0) ^ std::bit_cast<std::uint32_t>(w1) ^
             std::bit_cast<std::uint32_t>(h1)) >>
            9) &
           1;
}

// Each batch is answered by a fresh core instance. The answers are then either refused for short
// batches or rewritten by breach on marked pairs, so they differ from the core's only where
// expected.
LabContender Breaking(const char* name, boxbed_manifold (*breach)(boxbed_manifold), bool failShort) {
    LabContenderRecord record;
    record.name = name;
    record.description = "the core, breaking the contract";
    record.gives = {true, true, true, true, true};
    record.identity = name;
    std::string why;
    // Built once and captured by value, so every batch of every thread creates its instance from
    // the same contender.
    const LabContender core = *MakeLabContender("core", 0, &why);
    return LabFunctionContender(record, [core, breach, failShort](const LabBatch& batch) {
        std::string unused;
        const auto instance = core.create(unused);
        const LabCollideStatus status = instance->Collide(batch);
        if (failShort) {
            // Any batch shorter than kLabBatchPairs is a run's last chunk here. It is reported
            // Invalid with the reason, and the run marks every pair in it invalid.
            if (batch.out.size() < kLabBatchPairs) return LabCollideStatus{LabCollideStatus::Invalid, "collide returned 9"};
            return status;
        }
        // The breach rewrites an answer only after the core gave it, and only on marked pairs; the
        // rest keep the core's answers.
        for (std::size_t i = 0; i < batch.out.size(); ++i)
            if (Marked(batch.a[i].width, batch.a[i].height, batch.b[i].width, batch.b[i].height))
                batch.out[i] = breach(batch.out[i]);
        return status;
    });
}

// The same mark computed from Bodies, so the test can tell which generated pairs the contender
// broke.
bool MarkedPair(const std::array<Body, 2>& p) { return Marked(p[0].width.x, p[0].width.y, p[1].width.x, p[1].width.y); }

TEST(LabRunInvalid, BrokenAnswersAreInvalidAndTakeNoPartInTheOtherMetrics) {
    struct Case {
        const char* name;
        boxbed_manifold (*breach)(boxbed_manifold);
        bool failShort;
        const char* why;  // a part of it
    };
    // Each case pairs a way of breaking the answer with a part of the reason the run must give for
    // it.
    const Case cases[] = {
        {"count3", [](boxbed_manifold m) { return m.count = 3, m; }, false, "count 3"},
        {"negative", [](boxbed_manifold m) { return m.count = -1, m; }, false, "count -1"},
        {"nan-point",
         [](boxbed_manifold m) {
             // The count is raised to at least one so point 0 lies inside the answer. The normal
             // is set to unit length so the NaN separation is the only breach.
             m.count = std::max(m.count, 1);
             m.nx = 1, m.ny = 0;
             m.points[0].separation = std::numeric_limits<float>::quiet_NaN();
             return m;
         },
         false, "point 0 is not finite"},
        {"long-normal",
         [](boxbed_manifold m) {
             m.count = std::max(m.count, 1);
             // A normal of length 1.01 is far enough from unit length to break the contract; the
             // expected reason prints the length as 1.00999.
             m.nx = 0, m.ny = 1.01f;
             return m;
         },
         false, "normal of length 1.00999"},
        {"failed-call", [](boxbed_manifold m) { return m; }, true, "collide returned 9"},
    };
    // Per-pair rows are on so each pair's judgement can be checked against the core's.
    LabSettings s;
    s.families = {LabFamily::Random, LabFamily::SmallLarge};
    s.count = 300;
    s.seed = 5;
    s.threads = 2;
    s.repetitions = 1;
    s.perPair = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The core comes first and the broken one second, so each pair's rows alternate in that
        // order and each family's summaries are core, then broken.
        const std::vector<LabContender> contenders = {*MakeLabContender("core", 0),
                                                      Breaking(c.name, c.breach, c.failShort)};
        std::vector<std::string> lines;
        const LabResult r = RunLab(s, contenders, nullptr, [&](const std::string& l) { lines.push_back(l); });
        ASSERT_EQ(r.error, "");
        ASSERT_EQ(r.summaries.size(), 4u);
        // 2 families · 300 pairs · 2 contenders.
        ASSERT_EQ(lines.size(), 2u * 300 * 2);
        for (std::size_t f = 0; f < 2; ++f) {
            const LabSummary& core = r.summaries[2 * f];
            const LabSummary& broken = r.summaries[2 * f + 1];
            // The core restricted to the pairs the other answered well.
            LabSummary want;
            std::int64_t invalid = 0;
            // Which pairs must be invalid: the marked ones, or the last chunk's.
            const auto invalidAt = [&](std::size_t k) {
                // With failShort, the last chunk starts at kLabBatchPairs, so pairs from there on
                // are invalid. Otherwise the mark decides.
                return c.failShort ? k >= kLabBatchPairs : MarkedPair(LabFamilyPair(s.families[f], s.seed, k));
            };
            for (std::size_t k = 0; k < 300; ++k) {
                // Pair k of family f has its core row at (f · 300 + k) · 2 and the broken row just
                // after it.
                const std::optional<Row> a = ReadRow(lines[(f * 300 + k) * 2]), b = ReadRow(lines[(f * 300 + k) * 2 + 1]);
                ASSERT_TRUE(a && b);
                const bool broke = invalidAt(k);
                invalid += broke;
                if (broke) {
                    EXPECT_NE(b->invalid.find(c.why), std::string::npos) << b->invalid;
                    // An invalid pair takes part in no count and no metric, only in the invalid
                    // count.
                    EXPECT_FALSE(b->overlapping || b->missed || b->phantom || b->coherenceJudged);
                    for (const auto& [metric, value] : b->values) EXPECT_EQ(value, "null") << metric;
                } else {
                    EXPECT_EQ(b->invalid, "");
                    // Valid pairs are judged as the core's.
                    EXPECT_EQ(a->values, b->values) << k;
                    EXPECT_EQ(std::tie(a->count, a->overlapping, a->missed, a->phantom, a->coherenceJudged,
                                       a->faceChanged, a->featuresChanged),
                              std::tie(b->count, b->overlapping, b->missed, b->phantom, b->coherenceJudged,
                                       b->faceChanged, b->featuresChanged))
                        << k;
                    // The expected summary adds up the core's rows over valid pairs only, which is
                    // what the broken one's counts must equal.
                    want.overlapping += a->overlapping;
                    want.missed += a->missed;
                    want.phantom += a->phantom;
                    want.coherencePairs += a->coherenceJudged;
                    want.normalError.n += a->values.at("normal_error") != "null";
                    want.jump.n += a->values.at("jump") != "null";
                }
            }
            // Both bounds matter: with no invalid pairs, or with nothing else, the comparisons
            // below would prove little.
            ASSERT_GT(invalid, 20) << "the sample holds invalid pairs";
            ASSERT_LT(invalid, 280) << "and others";
            EXPECT_EQ(broken.pairs, 300);
            EXPECT_EQ(broken.invalid, invalid);
            EXPECT_EQ(core.invalid, 0);
            EXPECT_EQ(broken.overlapping, want.overlapping);
            EXPECT_EQ(broken.missed, want.missed);
            EXPECT_EQ(broken.phantom, want.phantom);
            EXPECT_EQ(broken.coherencePairs, want.coherencePairs);
            EXPECT_EQ(broken.normalError.n, want.normalError.n);
            EXPECT_EQ(broken.jump.n, want.jump.n);
            // Its worst list: case lines of invalid pairs, kept as the others.
            ASSERT_EQ(broken.worst.at("invalid").size(), kLabWorstKept);
            for (const LabWorst& w : broken.worst.at("invalid")) {
                const std::optional<CaseLine> line = ParseCaseLine(w.caseLine);
                ASSERT_TRUE(line) << w.caseLine;
                EXPECT_TRUE(invalidAt(std::size_t(w.index))) << w.index;
                const auto pair = LabFamilyPair(s.families[f], s.seed, std::uint64_t(w.index));
                EXPECT_TRUE(SameBox(line->a, pair[0]) && SameBox(line->b, pair[1])) << w.caseLine;
            }
            // In the JSON and the table alike.
            const std::string json = LabSummaryJson(broken);
            // The writer puts the invalid worst list first in the worst object, before any other
            // metric's.
            EXPECT_NE(json.find("\"invalid\": " + std::to_string(invalid) + ","), std::string::npos);
            EXPECT_NE(json.find("\"worst\": {\"invalid\": [\"boxbed-case "), std::string::npos) << json;
        }
        const std::string table = LabTable(r.summaries);
        // The table reports invalid pairs as well.
        EXPECT_NE(table.find(" invalid "), std::string::npos) << table;
    }
}

// ---------------------------------------------------------------- splits

TEST(LabRunSplit, ShardsAndThreadsMergedEqualTheWholeRun) {
    const LabSettings whole = Small();
    // The whole run in one piece is the reference every split must match.
    const LabResult one = RunLab(whole);
    ASSERT_EQ(one.error, "");
    ASSERT_EQ(one.summaries.size(), 3 * LabContenderSpecs(whole).size());
    for (const LabSummary& s : one.summaries) EXPECT_EQ(s.pairs, 700);

    struct Split {
        const char* name;
        std::int32_t shards, threads;
    };
    // Shard counts that do and do not divide 700 pairs, with one and several threads.
    const Split splits[] = {{"3 shards", 3, 2}, {"3 shards, 1 thread", 3, 1}, {"1 shard, 5 threads", 1, 5},
                            {"7 shards", 7, 3}};
    for (const Split& split : splits) {
        SCOPED_TRACE(split.name);
        std::vector<LabSummary> parts;
        std::int64_t pairs = 0;
        for (std::int32_t k = 0; k < split.shards; ++k) {
            LabSettings s = whole;
            s.shard = k;
            s.shards = split.shards;
            s.threads = split.threads;
            const LabResult r = RunLab(s);
            ASSERT_EQ(r.error, "");
            // The shards' pair counts must sum to 700, so they cover the run with no gaps and no
            // overlap.
            pairs += r.summaries.front().pairs;
            // Through the text form, as shards from other machines come.
            for (const LabSummary& p : r.summaries) {
                std::string why;
                // Each part goes through the JSON and back before the merge, as a shard from
                // another machine would.
                const auto back = ParseLabSummaryJson(LabSummaryJson(p), &why);
                ASSERT_TRUE(back) << why;
                parts.push_back(*back);
            }
        }
        EXPECT_EQ(pairs, 700);
        std::string why;
        // An empty reason means the merge found all shards and no conflict between them.
        std::vector<LabSummary> merged = MergeLabSummaries(parts, &why);
        ASSERT_EQ(why, "");
        // The provenance is the first shard's: the threads and the shard differ.
        for (std::size_t i = 0; i < merged.size() && i < one.summaries.size(); ++i)
            merged[i].provenance = one.summaries[i].provenance;
        // With times and date set aside, the merged shards equal the whole run.
        EXPECT_EQ(Untimed(merged), Untimed(one.summaries));
    }
}

TEST(LabRunSplit, ACaseFileShardsByItsCasesInFileOrder) {
    std::vector<LabCase> file;
    for (std::int64_t i = 0; i < 600; ++i) file.push_back(LabCase{3 * i + 2, LabFamilyPair(LabFamily::Random, 5, std::uint64_t(i)), {}});
    // Emit returning false stops the reading. An empty return string means the file was read
    // without error.
    const LabCaseSource source = [&](const std::function<bool(LabCase&&)>& emit) -> std::string {
        for (LabCase c : file)
            if (!emit(std::move(c))) break;
        return {};
    };
    LabSettings whole;
    whole.casesPath = "pairs.txt";
    whole.threads = 3;
    whole.perPair = true;
    whole.repetitions = 1;
    std::vector<std::string> lines;
    // The case source goes last. Without it, a run with a casesPath is refused, as the refusal
    // test shows.
    const LabResult one = RunLab(whole, nullptr, [&](const std::string& l) { lines.push_back(l); }, source);
    ASSERT_EQ(one.error, "");
    const std::size_t kinds = LabContenderSpecs(whole).size();
    ASSERT_EQ(one.summaries.size(), kinds);
    // A case-file run has one family, named by the file's path.
    EXPECT_EQ(one.summaries[0].family, "pairs.txt");
    EXPECT_EQ(one.summaries[0].pairs, 600);
    // Per-pair rows name the case by its line in the file, in file order.
    ASSERT_EQ(lines.size(), 600 * kinds);
    // rfind at position 0 tests that the line starts with this text.
    EXPECT_EQ(lines[0].rfind("{\"line\": 2, \"family\": \"pairs.txt\"", 0), 0u) << lines[0];
    EXPECT_EQ(lines.back().rfind("{\"line\": 1799,", 0), 0u) << lines.back();
    const std::optional<Row> last = ReadRow(lines.back());
    ASSERT_TRUE(last) << lines.back();
    const std::optional<CaseLine> back = ParseCaseLine(last->caseLine);
    ASSERT_TRUE(back);
    EXPECT_TRUE(SameBox(back->a, file.back().pair[0]) && SameBox(back->b, file.back().pair[1]));

    std::vector<LabSummary> parts;
    // Four shards of 600 cases take 150 each, split by cases in file order.
    for (std::int32_t k = 0; k < 4; ++k) {
        LabSettings s = whole;
        s.perPair = false;
        s.shard = k;
        s.shards = 4;
        const LabResult r = RunLab(s, nullptr, {}, source);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.summaries[0].pairs, 150);
        parts.insert(parts.end(), r.summaries.begin(), r.summaries.end());
    }
    std::vector<LabSummary> merged = MergeLabSummaries(parts);
    for (std::size_t i = 0; i < merged.size() && i < one.summaries.size(); ++i)
        merged[i].provenance = one.summaries[i].provenance;
    EXPECT_EQ(Untimed(merged), Untimed(one.summaries));
}

TEST(LabRunRefusals, SaysWhyItCannotRun) {
    // It emits no case and returns an error, which the run must pass on as its own.
    const LabCaseSource failing = [](const std::function<bool(LabCase&&)>&) -> std::string {
        return "pairs.txt: no case lines";
    };
    struct Case {
        const char* name;
        LabSettings settings;
        LabCaseSource source;
        std::string error;
    };
    // Each starts from default settings with one thing changed, so each error has a single cause.
    LabSettings shardHigh, shardNone, cases, negative, unknown, twice;
    shardHigh.shard = 3;
    shardHigh.shards = 3;
    shardNone.shards = 0;
    cases.casesPath = "pairs.txt";
    negative.count = -1;
    unknown.contenders = {"core", "sideways"};
    twice.contenders = {"core", "core"};
    // Expected errors are compared as prefixes, so the run may add detail after them.
    const Case table[] = {
        {"shard past the last", shardHigh, {}, "shard 3 of 3: there are shards 0 to 2"},
        {"no shards", shardNone, {}, "shard 0 of 0: there are shards 0 to -1"},
        {"case file without a reader", cases, {}, "pairs.txt: no reader for case files was given"},
        {"case file that fails", cases, failing, "pairs.txt: no case lines"},
        {"negative count", negative, {}, "the count of pairs cannot be negative"},
        {"a contender that is not one", unknown, {}, "no contender \"sideways\""},
        {"one contender twice", twice, {}, "two contenders are named \"core\""},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const LabResult r = RunLab(c.settings, nullptr, {}, c.source);
        EXPECT_EQ(r.error.substr(0, c.error.size()), c.error);
        EXPECT_TRUE(r.summaries.empty());
    }
    // A contender that fails for good stops the run, saying on which pairs.
    LabContenderRecord record;
    record.name = "python";
    // Every batch comes back Fatal, so the run stops at the first chunk.
    const LabContender fatal = LabFunctionContender(
        record, [](const LabBatch&) { return LabCollideStatus{LabCollideStatus::Fatal, "ValueError: no"}; });
    LabSettings s;
    s.families = {LabFamily::Random};
    s.count = 10;
    s.threads = 1;
    const LabResult r = RunLab(s, {fatal});
    // The error names the contender, its message, the range of pairs (0 to 9 for a count of 10)
    // and the family.
    EXPECT_EQ(r.error, "python: ValueError: no on pairs 0 to 9 of random");
    EXPECT_TRUE(r.summaries.empty());
}

TEST(LabRunProgress, CountsThePairsAndStopsWhenCancelled) {
    LabSettings s = Small();
    s.count = 1000;
    LabProgress p;
    const LabResult full = RunLab(s, &p);
    EXPECT_FALSE(full.cancelled);
    // Three families of 1000 pairs each give 3000 in total, and all of them are done.
    EXPECT_EQ(p.total.load(), 3000);
    EXPECT_EQ(p.done.load(), 3000);

    LabProgress stop;
    // Cancel is set before the run starts. The run says it was cancelled and does fewer than all
    // pairs.
    stop.cancel = true;
    const LabResult cut = RunLab(s, &stop);
    EXPECT_TRUE(cut.cancelled);
    EXPECT_LT(stop.done.load(), 3000);
}

// ---------------------------------------------------------------- the JSON

TEST(LabSummaryText, JsonReadsBackToTheSameSummary) {
    const LabSummary s = HandSummary();
    const std::string json = LabSummaryJson(s);
    // The summary is written on one line, so several summaries can share a file, one per line.
    EXPECT_EQ(json.find('\n'), std::string::npos);
    std::string why;
    const auto back = ParseLabSummaryJson(json, &why);
    ASSERT_TRUE(back) << why;
    // Quotes and backslashes come back; a control character as the text \x09.
    EXPECT_EQ(back->family, "odd \"name\"\\path\\x09x");
    // The whole contender record round-trips, colour and gives included.
    EXPECT_EQ(back->contender, s.contender);
    EXPECT_EQ(back->normalError.bins, s.normalError.bins);
    EXPECT_EQ(back->depthError.max, 1.25e-7);
    EXPECT_EQ(back->swapPoints.max, 0.1 + 0.2);  // to the last bit
    EXPECT_EQ(back->nsPerPair, 93.25);
    EXPECT_EQ(back->nsLow, 90.5);
    EXPECT_EQ(back->nsHigh, 101);
    EXPECT_EQ(back->provenance, s.provenance);
    ASSERT_EQ(back->worst.at("normal_error").size(), 1u);
    EXPECT_EQ(back->worst.at("normal_error")[0].line, 12);
    EXPECT_EQ(back->worst.at("missed")[1].index, 4);
    // The contender's answer on a worst pair comes back whole.
    const LabContacts& two = back->worst.at("normal_error")[0].contacts;
    EXPECT_EQ(two.count, 2);
    EXPECT_EQ(two.axis, 1);
    EXPECT_EQ(two.contacts[0].separation, -0.25f);
    EXPECT_EQ(two.contacts[0].feature.outEdgeA, 0);
    EXPECT_EQ(two.contacts[0].feature.inEdgeA, 4);
    EXPECT_EQ(two.contacts[0].feature.inEdgeB, 0);
    EXPECT_EQ(two.contacts[0].feature.outEdgeB, 2);
    EXPECT_EQ(back->worst.at("invalid")[0].contacts.invalid, "count 3, not 0 to 2");
    // The writer turned the tab into the text \x09, so the parsed family differs from the
    // original. Writing either with that family gives the same JSON.
    LabSummary safe = s;
    safe.family = back->family;
    EXPECT_EQ(LabSummaryJson(*back), LabSummaryJson(safe));
    // Writing what was read gives back exactly the text it was read from.
    EXPECT_EQ(LabSummaryJson(*back), json);

    // The fields a script reads.
    for (const char* field :
         {"\"family\": ", "\"contender\": {\"name\": \"rules2\", \"description\": ", "\"colour\": \"#e07b00\"",
          "\"gives\": {\"normal\": true, ", "\"rules\": \"1.02,0.01,larger\"", "\"pairs\": 1000",
          "\"overlapping\": 400", "\"invalid\": 2", "\"missed\": 3", "\"phantom\": 1", "\"normal_error\": {\"p50\": ",
          "\"max\": \"inf\", \"n\": 397", "\"swap\": {\"angle\": {", "\"coherence\": {\"face\": 0.02, \"features\": ",
          "\"ns_per_pair\": 93.25", "\"ns_per_pair_range\": [90.5, 101]", "\"timed_pairs\": 4096",
          "\"bin_edges\": {\"low\": 1e-12, \"high\": 10000, \"per_decade\": 20, \"count\": 322",
          "\"worst\": {\"invalid\": [\"boxbed-case A 0 0 0 2 2 B 1 1 0 2 2\"], \"missed\": [\"boxbed-case A 0 0 0 1 1 B 0.5 0 0 1 1\", ",
          "\"provenance\": {\"commit\": \"v1-2-gabc\", \"compiler\": \"g++ 12\", \"threads\": \"2\", "})
        EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json;

    // A contender without rules, not timed, and distributions with nothing in them.
    LabSummary bare;
    // Only names are set: no options, no timed pairs and empty distributions, which the writer
    // gives as nulls.
    bare.family = "far";
    bare.contender.name = "chipmunk";
    const std::string empty = LabSummaryJson(bare);
    EXPECT_NE(empty.find("\"rules\": null"), std::string::npos) << empty;
    EXPECT_NE(empty.find("\"ns_per_pair\": null, \"ns_per_pair_range\": null"), std::string::npos) << empty;
    EXPECT_NE(empty.find("\"shift\": {\"p50\": null, \"p99\": null, \"max\": null, \"n\": 0, \"bins\": []}"),
              std::string::npos)
        << empty;
    const auto bareBack = ParseLabSummaryJson(empty, &why);
    ASSERT_TRUE(bareBack) << why;
    // The nulls read back to a summary that writes the same text again.
    EXPECT_EQ(LabSummaryJson(*bareBack), empty);
}

// A run's own summaries: where they came from, the bins' edges, and the
// time as the median of the repetitions with its range.
TEST(LabSummaryText, ARunsJsonCarriesItsProvenanceBinsAndTimes) {
    LabSettings s;
    // Five repetitions give a median time with a real range around it.
    s.families = {LabFamily::Resting};
    s.count = 400;
    s.seed = 31;
    s.threads = 2;
    s.repetitions = 5;
    s.contenders = {"core", "rules:1,0,none"};
    const LabResult r = RunLab(s);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.summaries.size(), 2u);
    for (const LabSummary& sum : r.summaries) {
        SCOPED_TRACE(sum.contender.name);
        // Every one of the 400 pairs is timed.
        EXPECT_EQ(sum.timedPairs, 400);
        EXPECT_GT(sum.nsPerPair, 0);
        // The median of the repetitions lies within their range.
        EXPECT_LE(sum.nsLow, sum.nsPerPair);
        EXPECT_GE(sum.nsHigh, sum.nsPerPair);
        // Copied into a map for lookup. operator[] inserts an empty value for a missing key, so
        // the check below catches absent keys too.
        std::map<std::string, std::string> p(sum.provenance.begin(), sum.provenance.end());
        for (const char* key : {"commit", "compiler", "processor", "threads", "shard", "date", "count", "seed",
                                "contenders", "referee", "repetitions", "families"})
            EXPECT_FALSE(p[key].empty()) << key;
        EXPECT_EQ(p["threads"], "2");
        // An unsharded run is shard "0 of 1".
        EXPECT_EQ(p["shard"], "0 of 1");
        EXPECT_EQ(p["count"], "400");
        EXPECT_EQ(p["seed"], "31");
        EXPECT_EQ(p["repetitions"], "5");
        EXPECT_EQ(p["families"], "resting");
        // The contenders' specifiers as given, joined by spaces.
        EXPECT_EQ(p["contenders"], "core rules:1,0,none");
        EXPECT_TRUE(std::regex_match(p["date"], std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << p["date"];

        const std::string json = LabSummaryJson(sum);
        EXPECT_NE(json.find("\"provenance\": {\"commit\": "), std::string::npos);
        EXPECT_NE(json.find("\"bin_edges\": {"), std::string::npos);
        // The range is written with LabJsonNumber, the same formatting as the writer's, so the
        // text can be searched for exactly.
        EXPECT_NE(json.find("\"ns_per_pair_range\": [" + LabJsonNumber(sum.nsLow) + ", " + LabJsonNumber(sum.nsHigh) + "]"),
                  std::string::npos);
        std::string why;
        const auto back = ParseLabSummaryJson(json, &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(LabSummaryJson(*back), json);
        EXPECT_EQ(back->provenance, sum.provenance);
        EXPECT_EQ(back->contender, sum.contender);
        EXPECT_EQ(back->nsPerPair, sum.nsPerPair);
        EXPECT_EQ(back->nsLow, sum.nsLow);
        EXPECT_EQ(back->nsHigh, sum.nsHigh);
    }
}

// The bins' edges as the JSON states them rebuild every bin: a reader can
// place each value without this code.
TEST(LabSummaryText, TheBinEdgesTheJsonStatesAreTheBins) {
    // Only the stated edges are read, not any constant of this code, apart from the bin count.
    const std::string json = LabSummaryJson(HandSummary());
    std::smatch m;
    ASSERT_TRUE(std::regex_search(json, m,
                                  std::regex(R"re("bin_edges": \{"low": ([^,]+), "high": ([^,]+), "per_decade": (\d+), "count": (\d+))re")));
    const double low = std::stod(m[1]), high = std::stod(m[2]);
    const int perDecade = std::stoi(m[3]), count = std::stoi(m[4]);
    EXPECT_EQ(count, kLabBinCount);
    for (int i = 0; i < count - 1; ++i) {
        // The upper edge of bin i is low · 10^(i / perDecade). With low 1e-12 and 20 bins a
        // decade, bin 20 ends at 1e-11.
        const double edge = low * std::pow(10.0, double(i) / perDecade);
        EXPECT_NEAR(LabBinUpperEdge(i) / edge, 1.0, 1e-12) << i;
    }
    // Bin 320 ends at 1e-12 · 10^16 = 10000, the stated high. Bin 321 has no upper edge.
    EXPECT_NEAR(LabBinUpperEdge(count - 2), high, 1e-12 * high);
    EXPECT_TRUE(std::isinf(LabBinUpperEdge(count - 1)));
}

TEST(LabSummaryText, RefusesWhatIsNotASummary) {
    const std::string good = LabSummaryJson(HandSummary());
    // Only the first occurrence is replaced. If the text is missing, the good summary is returned
    // unchanged and the expectation fails.
    const auto edit = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    // The edits are applied in turn to the same text, for cases that need two fields changed
    // together.
    const auto edit2 = [&](std::vector<std::pair<std::string, std::string>> edits) {
        std::string s = good;
        for (const auto& [from, to] : edits) {
            const std::size_t at = s.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) s.replace(at, from.size(), to);
        }
        return s;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* why;  // a part of it
    };
    // An empty "why" matches any reason. In the distribution case, overlapping 300 still fits 396
    // pairs, so only normal_error's 397 breaks the bound.
    const Case table[] = {
        {"empty", "", ""},
        {"not an object", "[1, 2]", ""},
        {"cut short", good.substr(0, good.size() / 2), ""},
        {"trailing words", good + " x", ""},
        {"no pairs", edit("\"pairs\": 1000, ", ""), "\"pairs\""},
        {"negative count", edit("\"missed\": 3", "\"missed\": -3"), "\"missed\" is not a count"},
        {"fraction for a count", edit("\"phantom\": 1", "\"phantom\": 1.5"), "\"phantom\" is not a count"},
        {"more missed than pairs", edit("\"missed\": 3", "\"missed\": 3000"), "more pairs counted"},
        {"more invalid than pairs", edit("\"invalid\": 2", "\"invalid\": 1001"), "more pairs counted"},
        {"bins that do not add up", edit("\"n\": 397", "\"n\": 398"), "the bins do not add up to n"},
        {"a distribution over more pairs than the summary holds",
         edit2({{"\"pairs\": 1000", "\"pairs\": 396"}, {"\"overlapping\": 400", "\"overlapping\": 300"}}),
         "\"normal_error\" covers 397 pairs of 396"},
        {"a worst list without values", edit("\"worst_values\": {\"invalid\": [{", "\"worst_values\": {\"x\": [{"), "worst"},
        {"a shard past the last", edit("\"shard\": [0]", "\"shard\": [1]"), "past"},
        {"no shard", edit("\"shard\": [0]", "\"shard\": []"), "no shard"},
        {"shards past what an int holds", edit("\"shards\": 1", "\"shards\": 2147483648"),
         "\"shards\" is 2147483648"},
        {"a contender without a name", edit("{\"name\": \"rules2\", ", "{"), "\"name\""},
        {"a colour that is not one", edit("\"#e07b00\"", "\"orange\""), "colour"},
        {"a per-pair row",
         "{\"index\": 0, \"family\": \"random\", \"contender\": \"core\", \"count\": 2, \"missed\": false}", ""},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        std::string why;
        // Every case must be refused with a reason that is not empty and contains the expected
        // part.
        EXPECT_FALSE(ParseLabSummaryJson(c.text, &why));
        EXPECT_NE(why, "");
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// Names read from a shard reach no terminal and no page raw: control
// characters and bytes that are not UTF-8 come out as \xHH, in the table
// and in the JSON written again.
TEST(LabSummaryText, NamesWithControlBytesComeOutAsHex) {
    // Plain names, so the replacements below find them and put raw bytes in their place.
    LabSummary s = HandSummary();
    s.family = "fam";
    s.contender.options = "opts";
    std::string json = LabSummaryJson(s);
    // Raw bytes, as a hostile file holds them.
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = json.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        json.replace(at, from.size(), to);
    };
    // An escape byte with a bracket sequence, 0xff, and 0xc3 followed by 'm', which is not a valid
    // UTF-8 sequence.
    replace("\"family\": \"fam\"", "\"family\": \"fa\x1b[31m\xff\xc3m\"");
    replace("\"options\": \"opts\"", "\"options\": \"o\x07p\xfe\"");
    std::string why;
    const auto back = ParseLabSummaryJson(json, &why);
    ASSERT_TRUE(back) << why;
    // The parser keeps the raw bytes in the field; escaping happens only on output.
    EXPECT_EQ(back->family, std::string("fa\x1b[31m\xff\xc3m"));
    const std::string table = LabTable({*back});
    const std::string again = LabSummaryJson(*back);
    for (const std::string& out : {table, again}) {
        // None of the raw bytes may appear in either output.
        for (const char raw : {'\x1b', '\x07', '\xff', '\xfe', '\xc3'})
            EXPECT_EQ(out.find(raw), std::string::npos) << int(raw) << " in " << out;
    }
    EXPECT_NE(table.find("fa\\x1b[31m\\xff\\xc3m"), std::string::npos) << table;
    EXPECT_NE(table.find("o\\x07p\\xfe"), std::string::npos) << table;
    // In JSON, the backslash of each \xHH is itself escaped, hence the doubled backslashes.
    EXPECT_NE(again.find("\"family\": \"fa\\\\x1b[31m\\\\xff\\\\xc3m\""), std::string::npos) << again;
    // Written safe once, it stays as it is however often it is read and written.
    const auto twice = ParseLabSummaryJson(again, &why);
    ASSERT_TRUE(twice) << why;
    EXPECT_EQ(LabSummaryJson(*twice), again);
}

// ---------------------------------------------------------------- merges

TEST(LabSummaryMerge, AddsCountsAndKeepsTheWorstOfAllParts) {
    // Two halves of one run, with their worst lists cleared and rebuilt below.
    LabSummary a = HandSummary(), b = HandSummary();
    a.worst.clear();
    b.worst.clear();
    a.shards = b.shards = 2;
    a.shardsHeld = {0};
    b.shardsHeld = {1};
    // Twelve missed pairs between them, two with equal values.
    for (int i = 0; i < 6; ++i) a.worst["missed"].push_back({double(10 - 2 * i), "a" + std::to_string(i), 2 * i, 0, {}});
    for (int i = 0; i < 6; ++i) b.worst["missed"].push_back({double(9 - 2 * i), "b" + std::to_string(i), 2 * i + 1, 0, {}});
    // a0 (index 0) precedes b0 (index 1). Sorted by value, the order is a0, b0, a1 8, b1 7, and so
    // on; a5 0 and b5 -1 are the two dropped.
    b.worst["missed"][0].value = 10;  // ties with a's first: the earlier pair goes first
    b.nsPerPair = 100;
    b.nsLow = 95;
    b.nsHigh = 120;
    b.timedPairs = 1024;
    LabSummary other = HandSummary();
    // Same family, another contender, so it merges into a summary of its own.
    other.contender = Record("rules1", "1,0,none");  // another contender of the same run

    std::string why;
    // The result follows the order in which each family and contender first appears: rules2, then
    // rules1.
    const std::vector<LabSummary> merged = MergeLabSummaries({a, other, b}, &why);
    ASSERT_EQ(why, "");
    ASSERT_EQ(merged.size(), 2u);
    const LabSummary& m = merged[0];
    // Counts add up: 1000 + 1000 pairs, 3 + 3 missed, 2 + 2 invalid, 397 · 2 = 794 normal errors
    // and 390 · 2 = 780 in bin 200.
    EXPECT_EQ(m.pairs, 2000);
    EXPECT_EQ(m.missed, 6);
    EXPECT_EQ(m.invalid, 4);
    EXPECT_EQ(m.normalError.n, 794);
    EXPECT_EQ(m.normalError.bins[200], 780);
    EXPECT_EQ(m.coherencePairs, 700);
    EXPECT_EQ(m.faceChanges, 14);
    // The time is the mean weighted by timed pairs. The low is the lower of the lows and the high
    // the higher of the highs.
    EXPECT_DOUBLE_EQ(m.nsPerPair, (93.25 * 4096 + 100 * 1024) / 5120);
    EXPECT_EQ(m.nsLow, 90.5);
    EXPECT_EQ(m.nsHigh, 120);
    EXPECT_EQ(m.timedPairs, 5120);
    // Shards 0 and 1 of 2 make the whole run, which reads as one shard.
    EXPECT_EQ(m.shards, 1);  // both shards: the whole run
    std::vector<std::string> order;
    for (const LabWorst& w : m.worst.at("missed")) order.push_back(w.caseLine);
    EXPECT_EQ(order, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4"}));
    EXPECT_EQ(merged[1].pairs, 1000);
    EXPECT_EQ(merged[1].contender.name, "rules1");
}

TEST(LabSummaryMerge, SaysWhenTheShardsAreNotTheWholeRun) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> shards;  // the shards merged, each a summary
        std::string problem;
    };
    // Each shard holds ten pairs.
    const Case table[] = {
        {"all three", {2, 0, 1}, ""},
        {"one twice", {0, 1, 1, 2}, "shard 1 of 3 is given twice"},
        {"one missing", {0, 2}, "shard 1 of 3 is missing"},
        {"one alone", {1}, "shard 0 of 3 is missing"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        std::vector<LabSummary> parts;
        for (const std::int32_t k : c.shards) {
            LabSummary s;
            s.family = "random";
            s.contender.name = "core";
            s.shards = 3;
            s.shardsHeld = {k};
            s.pairs = 10;
            parts.push_back(s);
        }
        // The merge still returns one summary with repeated or missing shards; LabShardsProblem is
        // what reports them.
        const std::vector<LabSummary> merged = MergeLabSummaries(parts);
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(LabShardsProblem(merged[0]), c.problem);
        // A repeated shard is counted again: four parts give 40 pairs.
        EXPECT_EQ(merged[0].pairs, 10 * std::int64_t(c.shards.size()));
        // Whole, it reads as a run in one piece.
        if (c.problem.empty()) {
            EXPECT_EQ(merged[0].shards, 1);
            EXPECT_EQ(merged[0].shardsHeld, std::vector<std::int32_t>{0});
        }
    }
}

// Shards of another run are never summed: the merge refuses them, naming
// the field and both values.
TEST(LabSummaryMerge, RefusesShardsOfAnotherRun) {
    // Shard k of two, from the same hand-made summary.
    const auto shard = [](std::int32_t k) {
        LabSummary s = HandSummary();
        s.shards = 2;
        s.shardsHeld = {k};
        return s;
    };
    struct Case {
        const char* name;
        void (*change)(LabSummary&);
        const char* why;
    };
    // The seed 1 and the referee "boxes" in the messages are what a HandSummary carries without
    // setting them.
    const Case cases[] = {
        {"another count", [](LabSummary& s) { s.count = 2000; }, "shards differ in count: \"1000\" and \"2000\""},
        {"another seed", [](LabSummary& s) { s.seed = 9; }, "shards differ in seed: \"1\" and \"9\""},
        {"another split", [](LabSummary& s) { s.shards = 3; }, "shards differ in shards: \"2\" and \"3\""},
        {"another referee", [](LabSummary& s) { s.referee = "geos"; }, "shards differ in referee: \"boxes\" and \"geos\""},
        {"other rules", [](LabSummary& s) { s.contender.options = "1,0,none"; },
         "shards differ in rules: \"1.02,0.01,larger\" and \"1,0,none\""},
        {"another library of the same name",
         [](LabSummary& s) { s.contender.identity = "library rules2 (10 bytes, fnv1a 01)"; },
         "shards differ in contender: \"rules:1.02,0.01,larger\" and \"library rules2 (10 bytes, fnv1a 01)\""},
        {"counts that overflow", [](LabSummary& s) { s.pairs = s.count = std::numeric_limits<std::int64_t>::max(); },
         "the counts would overflow"},
        {"bins that overflow",
         [](LabSummary& s) { s.depthError.bins[100] = s.depthError.n = std::numeric_limits<std::int64_t>::max(); },
         "the counts would overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabSummary other = shard(1);
        c.change(other);
        // The count is put back to 1000 so that only pairs differ, and pairs at the int64 maximum
        // plus 1000 would overflow.
        if (std::string(c.name) == "counts that overflow") other.count = 1000;
        // The odd part comes second and then third, so it is refused wherever in the list it is
        // met.
        for (const auto& parts : {std::vector<LabSummary>{shard(0), other}, std::vector<LabSummary>{shard(0), shard(1), other}}) {
            std::string why;
            EXPECT_TRUE(MergeLabSummaries(parts, &why).empty());
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            // The reason starts with the family as stored, raw tab included, and the contender's
            // name.
            EXPECT_EQ(why.rfind("odd \"name\"\\path\tx, rules2: ", 0), 0u) << why;
        }
    }
    // Into a summary that would overflow, nothing is changed.
    LabSummary into = shard(0), from = shard(1);
    from.missed = from.pairs = std::numeric_limits<std::int64_t>::max();
    const std::string before = LabSummaryJson(into);
    EXPECT_FALSE(LabSummaryMerge(into, from));
    EXPECT_EQ(LabSummaryJson(into), before);
}

// ---------------------------------------------------------------- the table

TEST(LabTableText, OneRowPerFamilyAndContenderAndAColumnPerMetric) {
    // Two families by three contenders give six rows under one header.
    std::vector<LabSummary> all;
    for (const char* family : {"random", "resting"})
        for (const char* contender : {"core", "rules1", "chipmunk"}) {
            LabSummary s = HandSummary();
            s.family = family;
            s.contender.name = contender;
            all.push_back(s);
        }
    const std::string table = LabTable(all);
    std::vector<std::string> rows;
    // The table is split at each newline; text after the last newline would not count as a row.
    for (std::size_t at = 0, end; (end = table.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(table.substr(at, end - at));
    ASSERT_EQ(rows.size(), 7u) << table;
    EXPECT_EQ(rows[0].rfind("family", 0), 0u);
    // Every metric's column heading appears in the header.
    for (const LabMetricInfo& m : kLabMetrics) EXPECT_NE(rows[0].find(m.column), std::string::npos) << m.column;
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i + 1]);
        EXPECT_EQ(rows[i + 1].rfind(all[i].family, 0), 0u);
        EXPECT_NE(rows[i + 1].find(" " + all[i].contender.name + " "), std::string::npos);
        EXPECT_NE(rows[i + 1].find(" 1000 "), std::string::npos);
        // Seven face changes in 350 judged pairs is 2%.
        EXPECT_NE(rows[i + 1].find(" 2%"), std::string::npos);  // 7 face changes in 350
        EXPECT_NE(rows[i + 1].find(" 93."), std::string::npos);  // ns per pair
    }
    // A metric the contender's record rules out shows as "-", not as zero.
    LabSummary peer = HandSummary();
    // Turning these gives off makes their cells "-", so a peer without the data does not read as
    // zero changes.
    peer.contender.gives.features = false;
    peer.contender.gives.referenceFace = false;
    EXPECT_EQ(LabMetricCell(peer, *LabMetricNamed("feature_changes")), "-");
    EXPECT_EQ(LabMetricCell(peer, *LabMetricNamed("face_changes")), "-");
    // Jump does not depend on these two gives, so its cell is unchanged.
    EXPECT_EQ(LabMetricCell(peer, *LabMetricNamed("jump")), LabMetricCell(HandSummary(), *LabMetricNamed("jump")));
    // Invalid is shown whatever the contender gives: 2 here.
    EXPECT_EQ(LabMetricCell(peer, *LabMetricNamed("invalid")), "2");
}

}  // namespace
}  // namespace boxbed
