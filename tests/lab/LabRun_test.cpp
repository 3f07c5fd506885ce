// The lab run: shards and threads that split a run give back the whole run,
// the per-pair lines agree with the summaries and come in pair order, the
// summaries' JSON reads back to the same summary (and refuses what is not
// one), merging keeps the worst pairs of all parts, and the table has a row
// per family and generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <boxbed/lab/LabRun.hpp>

namespace boxbed {
namespace {

// Everything but the timing, which differs from run to run by nature.
std::string Untimed(LabSummary s) {
    s.nsPerPair = 0;
    s.timedPairs = 0;
    return LabSummaryJson(s);
}

std::vector<std::string> Untimed(const std::vector<LabSummary>& all) {
    std::vector<std::string> out;
    for (const LabSummary& s : all) out.push_back(Untimed(s));
    return out;
}

LabSettings Small() {
    LabSettings s;
    s.families = {LabFamily::Random, LabFamily::Corner, LabFamily::SmallLarge};
    s.count = 700;  // several chunks a family, and a last one not full
    s.seed = 7;
    s.rules = {FaceChoiceRules{1.0, 0, FaceScale::None}};
    s.threads = 2;
    return s;
}

// A distribution filled by hand: values in chosen bins.
LabDistribution Hand(std::vector<std::pair<int, std::int64_t>> bins, double max) {
    LabDistribution d;
    d.bins.assign(kLabBinCount, 0);
    for (const auto& [bin, count] : bins) {
        d.bins[std::size_t(bin)] += count;
        d.n += count;
    }
    d.max = max;
    return d;
}

LabSummary HandSummary() {
    LabSummary s;
    s.family = "odd \"name\"\\path\tx";
    s.generator = "rules2";
    s.rules = "1.02,0.01,larger";
    s.pairs = 1000;
    s.overlapping = 400;
    s.missed = 3;
    s.phantom = 1;
    s.normalError = Hand({{0, 5}, {200, 390}, {321, 2}}, std::numeric_limits<double>::infinity());
    s.depthError = Hand({{100, 397}}, 1.25e-7);
    s.swapPoints = Hand({{3, 1}}, 0.1 + 0.2);
    s.coherencePairs = 350;
    s.faceChanges = 7;
    s.featureChanges = 9;
    s.jump = Hand({{50, 350}}, 3e-9);
    s.nsPerPair = 93.25;
    s.timedPairs = 4096;
    s.worst["missed"] = {{0.0625, "boxbed-case A 0 0 0 1 1 B 0.5 0 0 1 1", 17, 0},
                         {0.03125, "boxbed-case A 0 0 0 1 1 B 0.75 0 0 1 1", 4, 0}};
    s.worst["normal_error"] = {{std::numeric_limits<double>::infinity(), "boxbed-case A 0 0 0 2 2 B 1 1 0 2 2", -1, 12}};
    return s;
}

TEST(LabRunSplit, ShardsAndThreadsMergedEqualTheWholeRun) {
    const LabSettings whole = Small();
    const LabResult one = RunLab(whole);
    ASSERT_EQ(one.error, "");
    ASSERT_EQ(one.summaries.size(), 3 * LabGenerators(whole).size());
    for (const LabSummary& s : one.summaries) EXPECT_EQ(s.pairs, 700);

    struct Split {
        const char* name;
        std::int32_t shards, threads;
    };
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
            pairs += r.summaries.front().pairs;
            // Through the text form, as shards from other machines come.
            for (const LabSummary& p : r.summaries) {
                std::string why;
                const auto back = ParseLabSummaryJson(LabSummaryJson(p), &why);
                ASSERT_TRUE(back) << why;
                parts.push_back(*back);
            }
        }
        EXPECT_EQ(pairs, 700);
        EXPECT_EQ(Untimed(MergeLabSummaries(parts)), Untimed(one.summaries));
    }
}

