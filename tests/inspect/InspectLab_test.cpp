// The lab's command line: the settings its words make and what it refuses;
// a run and a merge as boxbed-lab runs them (table, JSON, per-pair rows,
// shards merged back into the whole, case files, the report's file, the
// statuses and messages); and the built programs from a shell: boxbed-inspect
// --lab and --lab-merge handing every word over to the same code as
// boxbed-lab, progress on a terminal, a full standard output, and boxbed-lab
// needing no display library.
// Before the harness: Xlib's macros (None) would break the lab's names.
#include <boxbed/lab/LabArgs.hpp>
#include <boxbed/lab/LabCommand.hpp>
#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabJson.hpp>
#include <boxbed/lab/LabRun.hpp>

#include "X11Harness.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace boxbed {
namespace {

using namespace std::chrono_literals;

// Used as the wait limit for each child in RunProgram and for ldd, and as the read deadline of the
// terminal test. A child still running then counts as "did not end", or is killed in the terminal
// test.
constexpr auto kGiveUp = 100s;  // a guard against a program that never ends, not a measure

// Paths of the two built programs, given by the build. The LabPrograms tests start them as
// separate processes.
const std::string kLabProgram = BOXBED_LAB_PROGRAM, kInspectProgram = BOXBED_INSPECT_PROGRAM;

// The pair the core's face bias leaves without contacts, though the boxes
// overlap by 5.9% of the small one.
constexpr const char* kMissedLine =
    "boxbed-case A -0x1.f9990cp+2 -0x1.456fb2p+2 0x1.45304ep+1 0x1.199cp-2 0x1.99999ap-4 "
    "B -0x1.59c1ep+2 -0x1.3080e4p+2 0x1.a11cb8p+0 0x1.ed7a4p-2 0x1.30818cp+2";

// Each test process gets its own folder, named with its pid, so parallel runs do not overwrite
// each other's files. Only that folder is created: "no/such/folder/x" stays missing, and the
// report test counts on this.
std::string Scratch(const std::string& name) {
    const auto dir = std::filesystem::path(BOXBED_INSPECT_LAB_OUT_DIR) / ("lab-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Only newline-ended lines count. "a\nb" gives {"a"}, "\n" gives one empty line, and text with no
// newline gives none.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(text.substr(at, end - at));
    return out;
}

// What one run left behind: its status and everything it wrote to standard output and standard
// error.
struct Ended {
    int status = -1;  // the exit status; -1 when it did not end normally
    std::string out, err;
};

// ---------------------------------------------------------------- in this process

// A run or merge of the words, as boxbed-lab's main runs it, with standard
// output and error caught.
Ended Command(const std::vector<std::string>& words) {
    // Only a run or a merge is meant here. Help or Error words are a mistake in the test, flagged
    // by the expectation, and the call still goes to the run command.
    const LabArgs args = ParseLabArgs(words);
    EXPECT_TRUE(args.kind == LabArgs::Run || args.kind == LabArgs::Merge) << args.message;
    Ended e;
    const TextSink out = [&e](std::string_view text) {
        e.out.append(text);
        return std::string();
    };
    std::ostringstream err;
    // A merge goes to RunLabMergeCommand and anything else to RunLabCommand. "boxbed-lab" is the
    // name the commands put in front of their messages, which is why the expected errors below
    // start with it.
    e.status = args.kind == LabArgs::Merge ? RunLabMergeCommand("boxbed-lab", args, out, err)
                                           : RunLabCommand("boxbed-lab", args, out, err, false);
    e.err = err.str();
    return e;
}

// The contenders' names a run of these words has, in report order.
std::vector<std::string> Contenders(const std::vector<std::string>& words) {
    // Builds the contenders the words would run, without running anything; on failure the names
    // come back empty and the expectation fails.
    std::string why;
    const auto made = MakeLabContenders(ParseLabArgs(words).settings, &why);
    EXPECT_TRUE(made) << why;
    std::vector<std::string> names;
    if (made)
        for (const LabContender& c : *made) names.push_back(c.record.name);
    return names;
}

// The summaries of JSON output with what differs from run to run left out:
// the timing and the date.
std::vector<std::string> Untimed(const std::string& out, bool keepProvenance = false) {
    // Per-pair rows are dropped. Each summary is parsed, its timing fields are zeroed, its
    // provenance is cleared unless kept (the "date" entry always goes), and it is written back
    // out, so two runs compare as text.
    std::vector<std::string> all;
    for (const std::string& line : Lines(out)) {
        if (IsLabPerPairJson(line)) continue;
        std::string why;
        auto s = ParseLabSummaryJson(line, &why);
        EXPECT_TRUE(s) << why << ": " << line.substr(0, 200);
        if (!s) continue;
        s->nsPerPair = s->nsLow = s->nsHigh = 0;
        s->timedPairs = 0;
        if (!keepProvenance) s->provenance.clear();
        std::erase_if(s->provenance, [](const auto& kv) { return kv.first == "date"; });
        all.push_back(LabSummaryJson(*s));
    }
    return all;
}

// Keeps only the per-pair rows, in output order.
std::vector<std::string> PerPairRows(const std::string& out) {
    std::vector<std::string> rows;
    for (const std::string& line : Lines(out))
        if (IsLabPerPairJson(line)) rows.push_back(line);
    return rows;
}

// A string field of a per-pair row (none of them holds a quote).
std::string Field(const std::string& row, const std::string& key) {
    // Looks for "key": " and takes the text up to the next quote. A missing key gives "(no key)",
    // so a comparison fails showing that value instead of reading out of range.
    const std::string open = "\"" + key + "\": \"";
    const std::size_t at = row.find(open);
    if (at == std::string::npos) return "(no " + key + ")";
    const std::size_t from = at + open.size();
    return row.substr(from, row.find('"', from) - from);
}

// ---------------------------------------------------------------- the settings

TEST(LabArgs, OptionsFillItsSettings) {
    // The same words must mean the same settings with or without "--lab" among them.
    for (const bool lab : {false, true}) {
        SCOPED_TRACE(lab ? "after --lab" : "boxbed-lab's own");
        // Options come both as a word and its value and as word=value.
        std::vector<std::string> words{"--family", "far", "--family=resting", "--count=250", "--seed",
                                       "18446744073709551615", "--shard", "2/5", "--threads", "3", "--json",
                                       "--per-pair", "--html", "r.html", "--repetitions", "3", "--referee=geos",
                                       "--contender", "chipmunk", "--contender=core"};
        // "--lab" means nothing more, so that the inspector's words read the same.
        if (lab) words.insert(words.begin() + 4, "--lab");
        const LabArgs a = ParseLabArgs(words);
        ASSERT_EQ(a.kind, LabArgs::Run) << a.message;
        // Families keep the order they were given in, not the order of kLabFamilies.
        EXPECT_EQ(a.settings.families, (std::vector<LabFamily>{LabFamily::Far, LabFamily::Resting}));  // as given
        EXPECT_EQ(a.settings.count, 250);
        // The largest 64-bit unsigned value is accepted as a seed, the top of the range the seed
        // refusal names.
        EXPECT_EQ(a.settings.seed, 18446744073709551615u);
        // "2/5" is shard index 2 of 5 slices, with the index counting from 0.
        EXPECT_EQ(a.settings.shard, 2);
        EXPECT_EQ(a.settings.shards, 5);
        EXPECT_EQ(a.settings.threads, 3);
        EXPECT_EQ(a.settings.repetitions, 3);
        // --referee=geos turns geos on; "boxes" leaves it off.
        EXPECT_TRUE(a.settings.geos);
        EXPECT_EQ(a.settings.contenders, (std::vector<std::string>{"chipmunk", "core"}));
        EXPECT_TRUE(a.json);
        EXPECT_TRUE(a.settings.perPair);
        EXPECT_EQ(a.html, "r.html");
        // Without --cases the path stays empty and the families are used.
        EXPECT_EQ(a.settings.casesPath, "");
    }

    // The defaults: every family, 100 000 pairs, the whole run, the
    // referee made for boxes, what runs without any contender named.
    for (const auto& words : {std::vector<std::string>{}, std::vector<std::string>{"--lab"}}) {
        // The defaults, with no words and with "--lab" alone.
        const LabArgs plain = ParseLabArgs(words);
        ASSERT_EQ(plain.kind, LabArgs::Run) << plain.message;
        EXPECT_TRUE(plain.settings.families.empty());
        EXPECT_EQ(plain.settings.count, 100000);
        EXPECT_EQ(plain.settings.seed, 1u);
        EXPECT_EQ(plain.settings.shard, 0);
        EXPECT_EQ(plain.settings.shards, 1);
        // 0 comes only as the default: --threads 0 given on the command line is refused (see
        // Refusals).
        EXPECT_EQ(plain.settings.threads, 0);
        EXPECT_EQ(plain.settings.repetitions, kLabDefaultRepetitions);
        EXPECT_FALSE(plain.settings.geos);
        EXPECT_TRUE(plain.settings.contenders.empty());
        EXPECT_FALSE(plain.json);
        EXPECT_FALSE(plain.settings.perPair);
        EXPECT_EQ(plain.html, "");
    }
    EXPECT_FALSE(ParseLabArgs({"--referee", "boxes"}).settings.geos);

    // --cases may stand before "--lab"; the order of the words does not matter.
    const LabArgs cases = ParseLabArgs({"--cases", "pairs.txt", "--lab"});
    ASSERT_EQ(cases.kind, LabArgs::Run) << cases.message;
    EXPECT_EQ(cases.settings.casesPath, "pairs.txt");
    // "-" is kept as the path itself, which the run reads as standard input.
    EXPECT_EQ(ParseLabArgs({"--cases=-"}).settings.casesPath, "-") << "standard input";

    // Help wins over the words before it, so "--count 5 --help" is a help request, not a run.
    for (const char* help : {"--help", "-h"}) EXPECT_EQ(ParseLabArgs({"--count", "5", help}).kind, LabArgs::Help);
    // The usage text names the program it is printed under.
    for (const std::string program : {"boxbed-lab", "boxbed-inspect"}) {
        const std::string usage = LabUsage(program);
        EXPECT_EQ(usage.rfind("Usage: " + program + " ", 0), 0u) << usage;
        // Each option, the shard rule and the exit statuses must be mentioned somewhere in the
        // text.
        for (const char* word : {"--family", "--count", "--seed", "--contender SPEC", "--rules", "--cases",
                                 "--shard K/N", "K from 0", "--threads", "--repetitions", "--referee", "boxes",
                                 "geos", "--json", "--per-pair", "--html", "--lab-merge", "Exit status"})
            EXPECT_NE(usage.find(word), std::string::npos) << word;
        std::istringstream lines(usage);
        // No usage line longer than 100 characters.
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
    }
}

// A merge collects its files from anywhere among its words: before and after options, after
// "--lab-merge=", and "-" for standard input.
TEST(LabArgs, AMergeTakesItsFilesBeforeAndAfterItsOptions) {
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> files;
        bool json;
        std::string html;
    } cases[] = {
        {{"--json", "--lab-merge", "s0.json", "-", "s2.json", "--html", "m.html"}, {"s0.json", "-", "s2.json"}, true, "m.html"},
        {{"--lab-merge", "s0.json", "--json", "s1.json", "--html=m.html", "s2.json"},
         {"s0.json", "s1.json", "s2.json"}, true, "m.html"},
        // --html's value is its own, not a file of the merge.
        {{"--lab-merge", "--html", "m.html", "s0.json"}, {"s0.json"}, false, "m.html"},
        {{"--lab-merge=s0.json", "s1.json"}, {"s0.json", "s1.json"}, false, ""},
    };
    // The trace shows the first two words so each case can be told apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        const LabArgs a = ParseLabArgs(c.words);
        ASSERT_EQ(a.kind, LabArgs::Merge) << a.message;
        EXPECT_EQ(a.mergeFiles, c.files);
        EXPECT_EQ(a.json, c.json);
        EXPECT_EQ(a.html, c.html);
    }
}

