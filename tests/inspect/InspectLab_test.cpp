// The built boxbed-inspect's lab from a shell: its table and JSON on every
// family, per-pair lines, shards run as separate processes and merged back
// into the whole, case files, the report's file, and the status and message
// for arguments and input it cannot take.
// Before the harness: Xlib's macros (None) would break the lab's names.
#include <boxbed/lab/LabRun.hpp>

#include "X11Harness.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace boxbed {
namespace {

using namespace std::chrono_literals;

constexpr auto kGiveUp = 100s;  // a guard against a program that never ends, not a measure

std::string Scratch(const std::string& name) {
    const auto dir = std::filesystem::path(BOXBED_INSPECT_LAB_OUT_DIR) / ("lab-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

struct Ended {
    int status = -1;  // the exit status; -1 when it did not end normally
    std::string out, err;
};

// `output`: where standard output goes; empty: a file of the test's.
// `input`: a file for standard input (through the shell); empty: nothing.
Ended RunInspect(const std::vector<std::string>& args, const std::string& name = "run", std::string output = "",
                 const std::string& input = "") {
    std::vector<std::string> argv{BOXBED_INSPECT_PROGRAM};
    if (!input.empty()) argv = {"/bin/sh", "-c", "f=$1; shift; exec \"$@\" < \"$f\"", "sh", input, BOXBED_INSPECT_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = output.empty() ? Scratch(name + ".out") : output, err = Scratch(name + ".err");
    Child child(Launch{.argv = argv, .env = ChildEnvironment({}, {}), .out = out, .err = err});
    const auto status = child.Wait(kGiveUp);
    Ended e;
    e.out = output.empty() ? ReadFile(out) : "";
    e.err = ReadFile(err);
    EXPECT_TRUE(status) << "did not end";
    if (status) {
        EXPECT_TRUE(NoSanitizerReport(*status, e.err));
        if (WIFEXITED(*status)) e.status = WEXITSTATUS(*status);
    }
    return e;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(text.substr(at, end - at));
    return out;
}

std::vector<std::string> Generators() {
    std::vector<std::string> names;
    LabSettings s;
    s.rules = {FaceChoiceRules{}};  // one rules generator, as --rules gives
    for (const LabGenerator& g : LabGenerators(s)) names.push_back(g.name);
    return names;
}

// The summaries with the timing left out, which differs from run to run.
std::vector<std::string> Untimed(const std::string& out) {
    std::vector<std::string> all;
    for (const std::string& line : Lines(out)) {
        std::string why;
        auto s = ParseLabSummaryJson(line, &why);
        EXPECT_TRUE(s) << why << ": " << line.substr(0, 200);
        if (!s) continue;
        s->nsPerPair = 0;
        s->timedPairs = 0;
        all.push_back(LabSummaryJson(*s));
    }
    return all;
}

TEST(InspectLabProgram, TableHasARowPerFamilyAndGenerator) {
    const Ended e = RunInspect({"--lab", "--count", "40", "--rules", "1.0,0,none"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(e.err, "");  // no progress where standard error is no terminal
    const std::vector<std::string> rows = Lines(e.out);
    const std::vector<std::string> gens = Generators();
    ASSERT_EQ(rows.size(), 1 + kLabFamilies.size() * gens.size()) << e.out;
    EXPECT_EQ(rows[0].rfind("family", 0), 0u);
    std::size_t r = 1;
    for (const LabFamily f : kLabFamilies)
        for (const std::string& g : gens) {
            SCOPED_TRACE(rows[r]);
            EXPECT_EQ(rows[r].rfind(LabFamilyName(f) + std::string(" "), 0), 0u);
            EXPECT_NE(rows[r].find(" " + g + " "), std::string::npos);
            EXPECT_NE(rows[r].find(" 40 "), std::string::npos);
            ++r;
        }
}

TEST(InspectLabProgram, JsonParsesOnEveryFamilyWithPerPairLinesFirst) {
    const Ended e = RunInspect({"--lab", "--count=25", "--seed", "3", "--rules", "1.0,0,none", "--json", "--per-pair"});
    ASSERT_EQ(e.status, 0) << e.err;
    const std::vector<std::string> lines = Lines(e.out);
    const std::vector<std::string> gens = Generators();
    const std::size_t perPair = kLabFamilies.size() * 25 * gens.size();
    ASSERT_EQ(lines.size(), perPair + kLabFamilies.size() * gens.size());
    for (std::size_t i = 0; i < perPair; ++i) {
        ASSERT_EQ(lines[i].rfind("{\"index\": ", 0), 0u) << lines[i];
        for (const char* key : {"\"family\": ", "\"generator\": ", "\"count\": ", "\"missed\": ", "\"phantom\": ",
                                "\"normal_error\": ", "\"depth_error\": ", "\"outside\": "})
            ASSERT_NE(lines[i].find(key), std::string::npos) << key << " in " << lines[i];
    }
    std::size_t at = perPair;
    for (const LabFamily f : kLabFamilies)
        for (const std::string& g : gens) {
            std::string why;
            const auto s = ParseLabSummaryJson(lines[at++], &why);
            ASSERT_TRUE(s) << why;
            EXPECT_EQ(s->family, LabFamilyName(f));
            EXPECT_EQ(s->generator, g);
            EXPECT_EQ(s->pairs, 25);
        }
}

TEST(InspectLabProgram, ThreeShardsMergedEqualTheWholeRun) {
    const std::vector<std::string> common = {"--lab", "--count", "301", "--family", "random", "--family",
                                             "touching", "--rules", "1.0,0,none", "--json"};
    const Ended whole = RunInspect(common, "whole");
    ASSERT_EQ(whole.status, 0) << whole.err;
    std::vector<std::string> merge = {"--lab-merge"};
    for (int k = 0; k < 3; ++k) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--shard", std::to_string(k) + "/3", "--per-pair"});
        const Ended part = RunInspect(args, "shard" + std::to_string(k));
        ASSERT_EQ(part.status, 0) << part.err;
        // Each shard's output as it is, per-pair lines included.
        const std::string file = Scratch("shard" + std::to_string(k) + ".json");
        std::ofstream(file) << part.out;
        merge.push_back(file);
    }
    merge.push_back("--json");
    const Ended merged = RunInspect(merge, "merged");
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(Untimed(merged.out), Untimed(whole.out));

    // The same merge as a table has the whole run's rows.
    merge.pop_back();
    const Ended table = RunInspect(merge, "merged-table");
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(Lines(table.out).size(), 1 + 2 * Generators().size());

    // Shards that are not the whole run make no whole.
    const Ended twice = RunInspect({"--lab-merge", merge[1], merge[2], merge[2], merge[3]}, "twice");
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.out, "");
    EXPECT_EQ(twice.err.rfind("boxbed-inspect: random, core: shard 1 of 3 is given twice\n", 0), 0u) << twice.err;
    const Ended missing = RunInspect({"--lab-merge", merge[1], merge[3]}, "missing");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.rfind("boxbed-inspect: random, core: shard 1 of 3 is missing\n", 0), 0u) << missing.err;
}

TEST(InspectLabProgram, ACaseFileIsOnePopulationNamedAfterIt) {
    const std::string file = Scratch("pairs.txt");
    std::ofstream(file) << "# two pairs and a bad line\n"
                           "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\n"
                           "\n"
                           "boxbed-case A 0 0 0 1 1 B 0.5 0.5 0.7 1 1 count 2\n"
                           "boxbed-case A 0 0 0 2 2 B 5 5 0 1 1\n";
    const Ended e = RunInspect({"--lab", "--cases", file, "--json", "--per-pair"});
    // The readable pairs are judged; the unreadable line is named, and the
    // status says the input was not all good.
    EXPECT_EQ(e.status, 2);
    EXPECT_NE(e.err.find("boxbed-inspect: " + file + ":4: "), std::string::npos) << e.err;
    const std::vector<std::string> lines = Lines(e.out);
    const std::size_t gens = Generators().size() - 1;  // no --rules here
    ASSERT_EQ(lines.size(), 2 * gens + gens);
    EXPECT_EQ(lines[0].rfind("{\"line\": 2, \"family\": \"" + file + "\"", 0), 0u) << lines[0];
    EXPECT_EQ(lines[gens].rfind("{\"line\": 5,", 0), 0u) << lines[gens];
    const auto s = ParseLabSummaryJson(lines.back());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->family, file);
    EXPECT_EQ(s->pairs, 2);

    const std::string good = Scratch("good.txt");
    std::ofstream(good) << "boxbed-case A 0 0 0 1 1 B 0.9 0.1 0 1 1\n";
    const Ended ok = RunInspect({"--lab", "--cases=" + good});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(Lines(ok.out).size(), 1 + gens);
    // "-" is standard input, and named so.
    const Ended piped = RunInspect({"--lab", "--cases", "-", "--json"}, "piped", "", good);
    EXPECT_EQ(piped.status, 0) << piped.err;
    const auto first = ParseLabSummaryJson(Lines(piped.out).empty() ? "" : Lines(piped.out)[0]);
    ASSERT_TRUE(first) << piped.out;
    EXPECT_EQ(first->family, "standard input");
    EXPECT_EQ(first->pairs, 1);
}

// The pair the core's face bias leaves without contacts, though the boxes
// overlap by 5.9% of the small one, as a user would bring it: in a case file.
TEST(InspectLabProgram, CountsTheCoresMissedPairFromACaseFile) {
    const std::string file = Scratch("missed.txt");
    std::ofstream(file) << "boxbed-case A -0x1.f9990cp+2 -0x1.456fb2p+2 0x1.45304ep+1 0x1.199cp-2 0x1.99999ap-4 "
                           "B -0x1.59c1ep+2 -0x1.3080e4p+2 0x1.a11cb8p+0 0x1.ed7a4p-2 0x1.30818cp+2\n";
    const Ended e = RunInspect({"--lab", "--cases", file, "--rules", "1.0,0,none", "--json"});
    ASSERT_EQ(e.status, 0) << e.err;
    std::map<std::string, LabSummary> by;
    for (const std::string& line : Lines(e.out)) {
        const auto s = ParseLabSummaryJson(line);
        ASSERT_TRUE(s) << line;
        by[s->generator] = *s;
    }
    ASSERT_TRUE(by.count("core") && by.count("rules1"));
    EXPECT_EQ(by["core"].overlapping, 1);
    EXPECT_EQ(by["core"].missed, 1);
    ASSERT_EQ(by["core"].worst["missed"].size(), 1u);
    EXPECT_EQ(by["core"].worst["missed"][0].line, 1);
    // The face of largest separation keeps its contacts.
    EXPECT_EQ(by["rules1"].missed, 0);
}

// Standard error on a terminal: the progress line, drawn in place and wiped
// at the end, while standard output (a file) holds the table alone.
TEST(InspectLabProgram, ShowsProgressOnATerminal) {
    const std::string out = Scratch("pty.out");
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(125);
        execl(BOXBED_INSPECT_PROGRAM, BOXBED_INSPECT_PROGRAM, "--lab", "--count", "50", "--family", "far",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    for (char buf[4096];;) {
        pollfd p{master, POLLIN, 0};
        if (std::chrono::steady_clock::now() > deadline) break;
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO: the terminal's other end is closed
        seen.append(buf, std::size_t(n));
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(NoSanitizerReport(status, seen));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << DescribeStatus(status) << seen;
    EXPECT_EQ(seen.rfind("\rboxbed-inspect: lab: ", 0), 0u) << seen;
    EXPECT_NE(seen.find("\rboxbed-inspect: lab: 50 of 50 pairs (100%)\033[K\r\033[K"), std::string::npos) << seen;
    EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << seen;
    EXPECT_EQ(Lines(ReadFile(out)).size(), 1 + Generators().size() - 1);  // the table alone, no --rules
}

TEST(InspectLabProgram, WritesTheReportAndSaysWhenItCannot) {
    const std::string page = Scratch("lab.html");
    std::filesystem::remove(page);
    const Ended e = RunInspect({"--lab", "--count", "10", "--family", "far", "--html", page});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(ReadFile(page).rfind("<!DOCTYPE html>", 0), 0u);

    const Ended bad = RunInspect({"--lab", "--count", "10", "--family", "far", "--html", Scratch("no/such/folder/lab.html")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err.rfind("boxbed-inspect: ", 0), 0u) << bad.err;
    EXPECT_NE(bad.err.find("no/such/folder/lab.html"), std::string::npos) << bad.err;
}

TEST(InspectLabProgram, BadArgumentsAndInputGiveStatus2WithAMessage) {
    const std::string summary = Scratch("one.json");
    {
        const Ended e = RunInspect({"--lab", "--count", "5", "--family", "random", "--json"}, "one");
        ASSERT_EQ(e.status, 0) << e.err;
        std::ofstream(summary) << e.out;
    }
    const std::string notSummary = Scratch("not.json");
    std::ofstream(notSummary) << "{\"family\": \"random\"}\n";
    const std::string empty = Scratch("empty.json");
    std::ofstream(empty) << "\n";
    const std::string help = "\nTry \"boxbed-inspect --help\".\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;  // standard error, whole
    };
    const Case table[] = {
        {"unknown family", {"--lab", "--family", "square"},
         "boxbed-inspect: --family needs one of random, resting, stacked, near-parallel, corner, exact-angles, "
         "touching, small-large, far; not \"square\"" + help},
        {"family twice", {"--lab", "--family", "far", "--family", "far"}, "boxbed-inspect: --family far is given twice" + help},
        {"count zero", {"--lab", "--count", "0"},
         "boxbed-inspect: --count needs a whole number of pairs from 1 to 1000000000000" + help},
        {"count not a number", {"--lab", "--count", "1e5"},
         "boxbed-inspect: --count needs a whole number of pairs from 1 to 1000000000000" + help},
        {"count past any run", {"--lab", "--count", "9223372036854775807"},
         "boxbed-inspect: --count needs a whole number of pairs from 1 to 1000000000000" + help},
        {"count twice", {"--lab", "--count", "5", "--count", "6"}, "boxbed-inspect: --count is given twice" + help},
        {"seed negative", {"--lab", "--seed", "-1"},
         "boxbed-inspect: --seed needs a whole number from 0 to 18446744073709551615" + help},
        {"shard past the last", {"--lab", "--shard", "3/3"}, "boxbed-inspect: --shard 3/3: K counts from 0 to 2" + help},
        {"shard of none", {"--lab", "--shard", "0/0"},
         "boxbed-inspect: --shard needs K/N: the K-th of N slices, K from 0 to N-1" + help},
        {"shard without slash", {"--lab", "--shard", "1"},
         "boxbed-inspect: --shard needs K/N: the K-th of N slices, K from 0 to N-1" + help},
        {"threads zero", {"--lab", "--threads", "0"}, "boxbed-inspect: --threads needs a whole number from 1 to 1024" + help},
        {"lab options alone", {"--count", "5"}, "boxbed-inspect: --count goes with --lab" + help},
        {"json alone", {"--json"}, "boxbed-inspect: --json goes with --lab or --lab-merge" + help},
        {"per-pair without json", {"--lab", "--per-pair"}, "boxbed-inspect: --per-pair goes with --json" + help},
        {"lab with batch", {"--lab", "--batch", "x"}, "boxbed-inspect: --lab takes no --batch" + help},
        {"lab and merge", {"--lab", "--lab-merge", summary}, "boxbed-inspect: --lab and --lab-merge cannot go together" + help},
        {"cases with family", {"--lab", "--cases", "x", "--family", "far"},
         "boxbed-inspect: --cases stands in for the families: no --family with it" + help},
        {"merge of nothing", {"--lab-merge", "--json"}, "boxbed-inspect: --lab-merge needs the files of the shards" + help},
        {"merge with a lab option", {"--lab-merge", summary, "--count", "5"}, "boxbed-inspect: --count goes with --lab" + help},
        {"html without a path", {"--lab", "--html="}, "boxbed-inspect: --html needs a path" + help},
        {"missing case file", {"--lab", "--cases", "/nonexistent/pairs.txt"},
         "boxbed-inspect: /nonexistent/pairs.txt: no such file or directory\n"},
        {"case file without cases", {"--lab", "--cases", empty}, "boxbed-inspect: " + empty + ": no case lines\n"},
        {"merge of a missing file", {"--lab-merge", summary, "/nonexistent/shard.json"},
         "boxbed-inspect: /nonexistent/shard.json: no such file or directory\n"},
        {"merge of a file with no summaries", {"--lab-merge", empty}, "boxbed-inspect: " + empty + ": no lab summaries\n"},
        {"merge of what is no summary", {"--lab-merge", summary, notSummary},
         "boxbed-inspect: " + notSummary + ":1: not a lab summary: \"generator\" missing or of the wrong kind\n"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const Ended e = RunInspect(c.args, "bad");
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.err, c.err);
        // A merge with a bad part prints no whole.
        EXPECT_EQ(e.out, "");
    }
}

TEST(InspectLabProgram, SaysWhenStandardOutputCannotTakeTheData) {
    for (const auto& args : {std::vector<std::string>{"--lab", "--count", "5", "--family", "far"},
                             std::vector<std::string>{"--lab", "--count", "3000", "--family", "far", "--json",
                                                      "--per-pair"}}) {
        SCOPED_TRACE(args.size());
        const Ended e = RunInspect(args, "full", "/dev/full");
        EXPECT_EQ(e.status, 2);
        EXPECT_EQ(e.err, "boxbed-inspect: standard output: no space left on device\n");
    }
}

}  // namespace
}  // namespace boxbed
