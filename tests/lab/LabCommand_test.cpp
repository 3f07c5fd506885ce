// boxbed-lab itself, run as a child in a scratch folder, with contenders
// from real shared libraries built beside this test: every way loading one
// fails ends with one line and status 2 and nothing on standard output;
// every breach of the contract shows as `invalid` and the run goes on; a
// contender that crashes leaves its batch, which replays; per-pair rows lead
// back to their pairs; `recorded` judges a case file's own contacts as the
// core's are judged; merges refuse shards of another run; and no output may
// be one of the run's inputs.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/lab/LabFamilies.hpp>

namespace boxbed {
namespace {

namespace fs = std::filesystem;

// Runs the lab program as a child process in a folder of each test's own, then checks what it
// leaves behind: its exit status or ending signal, standard output and error, and the files in
// that folder. Lab forks, points the child's standard streams at files under Scratch::Io(), moves
// it into Scratch::Work() and waits for it; Ran carries the results back. Helpers split the output
// into per-pair rows and summary lines and read integer fields from summaries by regex. Both
// constants come from build-time macros: the program's path and the folder that holds the
// contender libraries.
const std::string kProgram = BOXBED_LAB_PROGRAM;
const std::string kContenders = BOXBED_LAB_CONTENDERS;

// Maps a contender name to its library path, for example "sat" to kContenders + "/sat.so"; callers
// append ":options" to the result to form a specifier.
std::string Library(const std::string& name) { return kContenders + "/" + name + ".so"; }

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, because the
// stream fails and the iterator range is empty.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates any existing file, so a rewrite of other.json in the merge test replaces the previous
// case's edit.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Splits on '\n' without producing a trailing empty element, so "a\n" gives one line and "" gives
// none; ExpectRefused's one-line check depends on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A folder of the test's own, gone when it ends.
class Scratch {
public:
    // The pid in the name keeps concurrent test processes apart, and remove_all clears anything
    // left from an earlier run with the same name. The child's output files go in io rather than
    // work, so the crash test can count exactly the files the lab itself leaves in work.
    explicit Scratch(const std::string& name)
        : dir_(fs::path(testing::TempDir()) / ("lab-command-" + std::to_string(::getpid()) + "-" + name)) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "work");
        fs::create_directories(dir_ / "io");
    }
    // Removes the whole tree, including crash files and reports the child wrote.
    ~Scratch() { fs::remove_all(dir_); }
    fs::path Work() const { return dir_ / "work"; }  // the child's current folder
    fs::path Io() const { return dir_ / "io"; }      // its standard output and error
    // Joins a name onto Work(), so scratch / "x" is the file the child reaches through the
    // relative path "x".
    fs::path operator/(const std::string& name) const { return Work() / name; }

private:
    fs::path dir_;
};