// chipmunk is in the defaults only where it is built in; with appends b to a copy of a.
TEST(LabArgs, RulesAloneStandBesideTheDefaultContendersAndContenderMeansOnlyThose) {
    const std::vector<std::string> peer =
        LabContenderBuiltIn("chipmunk") ? std::vector<std::string>{"chipmunk"} : std::vector<std::string>{};
    const auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        std::vector<std::string> words;
        std::vector<std::string> specs;
        std::vector<std::string> names;  // as the run makes them
    } cases[] = {
        {{}, {}, with({"core"}, peer)},
        // --rules R alone: core, rulesN, chipmunk, as the lab always ran them.
        {{"--rules", "1.0,0,none"}, with({"core", "rules:1.0,0,none"}, peer), with({"core", "rules1"}, peer)},
        {{"--rules", "1.0,0,none", "--rules=1.02,0.01,larger"},
         with({"core", "rules:1.0,0,none", "rules:1.02,0.01,larger"}, peer), with({"core", "rules1", "rules2"}, peer)},
        // --contender given: those alone, --rules among them where it stands.
        {{"--contender", "chipmunk"}, {"chipmunk"}, {"chipmunk"}},
        {{"--contender", "core", "--rules", "1.0,0,none"}, {"core", "rules:1.0,0,none"}, {"core", "rules1"}},
        {{"--rules", "1.0,0,none", "--contender", "core"}, {"rules:1.0,0,none", "core"}, {"rules1", "core"}},
        {{"--contender=rules:1.0,0,own", "--contender", "rules:2,0,none"},
         {"rules:1.0,0,own", "rules:2,0,none"},
         {"rules1", "rules2"}},
    };
    // Cases cover no words, --rules alone, and --contender given, which keeps exactly the named
    // ones in order.
    for (const auto& c : cases) {
        std::string trace;
        for (const std::string& w : c.words) trace += w + " ";
        SCOPED_TRACE(trace);
        // With --rules alone the specs come after core with "rules:" in front, and their names are
        // numbered rules1, rules2 in the order given.
        const LabArgs a = ParseLabArgs(c.words);
        ASSERT_EQ(a.kind, LabArgs::Run) << a.message;
        // With no words the settings list no contenders at all, so the specs the run derives are
        // checked instead.
        if (c.words.empty()) EXPECT_EQ(LabContenderSpecs(a.settings), with({"core"}, peer));
        else EXPECT_EQ(a.settings.contenders, c.specs);
        EXPECT_EQ(Contenders(c.words), c.names);
    }
    // The rules a name runs with are the rules given.
    std::string why;
    // core comes first, so entry 1 is rules1. Its options must be the given rules written out
    // again by FormatFaceChoiceRules.
    const auto made = MakeLabContenders(ParseLabArgs({"--rules", "1.02,0.01,larger"}).settings, &why);
    ASSERT_TRUE(made) << why;
    ASSERT_GE(made->size(), 2u);
    EXPECT_EQ((*made)[1].record.options, FormatFaceChoiceRules({1.02, 0.01, FaceScale::Larger}));
}