TEST(LabRunSplit, ACaseFileShardsByItsCasesInFileOrder) {
    std::vector<LabCase> file;
    for (std::int64_t i = 0; i < 600; ++i) file.push_back(LabCase{3 * i + 2, LabFamilyPair(LabFamily::Random, 5, i)});
    const LabCaseSource source = [&](const std::function<bool(LabCase&&)>& emit) -> std::string {
        for (LabCase c : file)
            if (!emit(std::move(c))) break;
        return {};
    };
    LabSettings whole;
    whole.casesPath = "pairs.txt";
    whole.threads = 3;
    whole.perPair = true;
    std::vector<std::string> lines;
    const LabResult one = RunLab(whole, nullptr, [&](const std::string& l) { lines.push_back(l); }, source);
    ASSERT_EQ(one.error, "");
    const std::size_t kinds = LabGenerators(whole).size();
    ASSERT_EQ(one.summaries.size(), kinds);
    EXPECT_EQ(one.summaries[0].family, "pairs.txt");
    EXPECT_EQ(one.summaries[0].pairs, 600);
    // Per-pair lines name the case by its line in the file, in file order.
    ASSERT_EQ(lines.size(), 600 * kinds);
    EXPECT_EQ(lines[0].rfind("{\"line\": 2, \"family\": \"pairs.txt\"", 0), 0u) << lines[0];
    EXPECT_EQ(lines.back().rfind("{\"line\": 1799,", 0), 0u) << lines.back();

    std::vector<LabSummary> parts;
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
    EXPECT_EQ(Untimed(MergeLabSummaries(parts)), Untimed(one.summaries));
}

// What the per-pair lines say of each pair must add up to the summaries.
TEST(LabRunPerPair, LinesComeInPairOrderAndAddUpToTheSummaries) {
    LabSettings s = Small();
    s.count = 300;
    s.perPair = true;
    s.threads = 3;
    std::vector<std::string> lines;
    const LabResult r = RunLab(s, nullptr, [&](const std::string& l) { lines.push_back(l); });
    ASSERT_EQ(r.error, "");
    const std::vector<LabGenerator> gens = LabGenerators(s);
    ASSERT_EQ(lines.size(), 3 * 300 * gens.size());

    const std::regex form(
        R"re(\{"index": (\d+), "family": "([a-z-]+)", "generator": "([a-z0-9]+)", "count": ([012]), )re"
        R"re("missed": (true|false), "phantom": (true|false), "normal_error": ([^,]+), )re"
        R"re("depth_error": ([^,]+), "outside": ([^,]+)\})re");
    struct Tally {
        std::int64_t pairs = 0, missed = 0, phantom = 0, normal = 0, depth = 0, outside = 0;
    };
    std::map<std::pair<std::string, std::string>, Tally> tally;
    std::size_t at = 0;
    for (const LabFamily f : s.families) {
        for (std::int64_t i = 0; i < 300; ++i) {
            for (const LabGenerator& g : gens) {
                std::smatch m;
                ASSERT_TRUE(std::regex_match(lines[at], m, form)) << lines[at];
                // Pair by pair, every generator on it before the next pair.
                EXPECT_EQ(m[1], std::to_string(i));
                EXPECT_EQ(m[2], LabFamilyName(f));
                EXPECT_EQ(m[3], g.name);
                Tally& t = tally[{m[2], m[3]}];
                ++t.pairs;
                t.missed += m[5] == "true";
                t.phantom += m[6] == "true";
                t.normal += m[7] != "null";
                t.depth += m[8] != "null";
                t.outside += m[9] != "null";
                ++at;
            }
        }
    }
    for (const LabSummary& sum : r.summaries) {
        SCOPED_TRACE(sum.family + " " + sum.generator);
        const Tally& t = tally[{sum.family, sum.generator}];
        EXPECT_EQ(t.pairs, sum.pairs);
        EXPECT_EQ(t.missed, sum.missed);
        EXPECT_EQ(t.phantom, sum.phantom);
        EXPECT_EQ(t.normal, sum.normalError.n);
        EXPECT_EQ(t.depth, sum.depthError.n);
        EXPECT_EQ(t.outside, sum.outside.n);
        // The worst lists never hold more than they may, worst first.
        for (const auto& [metric, list] : sum.worst) {
            EXPECT_LE(list.size(), kLabWorstKept) << metric;
            for (std::size_t i = 1; i < list.size(); ++i) EXPECT_GE(list[i - 1].value, list[i].value) << metric;
        }
    }
}

TEST(LabRunRefusals, SaysWhyItCannotRun) {
    const LabCaseSource failing = [](const std::function<bool(LabCase&&)>&) -> std::string {
        return "pairs.txt: no case lines";
    };
    struct Case {
        const char* name;
        LabSettings settings;
        LabCaseSource source;
        std::string error;
    };
    LabSettings shardHigh, shardNone, cases, negative;
    shardHigh.shard = 3;
    shardHigh.shards = 3;
    shardNone.shards = 0;
    cases.casesPath = "pairs.txt";
    negative.count = -1;
    const Case table[] = {
        {"shard past the last", shardHigh, {}, "shard 3 of 3: there are shards 0 to 2"},
        {"no shards", shardNone, {}, "shard 0 of 0: there are shards 0 to -1"},
        {"case file without a reader", cases, {}, "pairs.txt: no reader for case files was given"},
        {"case file that fails", cases, failing, "pairs.txt: no case lines"},
        {"negative count", negative, {}, "the count of pairs cannot be negative"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const LabResult r = RunLab(c.settings, nullptr, {}, c.source);
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.summaries.empty());
    }
}