// The outcome of one child run. pid is kept because the lab names its crash file after its own
// process id, which is this child's pid once execv has run.
struct Ran {
    pid_t pid = 0;
    int status = -1;  // the exit status, or -1 when ended by a signal
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

// boxbed-lab on these words, in the scratch folder, no core dump left behind.
Ran Lab(const Scratch& scratch, const std::vector<std::string>& words) {
    // All paths and the argv strings are built before fork, so the child only opens, redirects and
    // executes. argv points into `all`, which must outlive execv; the list ends with nullptr as
    // execv requires.
    const std::string outPath = (scratch.Io() / "out").string(), errPath = (scratch.Io() / "err").string();
    std::vector<std::string> all{kProgram};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& w : all) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string cwd = scratch.Work().string();
    Ran r;
    r.pid = ::fork();
    if (r.pid == 0) {
        // With a zero core limit, a crashing contender leaves no core file in the work folder,
        // which would otherwise break the crash test's count of two files.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child reports setup failure as 126 and a failed execv as 127, and leaves through
        // _exit so it runs none of the parent's exit handlers or stream flushes. Either status
        // then fails the status checks in the test that made the call.
        if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // Waits for the child before reading its output files, so both files are complete. Exactly one
    // of status and signal is set from the wait result.
    int status = 0;
    ::waitpid(r.pid, &status, 0);
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = ReadFile(outPath);
    r.err = ReadFile(errPath);
    return r;
}

// Refused: one line on standard error, status 2, nothing on standard output.
void ExpectRefused(const Ran& r, const std::vector<std::string>& parts) {
    // Checks the refusal as a whole: exactly one line on standard error starting with "boxbed-lab:
    // " and ending in a newline, then that each expected part appears somewhere in that line, in
    // any order.
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("boxbed-lab: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.back(), '\n');
    for (const std::string& p : parts) EXPECT_NE(r.err.find(p), std::string::npos) << "wanted: " << p << "\n" << r.err;
}

// A summary line's number field.
std::int64_t Field(const std::string& json, const std::string& name) {
    std::smatch m;
    // The pattern needs the quote before the name, so "missed" does not match a longer key ending
    // in it, and it takes the first match only. Non-numeric values such as null or a string give
    // -1, as an absent key does. For example, a summary holding "pairs": 300 gives 300.
    if (!std::regex_search(json, m, std::regex("\"" + name + "\": (-?[0-9]+)"))) return -1;
    return std::stoll(m[1]);
}

// Per-pair rows begin with "index" in runs over generated families and with "line" in runs over a
// case file; every other output line is treated as a summary.
bool IsRow(const std::string& line) { return line.rfind("{\"index\":", 0) == 0 || line.rfind("{\"line\":", 0) == 0; }

std::vector<std::string> Summaries(const std::string& out) {
    std::vector<std::string> s;
    for (const std::string& line : Lines(out))
        if (!IsRow(line)) s.push_back(line);
    return s;
}

// ---------------------------------------------------------------- loading

TEST(LabCommandLoading, EachFailureIsOneLineAndStatusTwo) {
    Scratch scratch("loading");
    // A text file that has a library's name but not its form.
    WriteFile(scratch / "notes.so", "these are notes, not a library\n");
    const std::string notes = (scratch / "notes.so").string();
    ::dlerror();
    // dlerror is cleared first so that the message read next belongs to this dlopen; the lab is
    // expected to repeat the loader's own words in its one line.
    ASSERT_EQ(::dlopen(notes.c_str(), RTLD_NOW | RTLD_LOCAL), nullptr);
    const std::string dlWords = ::dlerror();
    // A folder named like a library, to reach the lab's check that the path is a regular file.
    fs::create_directories(scratch / "folder.so");
    struct Case {
        const char* what;
        std::vector<std::string> contenders;
        std::vector<std::string> message;  // parts of the one line
    };
    // Each case gives the contender specifiers and the parts its one refusal line must hold. The
    // "two of one name" case shows that different options do not make a second load of one library
    // a distinct contender.
    const Case cases[] = {
        {"no such file", {"./missing.so"}, {"\"./missing.so\": no such file or directory"}},
        {"no such folder", {kContenders + "/nowhere/sat.so"}, {"no such file or directory"}},
        {"not a shared library", {notes}, {"not a shared library: ", dlWords}},
        {"a folder", {(scratch / "folder.so").string()}, {"not a shared library (not a regular file)"}},
        {"no boxbed_contender_v1", {Library("bad_no_symbol")}, {"no boxbed_contender_v1"}},
        {"another ABI", {Library("bad_abi")}, {"ABI 7", "ABI 1"}},
        {"a name outside the pattern", {Library("bad_name")}, {"\"Bad Name\"", "a-z, 0-9, _ and -"}},
        {"two of one name", {Library("sat"), Library("sat") + ":nan,4"}, {"two contenders are named \"sat\""}},
        {"one library twice among others", {"core", Library("sat"), "rules:1,0,none", Library("sat")},
         {"two contenders are named \"sat\""}},
        {"no create", {Library("bad_no_create")}, {"bad has no create function"}},
        {"no collide", {Library("bad_no_collide")}, {"bad has no collide function"}},
        {"create returns NULL", {Library("sat") + ":refuse"},
         {"sat would not start with options \"refuse\": refused: the options ask it to"}},
        {"the entry returns NULL", {Library("bad_null")}, {"boxbed_contender_v1 returned NULL"}},
        {"not a contender at all", {"sideways"}, {"no contender \"sideways\""}},
        {"recorded without a case file", {"recorded"}, {"recorded judges what a case file records: it needs --cases"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case shares one small run, so only the contender specifiers decide whether loading
        // fails.
        std::vector<std::string> words{"--family", "random", "--count", "20", "--threads", "1"};
        for (const std::string& specifier : c.contenders) words.insert(words.end(), {"--contender", specifier});
        const Ran r = Lab(scratch, words);
        ExpectRefused(r, c.message);
    }
}

// ---------------------------------------------------------------- the contract

// The plain SAT library judged; then with each breach planted on every
// fourth pair of a batch (or on the run's last, short batch, whose call
// fails): those pairs are invalid, in the table and the JSON with their worst
// list, and every other pair is judged exactly as before.
TEST(LabCommandContract, EachBreachIsInvalidAndTheRunGoesOn) {
    // Two families of 300 pairs each over two threads; one repetition is enough because only
    // judgements are compared, not times.
    Scratch scratch("contract");
    const std::vector<std::string> base = {"--family", "random", "--family", "corner", "--count", "300",
                                           "--threads", "2", "--repetitions", "1"};
    // Builds one run of the SAT library with the given option suffix; json selects JSON with
    // per-pair rows, otherwise the lab prints its table.
    const auto run = [&](const std::string& options, bool json) {
        std::vector<std::string> words = base;
        words.insert(words.end(), {"--contender", Library("sat") + options});
        if (json) words.insert(words.end(), {"--json", "--per-pair"});
        return Lab(scratch, words);
    };
    // The unbroken run is the reference: 600 rows, 300 for each family, no invalid pairs, and more
    // than 30 overlapping pairs per family, so the valid pairs compared later include real
    // contacts.
    const Ran plain = run("", true);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.err, "");
    std::vector<std::string> plainRows;
    for (const std::string& line : Lines(plain.out))
        if (IsRow(line)) plainRows.push_back(line);
    ASSERT_EQ(plainRows.size(), 600u);
    for (const std::string& s : Summaries(plain.out)) {
        EXPECT_EQ(Field(s, "invalid"), 0) << s;
        EXPECT_GT(Field(s, "overlapping"), 30) << s;
    }

    struct Case {
        const char* options;
        const char* why;  // a part of the invalid rows' reason
        bool lastBatch;   // the run's last batch, rather than every fourth pair
    };
    const Case cases[] = {
        {":count,4", "count 3, not 0 to 2", false},
        {":negative,4", "count -1, not 0 to 2", false},
        {":nan,4", "point 0 is not finite", false},
        {":inf,4", "a normal that is not finite", false},
        {":normal,4", "a normal of length 1.00999", false},
        {":fail", "collide returned 5: collide was told to fail", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Breaches planted on every fourth pair hit indexes 0, 4, …, 296, 75 of each family's 300.
        // The ":fail" case expects the run's short last batch at indexes 256 to 299, which is 44
        // pairs per family.
        const auto invalidAt = [&](std::int64_t index) { return c.lastBatch ? index >= 256 : index % 4 == 0; };
        const std::int64_t want = c.lastBatch ? 44 : 75;
        const Ran r = run(c.options, true);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> rows;
        for (const std::string& line : Lines(r.out))
            if (IsRow(line)) rows.push_back(line);
        ASSERT_EQ(rows.size(), 600u);
        // Tallies of the valid pairs' plain verdicts, per family. Invalid rows report missed and
        // overlapping as false, so each summary's counts must equal these tallies alone.
        std::map<std::string, std::int64_t> missed, overlapping;  // by family, from the plain rows of valid pairs
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const std::int64_t index = Field(rows[k], "index");
            // Rows come in family order, random then corner, and the index restarts at 0 for each
            // family, hence k % 300.
            const std::string family = k < 300 ? "random" : "corner";
            ASSERT_EQ(index, std::int64_t(k % 300));
            if (invalidAt(index)) {
                EXPECT_NE(rows[k].find(std::string("\"invalid\": \"") + c.why), std::string::npos) << rows[k];
                // An invalid pair carries no judgement: every error field is null and neither
                // missed nor phantom is set.
                EXPECT_NE(rows[k].find("\"missed\": false, \"phantom\": false, \"normal_error\": null, "
                                       "\"depth_error\": null, \"outside\": null"),
                          std::string::npos)
                    << rows[k];
            } else {
                // Judged as the plain library's answer was.
                EXPECT_EQ(rows[k], plainRows[k]);
                // The bool found by the comparison adds as 0 or 1.
                missed[family] += plainRows[k].find("\"missed\": true") != std::string::npos;
                overlapping[family] += plainRows[k].find("\"overlapping\": true") != std::string::npos;
            }
        }
        const std::vector<std::string> sums = Summaries(r.out);
        ASSERT_EQ(sums.size(), 2u);
        for (const std::string& s : sums) {
            // Summaries are told apart by their family field rather than by position.
            const std::string family = s.find("\"family\": \"random\"") != std::string::npos ? "random" : "corner";
            SCOPED_TRACE(family);
            EXPECT_EQ(Field(s, "pairs"), 300);
            EXPECT_EQ(Field(s, "invalid"), want);
            EXPECT_EQ(Field(s, "missed"), missed[family]);
            EXPECT_EQ(Field(s, "overlapping"), overlapping[family]);
            // Its worst list: the case lines of ten invalid pairs.
            std::smatch m;
            // Captures the text between the brackets of the worst invalid list; each entry is a
            // quoted case line, so counting "boxbed-case starts counts entries. Every family here
            // has at least 44 invalid pairs, so the expected ten is a limit on the list, not the
            // number available.
            ASSERT_TRUE(std::regex_search(s, m, std::regex(R"re("worst": \{"invalid": \[([^\]]*)\])re"))) << s;
            const std::string list = m[1];
            std::size_t n = 0;
            for (auto at = list.find("\"boxbed-case "); at != std::string::npos; at = list.find("\"boxbed-case ", at + 1)) ++n;
            EXPECT_EQ(n, 10u) << list;
        }
        // The table's invalid column, the first of the metrics.
        const Ran table = run(c.options, false);
        ASSERT_EQ(table.status, 0) << table.err;
        const std::vector<std::string> lines = Lines(table.out);
        ASSERT_EQ(lines.size(), 3u) << table.out;
        EXPECT_NE(lines[0].find("overlapping  invalid"), std::string::npos) << lines[0];
        for (std::size_t i = 1; i < 3; ++i) {
            std::istringstream row(lines[i]);
            std::vector<std::string> cells{std::istream_iterator<std::string>(row), std::istream_iterator<std::string>()};
            ASSERT_GT(cells.size(), 5u);
            EXPECT_EQ(cells[1], "sat");
            EXPECT_EQ(cells[5], std::to_string(want)) << lines[i];
        }
    }
}

// ---------------------------------------------------------------- crashes

bool SamePair(const CaseLine& line, const std::array<Body, 2>& pair) {
    // Compares the floats' bit patterns so that the check demands exact round-trips: 0 and -0
    // differ, and a NaN equals itself only bit for bit.
    const auto same = [](const Body& a, const Body& b) {
        return std::bit_cast<std::uint32_t>(a.position.x) == std::bit_cast<std::uint32_t>(b.position.x) &&
               std::bit_cast<std::uint32_t>(a.position.y) == std::bit_cast<std::uint32_t>(b.position.y) &&
               std::bit_cast<std::uint32_t>(a.rotation) == std::bit_cast<std::uint32_t>(b.rotation) &&
               std::bit_cast<std::uint32_t>(a.width.x) == std::bit_cast<std::uint32_t>(b.width.x) &&
               std::bit_cast<std::uint32_t>(a.width.y) == std::bit_cast<std::uint32_t>(b.width.y);
    };
    return same(line.a, pair[0]) && same(line.b, pair[1]);
}

// Ended by the lab's own handler: by the signal itself, having named the
// contender, and not by a sanitizer's report (which ends with a status).
void ExpectCrashed(const Ran& r, int signal, const char* name) {
    // The lab's handler is expected to end the process by the same signal, so no exit status is
    // set. It prints nothing on standard output first and names the contender and signal on
    // standard error. A sanitizer's own report would show its words instead.
    EXPECT_EQ(r.signal, signal) << "status " << r.status << "\n" << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string("boxbed-lab: the contender \"") + name + "\" crashed the lab (" +
                         (signal == SIGSEGV ? "SIGSEGV" : "SIGABRT") + ")"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
}

TEST(LabCommandCrash, ACrashLeavesItsBatchWhichReplays) {
    struct Case {
        const char* options;
        int signal;
    };
    // Both crash kinds run the same checks; each gets its own scratch folder, named from the
    // options without the leading colon.
    for (const Case c : {Case{":segv", SIGSEGV}, Case{":abort", SIGABRT}}) {
        SCOPED_TRACE(c.options);
        Scratch scratch(c.options + 1);
        // With one thread and 50 pairs, the whole run is a single batch, so the crashing contender
        // holds every pair; core listed first shows that the other contender's presence does not
        // change this.
        const Ran r = Lab(scratch, {"--family", "random", "--count", "50", "--threads", "1", "--contender", "core",
                                    "--contender", Library("sat") + c.options});
        ExpectCrashed(r, c.signal, "sat");
        // The crash file is named after the lab's process id, which is why Ran keeps the child's
        // pid.
        const std::string name = "boxbed-lab-crash-sat-" + std::to_string(r.pid) + ".txt";
        ASSERT_TRUE(fs::is_regular_file(scratch / name)) << r.err;
        EXPECT_NE(r.err.find("its pairs are in " + name), std::string::npos) << r.err;
        // The batch it was given: the run's first fifty pairs, in order.
        std::vector<std::string> lines;
        // Comment lines in the crash file are skipped; the rest must be exactly the 50 pairs in
        // order, and without --seed they match the family's pairs for seed 1.
        for (const std::string& l : Lines(ReadFile(scratch / name)))
            if (!IsCaseComment(l)) lines.push_back(l);
        ASSERT_EQ(lines.size(), 50u);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string why;
            const std::optional<CaseLine> line = ParseCaseLine(lines[i], &why);
            ASSERT_TRUE(line) << why << ": " << lines[i];
            EXPECT_TRUE(SamePair(*line, LabFamilyPair(LabFamily::Random, 1, i))) << i << ": " << lines[i];
        }

        // Replayed: the core reads it whole ...
        const Ran core = Lab(scratch, {"--cases", name, "--contender", "core", "--repetitions", "1"});
        EXPECT_EQ(core.status, 0) << core.err;
        EXPECT_EQ(core.err, "");
        const std::vector<std::string> table = Lines(core.out);
        ASSERT_EQ(table.size(), 2u) << core.out;
        EXPECT_NE(table[1].find(name + "  core"), std::string::npos) << table[1];
        EXPECT_NE(table[1].find(" 50 "), std::string::npos) << table[1];
        // ... and the contender crashes on it again, leaving its own file.
        const Ran again = Lab(scratch, {"--cases", name, "--threads", "1", "--contender", Library("sat") + c.options});
        ExpectCrashed(again, c.signal, "sat");
        EXPECT_TRUE(fs::is_regular_file(scratch / ("boxbed-lab-crash-sat-" + std::to_string(again.pid) + ".txt")));
        // Nothing else is left in the folder.
        std::size_t files = 0;
        // Only the two crash files should remain; output went to io and core dumps are off.
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(scratch.Work())) ++files;
        EXPECT_EQ(files, 2u);
    }
}

// ---------------------------------------------------------------- per-pair rows and recorded contacts

TEST(LabCommandPerPair, EveryRowLeadsBackToItsPairAndHoldsEveryMetric) {
    Scratch scratch("per-pair");
    // Three repetitions give the summary a median time and a range; seed 12 is fixed so each row
    // can be rebuilt from the generator.
    const Ran r = Lab(scratch, {"--family", "near-parallel", "--count", "40", "--seed", "12", "--contender", "core",
                                "--json", "--per-pair", "--repetitions", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The summary after the rows: its time the median of three rounds, with
    // their range, and where it came from.
    const std::vector<std::string> sums = Summaries(r.out);
    ASSERT_EQ(sums.size(), 1u);
    std::smatch t;
    // The range's low and high ends must bracket the reported median.
    ASSERT_TRUE(std::regex_search(sums[0], t,
                                  std::regex(R"re("ns_per_pair": ([0-9.e+-]+), "ns_per_pair_range": \[([0-9.e+-]+), ([0-9.e+-]+)\])re")))
        << sums[0];
    EXPECT_LE(std::stod(t[2]), std::stod(t[1]));
    EXPECT_GE(std::stod(t[3]), std::stod(t[1]));
    // Provenance records options as given, so repetitions and seed appear as strings.
    for (const char* p : {"\"provenance\": {\"commit\": ", "\"repetitions\": \"3\"", "\"seed\": \"12\"",
                          "\"families\": \"near-parallel\"", "\"bin_edges\": {"})
        EXPECT_NE(sums[0].find(p), std::string::npos) << p;
    std::size_t rows = 0;
    for (const std::string& line : Lines(r.out)) {
        if (!IsRow(line)) continue;
        SCOPED_TRACE(line);
        std::smatch m;
        // Each row must begin with its index, family, contender and the pair's case line; the case
        // line is parsed back and compared bit for bit with the generated pair of that index.
        ASSERT_TRUE(std::regex_search(
            line, m, std::regex(R"re(^\{"index": (\d+), "family": "near-parallel", "contender": "core", "case": "([^"]*)")re")));
        const std::optional<CaseLine> back = ParseCaseLine(std::string(m[2]));
        ASSERT_TRUE(back);
        EXPECT_TRUE(SamePair(*back, LabFamilyPair(LabFamily::NearParallel, 12, std::stoull(m[1]))));
        // Rows appear in index order starting at 0, so the index equals the running count.
        EXPECT_EQ(std::stoull(m[1]), rows);
        // Every metric key appears in every row, whether its value is a number, a bool or null.
        for (const char* key : {"\"count\": ", "\"invalid\": ", "\"overlapping\": ", "\"apart\": ", "\"missed\": ",
                                "\"phantom\": ", "\"normal_error\": ", "\"depth_error\": ", "\"outside\": ",
                                "\"swap_angle\": ", "\"swap_points\": ", "\"shift\": ", "\"coherence_judged\": ",
                                "\"face_changed\": ", "\"features_changed\": ", "\"jump\": "})
            EXPECT_NE(line.find(key), std::string::npos) << key;
        ++rows;
    }
    EXPECT_EQ(rows, 40u);
}

// A case file whose lines record the core's contacts, judged as `recorded`,
// gives what the core gives on those pairs; lines that record nothing are
// declined, not judged as answers of no contact.
TEST(LabCommandRecorded, JudgesWhatTheLinesRecordAsTheCoreIsJudged) {
    Scratch scratch("recorded");
    std::string file = "# the core's own contacts\n";
    std::vector<std::int64_t> bare;  // the lines that record nothing
    std::int64_t line = 1;
    for (const LabFamily f : {LabFamily::Random, LabFamily::Corner, LabFamily::Resting})
        for (std::uint64_t i = 0; i < 60; ++i) {
            const auto pair = LabFamilyPair(f, 3, i);
            ++line;
            // Indexes 7, 27 and 47 of each of the three families are written by FormatCasePair,
            // nine bare lines in all; the rest are written by FormatCaseLine, which the heading
            // comment takes to carry the core's contacts.
            if (i % 20 == 7) {
                file += FormatCasePair(pair[0], pair[1]) + "\n";
                bare.push_back(line);
            } else {
                file += FormatCaseLine(pair[0], pair[1]) + "\n";
            }
        }
    WriteFile(scratch / "pairs.txt", file);
    const auto run = [&](const char* contender) {
        return Lab(scratch, {"--cases", "pairs.txt", "--contender", contender, "--json", "--per-pair",
                             "--repetitions", "1"});
    };
    // Both runs read the same file, so the rows pair up by their line field.
    const Ran recorded = run("recorded"), core = run("core");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    ASSERT_EQ(core.status, 0) << core.err;
    EXPECT_EQ(recorded.err, "");
    std::vector<std::string> a, b;
    for (const std::string& l : Lines(recorded.out))
        if (IsRow(l)) a.push_back(l);
    for (const std::string& l : Lines(core.out))
        if (IsRow(l)) b.push_back(l);
    ASSERT_EQ(a.size(), 180u);
    ASSERT_EQ(b.size(), 180u);
    // Up to the swap: `recorded` cannot be asked about other pairs.
    const auto judged = [](const std::string& row) {
        const std::size_t from = row.find("\"count\": "), to = row.find(", \"swap_angle\"");
        return row.substr(from, to - from);
    };
    std::int64_t overlappingBare = 0, missedCore = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Rows carry the case file's line number, which must agree between the two runs before
        // their verdicts are compared.
        const std::int64_t at = Field(a[k], "line");
        ASSERT_EQ(at, Field(b[k], "line"));
        if (std::find(bare.begin(), bare.end(), at) != bare.end()) {
            // Declined: no contacts claimed, so none missed.
            EXPECT_NE(a[k].find("\"missed\": false, \"phantom\": false"), std::string::npos) << a[k];
            // Counting core overlaps on bare lines shows that some declined lines are ones a
            // no-contact answer would have missed, so the missed count below tells declining apart
            // from judging an empty answer.
            overlappingBare += b[k].find("\"overlapping\": true") != std::string::npos;
            continue;
        }
        missedCore += b[k].find("\"missed\": true") != std::string::npos;
        EXPECT_EQ(judged(a[k]), judged(b[k])) << "line " << at;
        // Swap and shift metrics are null for every judged recorded row.
        EXPECT_NE(a[k].find("\"swap_angle\": null, \"swap_points\": null, \"shift\": null"), std::string::npos) << a[k];
    }
    EXPECT_GT(overlappingBare, 0) << "some lines that record nothing hold overlapping pairs";
    const std::vector<std::string> sums = Summaries(recorded.out);
    ASSERT_EQ(sums.size(), 1u);
    // The recorded summary's missed count must equal the core's over the judged lines only, so
    // bare lines add no misses.
    EXPECT_EQ(Field(sums[0], "missed"), missedCore);
    EXPECT_EQ(Field(sums[0], "invalid"), 0);
}

// ---------------------------------------------------------------- merges

TEST(LabCommandMerge, RefusesShardsOfAnotherRunNamingTheFieldAndBothValues) {
    Scratch scratch("merge");
    for (int k = 0; k < 2; ++k) {
        // Two shards of one 60-pair run, written with "k/2" as their shard number out of two.
        const Ran r = Lab(scratch, {"--family", "random", "--count", "60", "--shard", std::to_string(k) + "/2",
                                    "--contender", "core", "--json", "--repetitions", "1"});
        ASSERT_EQ(r.status, 0) << r.err;
        WriteFile(scratch / ("shard" + std::to_string(k) + ".json"), r.out);
    }
    // Merging both shards must give a summary covering all 60 pairs, with its shards field at 1.
    const Ran whole = Lab(scratch, {"--lab-merge", "shard0.json", "shard1.json", "--json"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(Field(whole.out, "pairs"), 60);
    EXPECT_EQ(Field(whole.out, "shards"), 1);

    // Each case edits the first occurrence of one field in shard 1 and merges it with an untouched
    // shard 0; the ASSERT makes sure the text to edit is present.
    const std::string second = ReadFile(scratch / "shard1.json");
    struct Case {
        const char* what;
        std::string from, to;
        std::vector<std::string> message;
    };
    // The cases cover a differing count, seed, rules, contender identity under one name, or
    // referee, and values past the lab's limits: a shard count of 2^31, a pair count of INT64_MAX
    // that overflows when added, and a distribution holding more pairs than the summary.
    const Case cases[] = {
        {"another count", "\"count\": 60,", "\"count\": 70,", {"shards differ in count: \"60\" and \"70\""}},
        {"another seed", "\"seed\": 1,", "\"seed\": 5,", {"shards differ in seed: \"1\" and \"5\""}},
        {"other rules", "\"options\": \"1.02,0.01,own\"", "\"options\": \"1,0,none\"",
         {"shards differ in rules: \"1.02,0.01,own\" and \"1,0,none\""}},
        {"another contender of one name", "\"identity\": \"core\"", "\"identity\": \"library core (9 bytes)\"",
         {"shards differ in contender: \"core\" and \"library core (9 bytes)\""}},
        {"another referee", "\"referee\": \"boxes\"", "\"referee\": \"geos\"",
         {"shards differ in referee: \"boxes\" and \"geos\""}},
        {"a shard count past an int", "\"shards\": 2,", "\"shards\": 2147483648,", {"\"shards\" is 2147483648"}},
        {"counts that overflow", "\"pairs\": 30,", "\"pairs\": 9223372036854775807,", {"the counts would overflow"}},
        {"a distribution over more pairs than held", "\"pairs\": 30,", "\"pairs\": 1,", {"more pairs counted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t at = second.find(c.from);
        ASSERT_NE(at, std::string::npos) << c.from;
        std::string edited = second;
        edited.replace(at, c.from.size(), c.to);
        WriteFile(scratch / "other.json", edited);
        ExpectRefused(Lab(scratch, {"--lab-merge", "shard0.json", "other.json"}), c.message);
    }
    // The bins that do not sum to n, and a distribution that holds more than
    // the summary: named as such.
    {
        std::smatch m;
        // Finds n in the "outside" distribution before its bins and raises it by one, so the bins
        // no longer sum to n.
        ASSERT_TRUE(std::regex_search(second, m, std::regex(R"re("outside": \{[^}]*"n": (\d+), "bins": \[)re")));
        std::string edited = second;
        const std::string n = m[1];
        edited.replace(std::size_t(m.position(1)), n.size(), std::to_string(std::stoll(n) + 1));
        WriteFile(scratch / "other.json", edited);
        ExpectRefused(Lab(scratch, {"--lab-merge", "shard0.json", "other.json"}),
                      {"other.json:1: not a lab summary: in \"outside\": the bins do not add up to n"});
    }
}

// Names read from a shard reach the terminal only as \xHH.
TEST(LabCommandMerge, ControlBytesInAShardComeOutAsHex) {
    Scratch scratch("merge-bytes");
    const Ran r = Lab(scratch, {"--family", "random", "--count", "20", "--contender", "core", "--json",
                                "--repetitions", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string shard = r.out;
    // The family value is replaced with an escape sequence, a bell and a 0xff byte, bytes a
    // terminal would act on or cannot show.
    const std::string from = "\"family\": \"random\"";
    shard.replace(shard.find(from), from.size(), std::string("\"family\": \"rand\x1b]0;owned\x07\xff\""));
    WriteFile(scratch / "shard.json", shard);
    for (const bool json : {false, true}) {
        std::vector<std::string> words{"--lab-merge", "shard.json"};
        if (json) words.push_back("--json");
        const Ran m = Lab(scratch, words);
        ASSERT_EQ(m.status, 0) << m.err;
        // None of the raw bytes may reach standard output in either mode.
        for (const char raw : {'\x1b', '\x07', '\xff'}) EXPECT_EQ(m.out.find(raw), std::string::npos) << int(raw);
        // The table shows each byte as \xHH text; in JSON that backslash is itself escaped, so the
        // output holds two backslashes before each x (four in the C++ literal).
        EXPECT_NE(m.out.find(json ? "rand\\\\x1b]0;owned\\\\x07\\\\xff" : "rand\\x1b]0;owned\\x07\\xff"),
                  std::string::npos)
            << m.out;
    }
}

// ---------------------------------------------------------------- outputs that are inputs

TEST(LabCommandOutput, AReportOverItsOwnInputIsRefused) {
    Scratch scratch("output");
    const auto pair = LabFamilyPair(LabFamily::Random, 1, 0);
    // A one-pair case file, so the refused runs have something to read.
    const std::string cases = FormatCaseLine(pair[0], pair[1]) + "\n";
    WriteFile(scratch / "pairs.txt", cases);
    const Ran shard = Lab(scratch, {"--family", "random", "--count", "20", "--contender", "core", "--json",
                                    "--repetitions", "1"});
    ASSERT_EQ(shard.status, 0) << shard.err;
    WriteFile(scratch / "shard.json", shard.out);
    // The relative link resolves against its own folder, reaching pairs.txt; the shard link uses
    // an absolute target.
    fs::create_symlink("pairs.txt", scratch / "pairs-link.txt");
    fs::create_symlink(scratch / "shard.json", scratch / "shard-link.json");
    struct Case {
        const char* what;
        std::vector<std::string> words;
    };
    // Each case names one file both as input and as the HTML output, by its plain path, through a
    // link, or by another spelling: "../work/pairs.txt" leads from work back to the same file.
    const Case table[] = {
        {"--cases F --html F", {"--cases", "pairs.txt", "--html", "pairs.txt"}},
        {"through a link to F", {"--cases", "pairs.txt", "--html", "pairs-link.txt"}},
        {"reading through the link", {"--cases", "pairs-link.txt", "--html", "pairs.txt"}},
        {"by another spelling", {"--cases", "./pairs.txt", "--html", "../work/pairs.txt"}},
        {"--lab-merge F --html F", {"--lab-merge", "shard.json", "--html", "shard.json"}},
        {"merging through a link", {"--lab-merge", "shard.json", "--html", "shard-link.json"}},
        {"the second of the merged", {"--lab-merge", "shard-link.json", "shard.json", "--html", "shard.json"}},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        // The modification time shows that the input was never opened for writing, not merely that
        // its contents happen to match afterwards.
        const auto before = fs::last_write_time(scratch / "pairs.txt");
        const Ran r = Lab(scratch, c.words);
        ExpectRefused(r, {"one of the run's inputs"});
        EXPECT_EQ(ReadFile(scratch / "pairs.txt"), cases);
        EXPECT_EQ(ReadFile(scratch / "shard.json"), shard.out);
        // The links must stay links, not be replaced by regular files.
        EXPECT_TRUE(fs::is_symlink(scratch / "pairs-link.txt"));
        EXPECT_TRUE(fs::is_symlink(scratch / "shard-link.json"));
        EXPECT_EQ(fs::last_write_time(scratch / "pairs.txt"), before);
    }
    // Another path is written as asked.
    const Ran ok = Lab(scratch, {"--cases", "pairs.txt", "--contender", "core", "--html", "report.html",
                                 "--repetitions", "1"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ReadFile(scratch / "report.html").find("<!DOCTYPE html>"), std::string::npos);
}

}  // namespace
}  // namespace boxbed