// What the lab refuses, with the message the words alone give (the
// programs add their name and a pointer to --help).
struct Refusal {
    // The name is the trace label; message is the exact text ParseLabArgs gives, without a program
    // name.
    const char* name;
    std::vector<std::string> words;
    std::string message;
};

// Shared by the in-process test and the one through the built programs, so both see the same
// refusals.
std::vector<Refusal> Refusals() {
    return {
        {"unknown option", {"--bogus"}, "unknown option \"--bogus\""},
        {"a word that is no option", {"pairs.txt"}, "unknown option \"pairs.txt\""},
        {"the inspector's option", {"--batch", "x"}, "unknown option \"--batch\""},
        {"unknown family", {"--family", "square"},
         "--family needs one of random, resting, stacked, near-parallel, corner, exact-angles, touching, "
         "small-large, far; not \"square\""},
        {"family without a name", {"--family"},
         "--family needs one of random, resting, stacked, near-parallel, corner, exact-angles, touching, "
         "small-large, far"},
        {"family twice", {"--family", "far", "--family", "far"}, "--family far is given twice"},
        {"count zero", {"--count", "0"}, "--count needs a whole number of pairs from 1 to 1000000000000"},
        {"count not a number", {"--count", "1e5"}, "--count needs a whole number of pairs from 1 to 1000000000000"},
        {"count past any run", {"--count", "9223372036854775807"},
         "--count needs a whole number of pairs from 1 to 1000000000000"},
        {"count twice", {"--count", "5", "--count", "6"}, "--count is given twice"},
        {"seed negative", {"--seed", "-1"}, "--seed needs a whole number from 0 to 18446744073709551615"},
        {"shard past the last", {"--shard", "3/3"}, "--shard 3/3: K counts from 0 to 2"},
        {"shard of none", {"--shard", "0/0"}, "--shard needs K/N: the K-th of N slices, K from 0 to N-1"},
        {"shard without slash", {"--shard", "1"}, "--shard needs K/N: the K-th of N slices, K from 0 to N-1"},
        {"threads zero", {"--threads", "0"}, "--threads needs a whole number from 1 to 1024"},
        {"repetitions zero", {"--repetitions", "0"}, "--repetitions needs a whole number from 1 to 1000"},
        {"repetitions past the most", {"--repetitions=1001"}, "--repetitions needs a whole number from 1 to 1000"},
        {"repetitions twice", {"--repetitions", "3", "--repetitions", "3"}, "--repetitions is given twice"},
        {"referee unknown", {"--referee", "exact"}, "--referee needs boxes or geos; not \"exact\""},
        {"referee without a value", {"--referee"}, "--referee needs boxes or geos"},
        {"referee twice", {"--referee", "geos", "--referee=boxes"}, "--referee is given twice"},
        {"contender without a specifier", {"--contender"},
         "--contender needs core, chipmunk, recorded, rules:REL,ABS,SCALE or a library's PATH[:OPTIONS]"},
        {"contender empty", {"--contender="},
         "--contender needs core, chipmunk, recorded, rules:REL,ABS,SCALE or a library's PATH[:OPTIONS]"},
        {"contender's rules that do not read", {"--contender", "rules:1.0,0"},
         "--contender \"rules:1.0,0\": rules must be REL,ABS,SCALE (for example 1.0,0,none) with SCALE own, "
         "larger, smaller or none, not \"1.0,0\""},
        {"rules that do not read", {"--rules", "1.0,0,sideways"},
         "--rules \"1.0,0,sideways\": bad scale \"sideways\": own, larger, smaller or none"},
        {"rules without a value", {"--rules"}, "--rules needs REL,ABS,SCALE (for example 1.0,0,none)"},
        {"per-pair without json", {"--per-pair"}, "--per-pair goes with --json"},
        {"json with a value", {"--json=yes"}, "--json takes no value"},
        {"help with a value", {"--help=x"}, "--help takes no value"},
        {"cases with family", {"--cases", "x", "--family", "far"},
         "--cases stands in for the families: no --family with it"},
        {"cases with count", {"--cases", "x", "--count", "5"}, "--cases stands in for the families: no --count with it"},
        {"cases without a path", {"--cases"}, "--cases needs a path"},
        {"cases twice", {"--cases", "x", "--cases", "y"}, "--cases is given twice"},
        {"html without a path", {"--html="}, "--html needs a path"},
        {"worst without a value", {"--worst"},
         "--worst needs CONTENDER:METRIC, METRIC one with worst pairs (missed, normal_error, ...)"},
        {"worst without a metric", {"--worst", "core"},
         "--worst needs CONTENDER:METRIC, METRIC one with worst pairs (missed, normal_error, ...); not \"core\""},
        {"worst of no metric", {"--worst=core:speed"},
         "--worst needs CONTENDER:METRIC, METRIC one with worst pairs (missed, normal_error, ...); not \"core:speed\""},
        {"worst twice", {"--worst", "core:missed", "--worst", "core:shift"}, "--worst is given twice"},
        {"worst with json", {"--worst", "core:missed", "--json"}, "--worst prints a case line: not with --json"},
        {"lab and merge", {"--lab", "--lab-merge", "s.json"}, "--lab and --lab-merge cannot go together"},
        {"merge of nothing", {"--lab-merge", "--json"}, "--lab-merge needs the files of the shards"},
        {"merge of nothing after =", {"--lab-merge="}, "--lab-merge needs the files of the shards"},
        {"merge twice", {"--lab-merge", "a.json", "--lab-merge", "b.json"}, "--lab-merge is given twice"},
        {"merge with a run's option", {"--lab-merge", "s.json", "--count", "5"}, "--lab-merge takes no --count"},
        {"merge with a contender", {"--contender", "core", "--lab-merge", "s.json"}, "--lab-merge takes no --contender"},
        {"merge with repetitions", {"--lab-merge", "s.json", "--repetitions", "2"}, "--lab-merge takes no --repetitions"},
        {"merge with a referee", {"--lab-merge", "s.json", "--referee", "geos"}, "--lab-merge takes no --referee"},
        {"merge with per-pair", {"--lab-merge", "s.json", "--json", "--per-pair"}, "--lab-merge takes no --per-pair"},
    };
}