TEST(LabRunProgress, CountsThePairsAndStopsWhenCancelled) {
    LabSettings s = Small();
    s.count = 1000;
    LabProgress p;
    const LabResult full = RunLab(s, &p);
    EXPECT_FALSE(full.cancelled);
    EXPECT_EQ(p.total.load(), 3000);
    EXPECT_EQ(p.done.load(), 3000);

    LabProgress stop;
    stop.cancel = true;
    const LabResult cut = RunLab(s, &stop);
    EXPECT_TRUE(cut.cancelled);
    EXPECT_LT(stop.done.load(), 3000);
}

TEST(LabSummaryText, JsonReadsBackToTheSameSummary) {
    const LabSummary s = HandSummary();
    const std::string json = LabSummaryJson(s);
    EXPECT_EQ(json.find('\n'), std::string::npos);
    std::string why;
    const auto back = ParseLabSummaryJson(json, &why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(back->family, s.family);
    EXPECT_EQ(back->normalError.bins, s.normalError.bins);
    EXPECT_EQ(back->depthError.max, 1.25e-7);
    EXPECT_EQ(back->swapPoints.max, 0.1 + 0.2);  // to the last bit
    EXPECT_EQ(back->nsPerPair, 93.25);
    ASSERT_EQ(back->worst.at("normal_error").size(), 1u);
    EXPECT_EQ(back->worst.at("normal_error")[0].line, 12);
    EXPECT_EQ(back->worst.at("missed")[1].index, 4);
    EXPECT_EQ(LabSummaryJson(*back), json);

    // The fields the issue names, as a script reads them.
    for (const char* field :
         {"\"family\": ", "\"generator\": \"rules2\"", "\"rules\": \"1.02,0.01,larger\"", "\"pairs\": 1000",
          "\"overlapping\": 400", "\"missed\": 3", "\"phantom\": 1", "\"normal_error\": {\"p50\": ",
          "\"max\": \"inf\", \"n\": 397", "\"swap\": {\"angle\": {", "\"coherence\": {\"face\": 0.02, \"features\": ",
          "\"ns_per_pair\": 93.25", "\"worst\": {\"missed\": [\"boxbed-case A 0 0 0 1 1 B 0.5 0 0 1 1\", "})
        EXPECT_NE(json.find(field), std::string::npos) << field << "\n" << json;

    // A generator without rules, and distributions with nothing in them.
    LabSummary bare;
    bare.family = "far";
    bare.generator = "chipmunk";
    const std::string empty = LabSummaryJson(bare);
    EXPECT_NE(empty.find("\"rules\": null"), std::string::npos) << empty;
    EXPECT_NE(empty.find("\"shift\": {\"p50\": null, \"p99\": null, \"max\": null, \"n\": 0, \"bins\": []}"),
              std::string::npos)
        << empty;
    const auto bareBack = ParseLabSummaryJson(empty, &why);
    ASSERT_TRUE(bareBack) << why;
    EXPECT_EQ(LabSummaryJson(*bareBack), empty);
}

TEST(LabSummaryText, RefusesWhatIsNotASummary) {
    const std::string good = LabSummaryJson(HandSummary());
    const auto edit = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case table[] = {
        {"empty", ""},
        {"not an object", "[1, 2]"},
        {"cut short", good.substr(0, good.size() / 2)},
        {"trailing words", good + " x"},
        {"no pairs", edit("\"pairs\": 1000, ", "")},
        {"negative count", edit("\"missed\": 3", "\"missed\": -3")},
        {"fraction for a count", edit("\"phantom\": 1", "\"phantom\": 1.5")},
        {"more missed than pairs", edit("\"missed\": 3", "\"missed\": 3000")},
        {"bins that do not add up", edit("\"n\": 397", "\"n\": 398")},
        {"a worst list without values", edit("\"worst_values\": {\"missed\": [{", "\"worst_values\": {\"x\": [{")},
        {"a shard past the last", edit("\"shard\": [0]", "\"shard\": [1]")},
        {"no shard", edit("\"shard\": [0]", "\"shard\": []")},
        {"a per-pair line",
         "{\"index\": 0, \"family\": \"random\", \"generator\": \"core\", \"count\": 2, \"missed\": false}"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_FALSE(ParseLabSummaryJson(c.text, &why));
        EXPECT_NE(why, "");
    }
}

TEST(LabSummaryMerge, AddsCountsAndKeepsTheWorstOfAllParts) {
    LabSummary a = HandSummary(), b = HandSummary();
    a.worst.clear();
    b.worst.clear();
    // Twelve missed pairs between them, two with equal values.
    for (int i = 0; i < 6; ++i) a.worst["missed"].push_back({double(10 - 2 * i), "a" + std::to_string(i), 2 * i, 0});
    for (int i = 0; i < 6; ++i) b.worst["missed"].push_back({double(9 - 2 * i), "b" + std::to_string(i), 2 * i + 1, 0});
    b.worst["missed"][0].value = 10;  // ties with a's first: the earlier pair goes first
    b.nsPerPair = 100;
    b.timedPairs = 1024;
    LabSummary other = HandSummary();
    other.rules = "1,0,none";  // the same name with other rules is another generator

    const std::vector<LabSummary> merged = MergeLabSummaries({a, other, b});
    ASSERT_EQ(merged.size(), 2u);
    const LabSummary& m = merged[0];
    EXPECT_EQ(m.pairs, 2000);
    EXPECT_EQ(m.missed, 6);
    EXPECT_EQ(m.normalError.n, 794);
    EXPECT_EQ(m.normalError.bins[200], 780);
    EXPECT_EQ(m.coherencePairs, 700);
    EXPECT_EQ(m.faceChanges, 14);
    EXPECT_DOUBLE_EQ(m.nsPerPair, (93.25 * 4096 + 100 * 1024) / 5120);
    EXPECT_EQ(m.timedPairs, 5120);
    std::vector<std::string> order;
    for (const LabWorst& w : m.worst.at("missed")) order.push_back(w.caseLine);
    EXPECT_EQ(order, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2", "b2", "a3", "b3", "a4", "b4"}));
    EXPECT_EQ(merged[1].pairs, 1000);
}

TEST(LabSummaryMerge, SaysWhenTheShardsAreNotTheWholeRun) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> shards;  // the shards merged, each a summary
        std::string problem;
    };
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
            s.generator = "core";
            s.shards = 3;
            s.shardsHeld = {k};
            s.pairs = 10;
            parts.push_back(s);
        }
        const std::vector<LabSummary> merged = MergeLabSummaries(parts);
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(LabShardsProblem(merged[0]), c.problem);
        EXPECT_EQ(merged[0].pairs, 10 * std::int64_t(c.shards.size()));
        // Whole, it reads as a run in one piece.
        if (c.problem.empty()) {
            EXPECT_EQ(merged[0].shards, 1);
            EXPECT_EQ(merged[0].shardsHeld, std::vector<std::int32_t>{0});
        }
    }
    // Other seeds, or another split, are other runs: never summed.
    LabSummary a, b, c;
    b.seed = 2;
    c.shards = 2;
    c.shardsHeld = {1};
    EXPECT_EQ(MergeLabSummaries({a, b, c}).size(), 3u);
}

TEST(LabTableText, OneRowPerFamilyAndGenerator) {
    std::vector<LabSummary> all;
    for (const char* family : {"random", "resting"})
        for (const char* generator : {"core", "rules1", "chipmunk"}) {
            LabSummary s = HandSummary();
            s.family = family;
            s.generator = generator;
            all.push_back(s);
        }
    const std::string table = LabTable(all);
    std::vector<std::string> rows;
    for (std::size_t at = 0, end; (end = table.find('\n', at)) != std::string::npos; at = end + 1)
        rows.push_back(table.substr(at, end - at));
    ASSERT_EQ(rows.size(), 7u) << table;
    EXPECT_EQ(rows[0].rfind("family", 0), 0u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(rows[i + 1]);
        EXPECT_EQ(rows[i + 1].rfind(all[i].family, 0), 0u);
        EXPECT_NE(rows[i + 1].find(" " + all[i].generator + " "), std::string::npos);
        EXPECT_NE(rows[i + 1].find(" 1000 "), std::string::npos);
        EXPECT_NE(rows[i + 1].find(" 2%"), std::string::npos);  // 7 face changes in 350
    }
}

}  // namespace
}  // namespace boxbed