// Each refusal must be an Error with exactly the listed message.
TEST(LabArgs, RefusesWhatItCannotUseWithAReason) {
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.name);
        const LabArgs a = ParseLabArgs(r.words);
        EXPECT_EQ(a.kind, LabArgs::Error);
        EXPECT_EQ(a.message, r.message);
    }
    // boxbed-lab's own words only: the inspector hands over on "--lab" alone.
    EXPECT_EQ(ParseLabArgs({"--lab=1"}).message, "--lab takes no value");
}

// ---------------------------------------------------------------- runs, in this process

TEST(LabCommand, TableHasARowPerFamilyAndContender) {
    // A table run of 40 pairs per family, with a rules contender.
    const std::vector<std::string> words{"--count", "40", "--rules", "1.0,0,none"};
    const Ended e = Command(words);
    ASSERT_EQ(e.status, kLabDone) << e.err;
    EXPECT_EQ(e.err, "");
    const std::vector<std::string> rows = Lines(e.out);
    const std::vector<std::string> names = Contenders(words);
    // One heading row plus one row per family and contender: with three contenders, 1 + 3 rows for
    // each family.
    ASSERT_EQ(rows.size(), 1 + kLabFamilies.size() * names.size()) << e.out;
    // The heading starts with "family" and has every metric's column title.
    EXPECT_EQ(rows[0].rfind("family", 0), 0u);
    // A column per metric of the one list, by its column title.
    for (const LabMetricInfo& m : kLabMetrics) EXPECT_NE(rows[0].find(m.column), std::string::npos) << m.column;
    // Rows go family by family, with each contender in turn inside a family. A row starts with its
    // family's name, holds the contender's name, and shows 40 between spaces.
    std::size_t r = 1;
    for (const LabFamily f : kLabFamilies)
        for (const std::string& name : names) {
            SCOPED_TRACE(rows[r]);
            EXPECT_EQ(rows[r].rfind(LabFamilyName(f) + std::string(" "), 0), 0u);
            EXPECT_NE(rows[r].find(" " + name + " "), std::string::npos);
            EXPECT_NE(rows[r].find(" 40 "), std::string::npos);
            ++r;
        }
}

// Every per-pair row comes first, and holds its pair's case line: the pair
// of its family and index, found again from the row alone.
TEST(LabCommand, JsonParsesOnEveryFamilyWithPerPairRowsFirstThatFindTheirPairAgain) {
    // Seed 3 and 25 pairs per family, with the per-pair rows turned on.
    const std::vector<std::string> words{"--count=25", "--seed", "3", "--rules", "1.0,0,none", "--json", "--per-pair"};
    const Ended e = Command(words);
    ASSERT_EQ(e.status, kLabDone) << e.err;
    const std::vector<std::string> lines = Lines(e.out);
    const std::vector<std::string> names = Contenders(words);
    // perPair rows come first, then one summary per family and contender.
    const std::size_t perPair = kLabFamilies.size() * 25 * names.size();
    ASSERT_EQ(lines.size(), perPair + kLabFamilies.size() * names.size());
    for (std::size_t i = 0; i < perPair; ++i) {
        const std::string& row = lines[i];
        ASSERT_EQ(row.rfind("{\"index\": ", 0), 0u) << row;
        ASSERT_TRUE(IsLabPerPairJson(row));
        for (const char* key : {"\"family\": ", "\"contender\": ", "\"case\": ", "\"count\": ", "\"invalid\": ",
                                "\"missed\": ", "\"phantom\": ", "\"normal_error\": ", "\"depth_error\": ",
                                "\"outside\": ", "\"swap_angle\": ", "\"swap_points\": ", "\"shift\": ",
                                "\"face_changed\": ", "\"features_changed\": ", "\"jump\": "})
            ASSERT_NE(row.find(key), std::string::npos) << key << " in " << row;
        // The rows of a family in the order of its pairs, each contender's in turn.
        const std::size_t family = i / (25 * names.size()), index = i % (25 * names.size()) / names.size();
        // From the row's position alone: with 3 contenders, i = 80 gives family 80 / 75 = 1, index
        // 80 % 75 / 3 = 1, and contender names[80 % 3], which is names[2].
        ASSERT_EQ(Field(row, "family"), LabFamilyName(kLabFamilies[family])) << row;
        ASSERT_EQ(row.rfind("{\"index\": " + std::to_string(index) + ",", 0), 0u) << row;
        ASSERT_EQ(Field(row, "contender"), names[i % names.size()]) << row;
        std::string why;
        // The case line in the row must read back as a pair.
        const auto c = ParseCaseLine(Field(row, "case"), &why);
        ASSERT_TRUE(c) << why << ": " << row;
        // LabFamilyPair regenerates the pair from the family, the seed and the index; the row's
        // case must hold exactly those floats.
        const std::array<Body, 2> pair = LabFamilyPair(kLabFamilies[family], 3, index);
        for (const auto& [got, want] : {std::pair{&c->a, &pair[0]}, std::pair{&c->b, &pair[1]}}) {
            ASSERT_EQ(got->position.x, want->position.x) << row;
            ASSERT_EQ(got->position.y, want->position.y) << row;
            ASSERT_EQ(got->rotation, want->rotation) << row;
            ASSERT_EQ(got->width.x, want->width.x) << row;
            ASSERT_EQ(got->width.y, want->width.y) << row;
        }
    }
    // After the rows come the summaries, in the same family and contender order, each over 25
    // pairs of seed 3.
    std::size_t at = perPair;
    for (const LabFamily f : kLabFamilies)
        for (const std::string& name : names) {
            std::string why;
            const auto s = ParseLabSummaryJson(lines[at++], &why);
            ASSERT_TRUE(s) << why;
            EXPECT_EQ(s->family, LabFamilyName(f));
            EXPECT_EQ(s->contender.name, name);
            EXPECT_EQ(s->pairs, 25);
            EXPECT_EQ(s->seed, 3u);
        }
}

// 301 pairs does not split evenly into three, so the shards are of unequal size; two families keep
// it quick.
TEST(LabCommand, ThreeShardsMergedEqualTheWholeRun) {
    const std::vector<std::string> common = {"--count", "301", "--family", "random", "--family", "touching",
                                             "--rules", "1.0,0,none", "--json", "--repetitions", "1"};
    const Ended whole = Command(common);
    ASSERT_EQ(whole.status, kLabDone) << whole.err;
    // merge[0] is "--lab-merge" and merge[1..3] the three shard files, with "--json" appended
    // after them.
    std::vector<std::string> merge = {"--lab-merge"};
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string> words = common;
        words.insert(words.end(), {"--shard", std::to_string(k) + "/3", "--per-pair"});
        const Ended part = Command(words);
        ASSERT_EQ(part.status, kLabDone) << part.err;
        // Each shard's output as it is, per-pair rows included.
        const std::string file = Scratch("shard" + std::to_string(k) + ".json");
        // Written as the shard printed it, so the merge must skip the per-pair rows itself.
        std::ofstream(file) << part.out;
        merge.push_back(file);
    }
    merge.push_back("--json");
    const Ended merged = Command(merge);
    ASSERT_EQ(merged.status, kLabDone) << merged.err;
    EXPECT_EQ(merged.err, "");
    // Once timing and date are left out, the merge matches the whole run.
    EXPECT_EQ(Untimed(merged.out), Untimed(whole.out));
    for (const std::string& line : Lines(merged.out)) {
        const auto s = ParseLabSummaryJson(line);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->shards, 1) << "the merge reads as the whole run's";
        EXPECT_GT(s->timedPairs, 0) << "the shards' timings are kept";
    }

    // The same merge as a table has the whole run's rows.
    merge.pop_back();
    // With "--json" popped, the same files give a table: a heading plus two families times the
    // contenders.
    const Ended table = Command(merge);
    ASSERT_EQ(table.status, kLabDone) << table.err;
    EXPECT_EQ(Lines(table.out).size(), 1 + 2 * Contenders(common).size());

    // Shards that are not the whole run make no whole.
    const Ended twice = Command({"--lab-merge", merge[1], merge[2], merge[2], merge[3]});
    // merge[2] (shard 1) is given twice. The refusal names the first family and contender, prints
    // nothing, and returns the bad-input status.
    EXPECT_EQ(twice.status, kLabBadInput);
    EXPECT_EQ(twice.out, "");
    EXPECT_EQ(twice.err.rfind("boxbed-lab: random, core: shard 1 of 3 is given twice\n", 0), 0u) << twice.err;
    // Shards 0 and 2 alone: shard 1 is reported missing.
    const Ended missing = Command({"--lab-merge", merge[1], merge[3]});
    EXPECT_EQ(missing.status, kLabBadInput);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.rfind("boxbed-lab: random, core: shard 1 of 3 is missing\n", 0), 0u) << missing.err;
    // Shards of other runs are not one run.
    std::vector<std::string> other = common;
    // other[1] is the value of --count; changing it from 301 to 300 makes a shard of a different
    // run.
    other[1] = "300";
    other.insert(other.end(), {"--shard", "1/3"});
    const Ended part = Command(other);
    ASSERT_EQ(part.status, kLabDone) << part.err;
    const std::string otherFile = Scratch("other-shard1.json");
    std::ofstream(otherFile) << part.out;
    // A shard of the 300-pair run between shards of the 301-pair run. The message text is not
    // fixed, only that there is one.
    const Ended mixed = Command({"--lab-merge", merge[1], otherFile, merge[3]});
    EXPECT_EQ(mixed.status, kLabBadInput);
    EXPECT_EQ(mixed.out, "");
    EXPECT_NE(mixed.err, "");
}

// File lines: 1 a comment, 2 a pair, 3 blank, 4 the bad line (it has "count" without the rest), 5
// a pair.
TEST(LabCommand, ACaseFileIsOnePopulationNamedAfterIt) {
    const std::string file = Scratch("pairs.txt");
    std::ofstream(file) << "# two pairs and a bad line\n"
                           "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\n"
                           "\n"
                           "boxbed-case A 0 0 0 1 1 B 0.5 0.5 0.7 1 1 count 2\n"
                           "boxbed-case A 0 0 0 2 2 B 5 5 0 1 1\n";
    // The two readable pairs are still judged, yet the status reports bad input.
    const Ended e = Command({"--cases", file, "--json", "--per-pair"});
    // The readable pairs are judged; the unreadable line is named, and the
    // status says the input was not all good.
    EXPECT_EQ(e.status, kLabBadInput);
    EXPECT_EQ(e.err.rfind("boxbed-lab: " + file + ":4: ", 0), 0u) << e.err;
    EXPECT_EQ(Lines(e.err).size(), 1u) << e.err;
    const std::vector<std::string> lines = Lines(e.out);
    // No words, so the default contenders.
    const std::size_t n = Contenders({}).size();
    // Two pairs times n contenders of rows, plus n summaries.
    ASSERT_EQ(lines.size(), 2 * n + n);
    // Rows from a case file carry their line number instead of an index, and the file's path as
    // their family.
    EXPECT_EQ(lines[0].rfind("{\"line\": 2, \"family\": \"" + file + "\"", 0), 0u) << lines[0];
    EXPECT_EQ(Field(lines[0], "case"), "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1");
    EXPECT_EQ(lines[n].rfind("{\"line\": 5,", 0), 0u) << lines[n];
    const auto s = ParseLabSummaryJson(lines.back());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->family, file);
    EXPECT_EQ(s->pairs, 2);

    // A file of good lines only ends with the done status and a plain table.
    const std::string good = Scratch("good.txt");
    std::ofstream(good) << "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\n";
    const Ended ok = Command({"--cases=" + good});
    EXPECT_EQ(ok.status, kLabDone) << ok.err;
    EXPECT_EQ(Lines(ok.out).size(), 1 + n);
}

// The core's missed pair as a user would bring it: in a case file.
TEST(LabCommand, CountsTheCoresMissedPairFromACaseFile) {
    // The one-line file holding the pair the core misses.
    const std::string file = Scratch("missed.txt");
    std::ofstream(file) << kMissedLine << "\n";
    const Ended e = Command({"--cases", file, "--rules", "1.0,0,none", "--json"});
    ASSERT_EQ(e.status, kLabDone) << e.err;
    std::map<std::string, LabSummary> by;
    for (const std::string& line : Lines(e.out)) {
        const auto s = ParseLabSummaryJson(line);
        ASSERT_TRUE(s) << line;
        by[s->contender.name] = *s;
    }
    // core counts it both as overlapping and as missed.
    ASSERT_TRUE(by.count("core") && by.count("rules1"));
    EXPECT_EQ(by["core"].overlapping, 1);
    EXPECT_EQ(by["core"].missed, 1);
    ASSERT_EQ(by["core"].worst["missed"].size(), 1u);
    EXPECT_EQ(by["core"].worst["missed"][0].line, 1);
    EXPECT_EQ(by["core"].worst["missed"][0].contacts.count, 0) << "what the core answered is kept with the pair";
    // The face of largest separation keeps its contacts.
    EXPECT_EQ(by["rules1"].missed, 0);

    // --worst: the worst pair's case line alone, the same pair to the bit.
    const Ended worst = Command({"--cases", file, "--rules", "1.0,0,none", "--worst", "core:missed"});
    // --worst prints only the worst pair's case line.
    ASSERT_EQ(worst.status, kLabDone) << worst.err;
    ASSERT_EQ(Lines(worst.out).size(), 1u) << worst.out;
    const auto line = ParseCaseLine(Lines(worst.out)[0]);
    // The file's text minus its trailing newline, read as a case.
    const auto given = ParseCaseLine(ReadFile(file).substr(0, ReadFile(file).size() - 1));
    ASSERT_TRUE(line && given) << worst.out;
    // Compared as formatted pairs, so the two must agree bit for bit.
    EXPECT_EQ(FormatCasePair(line->a, line->b), FormatCasePair(given->a, given->b));
    // A contender without such a pair, or no such contender: said, nothing printed.
    for (const std::string which : {"rules1:missed", "nobody:missed"}) {
        // rules1 has no missed pair, and "nobody" is no contender: both give the bad-input status,
        // this exact message and no output.
        const Ended none = Command({"--cases", file, "--rules", "1.0,0,none", "--worst", which});
        EXPECT_EQ(none.status, kLabBadInput);
        EXPECT_EQ(none.err, "boxbed-lab: no worst pair for \"" + which + "\"\n");
        EXPECT_EQ(none.out, "");
    }
    // From the shards' JSON, the same line.
    const std::string json = Scratch("missed.json");
    // The summaries alone, without per-pair rows, carry enough to print the worst pair from a
    // merge.
    std::ofstream(json) << e.out;
    const Ended merged = Command({"--lab-merge", json, "--worst", "core:missed"});
    ASSERT_EQ(merged.status, kLabDone) << merged.err;
    EXPECT_EQ(merged.out, worst.out);
}

TEST(LabCommand, WritesTheReportAndSaysWhenItCannot) {
    // Removed first, so the check reads a report this run wrote.
    const std::string page = Scratch("lab.html");
    std::filesystem::remove(page);
    const Ended e = Command({"--count", "10", "--family", "far", "--html", page, "--repetitions", "1"});
    ASSERT_EQ(e.status, kLabDone) << e.err;
    // The page starts as an HTML document, and the table is still printed.
    EXPECT_EQ(ReadFile(page).rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(Lines(e.out).size(), 1 + Contenders({}).size()) << "the table as well";

    // Scratch makes only its own folder, so this path's folders do not exist and the write fails.
    const std::string nowhere = Scratch("no/such/folder/lab.html");
    const Ended bad = Command({"--count", "10", "--family", "far", "--html", nowhere, "--repetitions", "1"});
    EXPECT_EQ(bad.status, kLabBadInput);
    EXPECT_EQ(bad.err.rfind("boxbed-lab: cannot write \"" + nowhere + "\": ", 0), 0u) << bad.err;

    // The report would replace the file the run reads: refused before anything is done.
    const std::string cases = Scratch("cases-and-report.txt");
    const std::string text = "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\n";
    std::ofstream(cases) << text;
    // The same path for --cases and --html: refused before the run, so nothing is printed and the
    // case file keeps its text.
    const Ended self = Command({"--cases", cases, "--html", cases});
    EXPECT_EQ(self.status, kLabBadInput);
    EXPECT_EQ(self.out, "");
    EXPECT_NE(self.err.find("one of the run's inputs"), std::string::npos) << self.err;
    EXPECT_EQ(ReadFile(cases), text);
}

TEST(LabCommand, InputItCannotTakeGivesStatus2WithAMessageAndNoOutput) {
    // A real summary file, used as good input to the merges below.
    const std::string summary = Scratch("one.json");
    {
        const Ended e = Command({"--count", "5", "--family", "random", "--json", "--repetitions", "1"});
        ASSERT_EQ(e.status, kLabDone) << e.err;
        std::ofstream(summary) << e.out;
    }
    const std::string notSummary = Scratch("not.json");
    // A JSON object that lacks what a lab summary needs.
    std::ofstream(notSummary) << "{\"family\": \"random\"}\n";
    const std::string empty = Scratch("empty.json");
    // A file holding one blank line: neither cases nor summaries.
    std::ofstream(empty) << "\n";
    const std::string pairs = Scratch("one-pair.txt");
    std::ofstream(pairs) << "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\n";
    const struct {
        const char* name;
        std::vector<std::string> words;
        std::string err;  // standard error: whole, or (ending in "...") its start
    } table[] = {
        {"missing case file", {"--cases", "/nonexistent/pairs.txt"},
         "boxbed-lab: /nonexistent/pairs.txt: no such file or directory\n"},
        {"case file without cases", {"--cases", empty}, "boxbed-lab: " + empty + ": no case lines\n"},
        {"merge of a missing file", {"--lab-merge", summary, "/nonexistent/shard.json"},
         "boxbed-lab: /nonexistent/shard.json: no such file or directory\n"},
        {"merge of a file with no summaries", {"--lab-merge", empty}, "boxbed-lab: " + empty + ": no lab summaries\n"},
        {"merge of what is no summary", {"--lab-merge", summary, notSummary},
         "boxbed-lab: " + notSummary + ":1: not a lab summary: ..."},
        {"a contender that names none", {"--count", "5", "--contender", "nothing"}, "boxbed-lab: no contender \"nothing\"..."},
        {"a library that is not there", {"--count", "5", "--contender", "/nonexistent/libmine.so"},
         "boxbed-lab: ..."},
        {"two contenders of one name", {"--count", "5", "--contender", "core", "--contender", "core"},
         "boxbed-lab: two contenders are named \"core\"..."},
        {"recorded without a case file", {"--count", "5", "--contender", "recorded"},
         "boxbed-lab: recorded judges what a case file records: it needs --cases\n"},
        {"a merge whose report is its input", {"--lab-merge", summary, "--html", summary},
         "boxbed-lab: --html \"" + summary + "\" is one of the run's inputs: it would be replaced\n"},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        const Ended e = Command(c.words);
        EXPECT_EQ(e.status, kLabBadInput);
        // An expected text ending in "..." is checked only as a start, plus one line; "boxbed-lab:
        // ..." therefore checks just the prefix.
        if (c.err.size() > 3 && c.err.substr(c.err.size() - 3) == "...") {
            const std::string start = c.err.substr(0, c.err.size() - 3);
            EXPECT_EQ(e.err.rfind(start, 0), 0u) << e.err;
            EXPECT_EQ(Lines(e.err).size(), 1u) << "one line: " << e.err;
        } else {
            EXPECT_EQ(e.err, c.err);
        }
        // A merge with a bad part prints no whole; a run that cannot start prints nothing.
        EXPECT_EQ(e.out, "");
    }
    // The merge refused to write its report over its input, so the summary is still there.
    EXPECT_NE(ReadFile(summary), "") << "the merge's input is left as it was";
}

// ---------------------------------------------------------------- the programs

// Runs `program` on `args`. `output`: where standard output goes (empty: a
// file of the test's); `input`: a file for standard input (empty: none).
Ended RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& name = "run",
                 const std::string& output = "", const std::string& input = "") {
    // With an input file the program runs under sh. The script takes $1 as the file, shifts it off
    // and execs the rest with standard input from it: "sh" fills $0, so the result is exec program
    // args < input.
    std::vector<std::string> argv{program};
    if (!input.empty()) argv = {"/bin/sh", "-c", "f=$1; shift; exec \"$@\" < \"$f\"", "sh", input, program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Standard output goes to the given path (e.g. /dev/full) or to a scratch file named after the
    // run; only a scratch file is read back.
    const std::string out = output.empty() ? Scratch(name + ".out") : output, err = Scratch(name + ".err");
    Child child(Launch{.argv = argv, .env = ChildEnvironment({}, {}), .out = out, .err = err});
    // An empty result means the child had not ended within kGiveUp.
    const auto status = child.Wait(kGiveUp);
    Ended e;
    e.out = output.empty() ? ReadFile(out) : "";
    e.err = ReadFile(err);
    EXPECT_TRUE(status) << "did not end";
    if (status) {
        // Checked with the harness's NoSanitizerReport on the status and standard error.
        EXPECT_TRUE(NoSanitizerReport(*status, e.err));
        // The status is kept only on a normal exit; after a signal it stays -1.
        if (WIFEXITED(*status)) e.status = WEXITSTATUS(*status);
    }
    return e;
}

// The same words through boxbed-lab, and through boxbed-inspect after `lead`
// ("--lab" for a run; nothing for a merge, whose own word hands over).
struct Both {
    Ended lab, inspect;
};
// The run names get "-lab" and "-inspect" so the two programs' files stay apart. lead defaults to
// "--lab" for runs; merges pass none.
Both RunBoth(const std::vector<std::string>& args, const std::string& name, std::vector<std::string> lead = {"--lab"},
             const std::string& output = "", const std::string& input = "") {
    Both b;
    b.lab = RunProgram(kLabProgram, args, name + "-lab", output, input);
    lead.insert(lead.end(), args.begin(), args.end());
    b.inspect = RunProgram(kInspectProgram, lead, name + "-inspect", output, input);
    return b;
}

TEST(LabPrograms, InspectLabGivesWhatBoxbedLabGives) {
    // JSON with per-pair rows: the rows alike to the byte, the summaries but
    // for their timing and date.
    {
        // Two families with per-pair rows, through both programs.
        const Both b = RunBoth({"--count", "30", "--family", "random", "--family", "corner", "--rules", "1.0,0,none",
                                "--json", "--per-pair", "--repetitions", "1"},
                               "json");
        ASSERT_EQ(b.lab.status, 0) << b.lab.err;
        ASSERT_EQ(b.inspect.status, 0) << b.inspect.err;
        EXPECT_EQ(b.lab.err, "");
        EXPECT_EQ(b.inspect.err, "");
        EXPECT_FALSE(PerPairRows(b.lab.out).empty());
        // The per-pair rows match to the byte.
        EXPECT_EQ(PerPairRows(b.inspect.out), PerPairRows(b.lab.out));
        // The summaries match with provenance kept, apart from timing and date.
        EXPECT_EQ(Untimed(b.inspect.out, true), Untimed(b.lab.out, true));
        EXPECT_EQ(Untimed(b.lab.out).size(), 2 * Contenders({"--rules", "1.0,0,none"}).size());

        // The merge of that output, either way.
        const std::string file = Scratch("both.json");
        std::ofstream(file) << b.lab.out;
        // No lead: "--lab-merge" itself hands the words over to the lab code.
        const Both m = RunBoth({"--lab-merge", file, "--json"}, "merge", {});
        ASSERT_EQ(m.lab.status, 0) << m.lab.err;
        ASSERT_EQ(m.inspect.status, 0) << m.inspect.err;
        // The whole output matches, timing included, since a merge carries over the shards'
        // numbers.
        EXPECT_EQ(m.inspect.out, m.lab.out) << "a merge computes nothing that varies";
        EXPECT_EQ(Untimed(m.lab.out), Untimed(b.lab.out));
        // A file of summaries on standard input.
        const Both piped = RunBoth({"--lab-merge", "-"}, "merge-piped", {}, "", file);
        ASSERT_EQ(piped.lab.status, 0) << piped.lab.err;
        EXPECT_EQ(piped.inspect.out, piped.lab.out);
        // As a table: a heading plus one row per summary.
        EXPECT_EQ(Lines(piped.lab.out).size(), 1 + Untimed(b.lab.out).size());
    }
    // The table: the same rows and columns, but for the times.
    {
        // A table run through both programs.
        const Both b = RunBoth({"--count", "20", "--family", "far", "--repetitions", "1"}, "table");
        ASSERT_EQ(b.lab.status, 0) << b.lab.err;
        ASSERT_EQ(b.inspect.status, 0) << b.inspect.err;
        const std::vector<std::string> lab = Lines(b.lab.out), inspect = Lines(b.inspect.out);
        ASSERT_EQ(inspect.size(), lab.size());
        ASSERT_EQ(lab.size(), 1 + Contenders({}).size());
        // The words of each row but its last, ns/pair (whose width may move the heading's).
        const auto untimed = [](const std::string& row) {
            std::istringstream in(row);
            std::vector<std::string> words;
            for (std::string w; in >> w;) words.push_back(w);
            if (!words.empty()) words.pop_back();
            return words;
        };
        for (std::size_t i = 0; i < lab.size(); ++i) EXPECT_EQ(untimed(inspect[i]), untimed(lab[i])) << lab[i];
    }
    // A case file on standard input, named so.
    {
        // A one-pair case file given as "-" on standard input.
        const std::string good = Scratch("piped.txt");
        std::ofstream(good) << "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\n";
        const Both b = RunBoth({"--cases", "-", "--json", "--per-pair"}, "piped", {"--lab"}, "", good);
        ASSERT_EQ(b.lab.status, 0) << b.lab.err;
        ASSERT_EQ(b.inspect.status, 0) << b.inspect.err;
        EXPECT_EQ(PerPairRows(b.inspect.out), PerPairRows(b.lab.out));
        const std::vector<std::string> summaries = Untimed(b.lab.out);
        ASSERT_FALSE(summaries.empty()) << b.lab.out;
        const auto first = ParseLabSummaryJson(summaries[0]);
        ASSERT_TRUE(first);
        // A case file read from standard input is named "standard input" in place of a path.
        EXPECT_EQ(first->family, "standard input");
        EXPECT_EQ(first->pairs, 1);
    }
    // The worst pair's line, to open in the inspector.
    {
        // A good pair and the missed pair, so --worst has a pair to choose.
        const std::string file = Scratch("worst-pairs.txt");
        std::ofstream(file) << "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\n" << kMissedLine << "\n";
        const Both b = RunBoth({"--cases", file, "--worst", "core:missed"}, "worst");
        ASSERT_EQ(b.lab.status, 0) << b.lab.err;
        EXPECT_EQ(b.inspect.out, b.lab.out);
        EXPECT_EQ(b.inspect.err, "");
        // Guarded so an empty output fails the parse instead of indexing out of range.
        EXPECT_TRUE(ParseCaseLine(Lines(b.lab.out).empty() ? "" : Lines(b.lab.out)[0])) << b.lab.out;
    }
    // The help, each under its own name.
    {
        // Help ends with status 0 and prints the usage under each program's own name.
        const Both b = RunBoth({"--help"}, "help");
        EXPECT_EQ(b.lab.status, 0);
        EXPECT_EQ(b.inspect.status, 0);
        EXPECT_EQ(b.lab.out, LabUsage("boxbed-lab"));
        EXPECT_EQ(b.inspect.out, LabUsage("boxbed-inspect"));
    }
}

TEST(LabPrograms, BadArgumentsGiveStatus2AndOneMessageUnderTheProgramsName) {
    for (const Refusal& r : Refusals()) {
        SCOPED_TRACE(r.name);
        // A merge's own word hands the words over; a run's needs --lab.
        const bool merge = std::find_if(r.words.begin(), r.words.end(), [](const std::string& w) {
                               return w.rfind("--lab-merge", 0) == 0;
                           }) != r.words.end();
        const bool lab = std::find(r.words.begin(), r.words.end(), "--lab") != r.words.end();
        // No "--lab" is added where the words already have "--lab" or "--lab-merge"; otherwise the
        // lab would see "--lab" twice or a run word with a merge.
        const Both b = RunBoth(r.words, "bad", merge || lab ? std::vector<std::string>{} : std::vector<std::string>{"--lab"});
        for (const auto& [program, e] : {std::pair{"boxbed-lab", &b.lab}, std::pair{"boxbed-inspect", &b.inspect}}) {
            EXPECT_EQ(e->status, 2) << program;
            // The program prints its name, the parser's message and a line pointing to --help.
            EXPECT_EQ(e->err, std::string(program) + ": " + r.message + "\nTry \"" + program + " --help\".\n");
            EXPECT_EQ(e->out, "") << program;
        }
    }
    // Input the run cannot read: the same message under each name.
    const Both missing = RunBoth({"--cases", "/nonexistent/pairs.txt"}, "missing");
    // Input that cannot be read gives the message alone, with no --help line.
    EXPECT_EQ(missing.lab.status, 2);
    EXPECT_EQ(missing.lab.err, "boxbed-lab: /nonexistent/pairs.txt: no such file or directory\n");
    EXPECT_EQ(missing.inspect.status, 2);
    EXPECT_EQ(missing.inspect.err, "boxbed-inspect: /nonexistent/pairs.txt: no such file or directory\n");
}

// Standard error on a terminal: the progress line, drawn in place and wiped
// at the end, while standard output (a file) holds the table alone.
TEST(LabPrograms, ShowProgressOnATerminal) {
    for (const bool inspect : {false, true}) {
        const std::string program = inspect ? "boxbed-inspect" : "boxbed-lab";
        SCOPED_TRACE(program);
        const std::string out = Scratch(program + "-pty.out");
        int master = -1;
        // forkpty runs the child on a new terminal; master is the test's end of it.
        const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Standard output goes to a file, so only standard error reaches the terminal. The
            // exit codes 125 and 127 mark a failed redirect and a failed exec.
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(125);
            if (inspect)
                execl(kInspectProgram.c_str(), kInspectProgram.c_str(), "--lab", "--count", "50", "--family", "far",
                      static_cast<char*>(nullptr));
            else
                execl(kLabProgram.c_str(), kLabProgram.c_str(), "--count", "50", "--family", "far",
                      static_cast<char*>(nullptr));
            _exit(127);
        }
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
        // Reads in 100 ms polls until the deadline or until read returns 0 or less.
        for (char buf[4096];;) {
            pollfd p{master, POLLIN, 0};
            if (std::chrono::steady_clock::now() > deadline) break;
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;  // EIO: the terminal's other end is closed
            seen.append(buf, std::size_t(n));
        }
        int status = 0;
        // A child still running at the deadline is killed, then reaped either way.
        if (waitpid(pid, &status, WNOHANG) == 0) kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        close(master);
        EXPECT_TRUE(NoSanitizerReport(status, seen));
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status) << seen;
        // Progress starts with a carriage return and the program's name.
        EXPECT_EQ(seen.rfind("\r" + program + ": lab: ", 0), 0u) << seen;
        // The final 100% line, then ESC[K clearing the rest of the line, then a carriage return
        // and another ESC[K wiping it.
        EXPECT_NE(seen.find("\r" + program + ": lab: 50 of 50 pairs (100%)\033[K\r\033[K"), std::string::npos) << seen;
        // The output ends with that wipe, so nothing is left on the terminal line.
        EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;
        // The redirected standard output holds only the table: a heading plus one row per default
        // contender.
        EXPECT_EQ(Lines(ReadFile(out)).size(), 1 + Contenders({}).size());  // the table alone
    }
}

TEST(LabPrograms, SayWhenStandardOutputCannotTakeTheData) {
    // A small table and a large per-pair JSON output, both written to /dev/full.
    for (const auto& args : {std::vector<std::string>{"--count", "5", "--family", "far", "--repetitions", "1"},
                             std::vector<std::string>{"--count", "3000", "--family", "far", "--json", "--per-pair",
                                                      "--repetitions", "1"}}) {
        SCOPED_TRACE(args.size());
        // Every write to /dev/full fails with "no space left on device".
        const Both b = RunBoth(args, "full", {"--lab"}, "/dev/full");
        EXPECT_EQ(b.lab.status, 2);
        EXPECT_EQ(b.lab.err, "boxbed-lab: standard output: no space left on device\n");
        EXPECT_EQ(b.inspect.status, 2);
        EXPECT_EQ(b.inspect.err, "boxbed-inspect: standard output: no space left on device\n");
    }
}

// What a program needs of a display library: the libraries the loader would
// load for it (ldd: its own and theirs), and SDL's or Dear ImGui's code
// linked into it, by their symbols' names.
std::vector<std::string> DisplayLibraries(const std::string& program) {
    // Collects lines of ldd's list that name an SDL library or imgui in any letter case, and
    // symbol names found in the program file.
    std::vector<std::string> found;
    const std::string listed = Scratch("ldd.out");
    Child ldd(Launch{.argv = {"ldd", program}, .env = ChildEnvironment({}, {}), .out = listed});
    const auto status = ldd.Wait(kGiveUp);
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ReadFile(listed);
    const std::string libraries = ReadFile(listed);
    // libc must appear, so an empty or failed ldd listing cannot pass as "no display library".
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << "ldd listed nothing: " << libraries;
    for (const std::string& line : Lines(libraries)) {
        std::string lower = line;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (lower.find("libsdl") != std::string::npos || lower.find("imgui") != std::string::npos)
            found.push_back(line);
    }
    const std::string bytes = ReadFile(program);
    EXPECT_GT(bytes.size(), 1000u);
    // "_ZN5ImGui" is how names inside the ImGui namespace begin in mangled form.
    for (const char* symbol : {"_ZN5ImGui", "SDL_CreateWindow", "SDL_Init"})
        if (bytes.find(symbol) != std::string::npos) found.push_back(symbol);
    return found;
}

TEST(LabPrograms, BoxbedLabNeedsNoDisplayLibrary) {
    // The inspector with a window must show some, which proves the search can find a display
    // library where there is one.
    EXPECT_EQ(DisplayLibraries(kLabProgram), std::vector<std::string>{});
#if BOXBED_INSPECT_HAS_WINDOW
    // The check sees one where there is one: the inspector's window.
    EXPECT_NE(DisplayLibraries(kInspectProgram), std::vector<std::string>{});
#endif
}

}  // namespace
}  // namespace boxbed
