// The command line: each option with its value after a blank or "=", and
// what is refused; the help, as the window and a terminal show it.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boxbed/inspect/model/InspectArgs.hpp>

using namespace boxbed;

namespace {

// Builds a real argv for ParseInspectArgs, with the program name first as main would receive it.
// The char pointers point into the strings of args, which is taken by value and stays alive for
// the whole call.
InspectArgs Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "boxbed-inspect");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return ParseInspectArgs(int(argv.size()), argv.data());
}

// Each box is a name, three position numbers and two width numbers. Box B, at index 1 of the pair,
// therefore has position.y 0.25 and width.y 3, which is what the first test reads back.
constexpr const char* kLine = "boxbed-case A 0 0 0 2 2 B 1.5 0.25 0.5 2 3";

TEST(InspectArgs, OptionsTakeTheirValueAfterABlankOrAnEqualsSign) {
    // Both spellings, "--case LINE" and "--case=LINE", must parse to the same Run result, so one
    // loop body checks both.
    for (const auto& args : {std::vector<std::string>{"--case", kLine, "--shots", "out"},
                             std::vector<std::string>{std::string("--case=") + kLine, "--shots=out"}}) {
        const InspectArgs a = Parse(args);
        // ASSERT stops this iteration before the pair is dereferenced if parsing failed, and it
        // prints the parser's reason.
        ASSERT_EQ(a.kind, InspectArgs::Run) << a.message;
        ASSERT_TRUE(a.pair);
        EXPECT_EQ((*a.pair)[1].position.y, 0.25f);
        EXPECT_EQ((*a.pair)[1].width.y, 3.0f);
        EXPECT_EQ(a.shotsDir, "out");
    }
    EXPECT_EQ(Parse({}).shotsDir, ".") << "screenshots go to the current folder by default";
    EXPECT_EQ(Parse({"--cases=c.txt"}).casesPath, "c.txt");
    EXPECT_EQ(Parse({"--scale", "1.5"}).uiScale, 1.5);
    const InspectArgs batch = Parse({"--batch", "c.txt", "--png=pics"});
    EXPECT_EQ(batch.kind, InspectArgs::Batch);
    EXPECT_EQ(batch.batchFile, "c.txt");
    EXPECT_EQ(batch.pngDir, "pics");
    // "-h" turns the whole result into Help even after valid options that have already been read.
    EXPECT_EQ(Parse({"--shots", "x", "-h"}).kind, InspectArgs::Help);
    EXPECT_EQ(Parse({"--batch", "-"}).batchFile, "-") << "standard input";
}

// Each row pairs arguments with the start of the message expected for them; every row must give
// kind Error.
TEST(InspectArgs, RefusesWhatItCannotUseWithAReason) {
    struct Row { std::vector<std::string> args; const char* message; };
    const Row rows[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--case"}, "--case needs a line printed by key C"},
        {{"--case", "boxbed-case A 1"}, "--case: "},
        {{"--cases"}, "--cases needs a path"},
        {{"--cases="}, "--cases needs a path"},
        {{"--scale", "9"}, "--scale needs a number from 0.5 to 4"},
        {{"--scale=big"}, "--scale needs a number from 0.5 to 4"},
        {{"--png", "pics"}, "--png goes with --batch"},
        {{"--batch", "c.txt", "--cases", "d.txt"}, "--batch takes no --case or --cases"},
        // Nothing is silently dropped: a second value, an option that means
        // nothing here, a value for an option that takes none.
        {{"--batch", "c.txt", "--batch=d.txt"}, "--batch is given twice"},
        {{"--cases", "c.txt", "--cases", "c.txt"}, "--cases is given twice"},
        {{"--shots", "a", "--shots", "b"}, "--shots is given twice"},
        {{"--scale", "1", "--scale=2"}, "--scale is given twice"},
        {{"--case", kLine, "--case", kLine}, "--case is given twice"},
        {{"--batch", "c.txt", "--png", "a", "--png", "a"}, "--png is given twice"},
        {{"--batch", "c.txt", "--shots", "out"}, "--batch takes no --shots or --scale"},
        {{"--scale=2", "--batch", "c.txt"}, "--batch takes no --shots or --scale"},
        {{"--case", kLine, "--cases", "c.txt"}, "--case and --cases cannot go together"},
        {{"--help=x"}, "--help takes no value"},
        {{"--help="}, "--help takes no value"},
    };
    for (const Row& r : rows) {
        const InspectArgs a = Parse(r.args);
        // Streaming r.args[0] names the failing row, because the rows share one loop.
        EXPECT_EQ(a.kind, InspectArgs::Error) << r.args[0];
        // rfind(prefix, 0) == 0 means the message starts with the prefix. For example, the row
        // "--case: " accepts any reason that the case-line parser appends after that prefix.
        EXPECT_EQ(a.message.rfind(r.message, 0), 0u) << r.args[0] << ": " << a.message;
    }
}

// The usage text must mention every option, the exit status section and the mouse and key
// controls, and no line of it may exceed 100 characters.
TEST(InspectArgs, UsageListsEveryOptionAndControl) {
    const std::string usage = InspectUsage();
    for (const char* word : {"--case", "--cases", "--shots", "--scale", "--batch", "--png", "--help", "Exit status",
                             "F12", "Escape", "wheel", "Space+left-drag"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
}

TEST(InspectHelp, ControlsArePairsUnderHeadingsAndSayWhatMarksTheSelectedBox) {
    // A HelpLine with an empty what is a heading whose text is in keys; every other line pairs
    // keys with a description.
    const std::vector<HelpLine>& help = InspectorHelpLines();
    ASSERT_FALSE(help.empty());
    EXPECT_TRUE(help.front().what.empty()) << "the list opens with a heading";
    std::vector<std::string> headings;
    std::map<std::string, std::string> what;
    for (const HelpLine& l : help) {
        EXPECT_FALSE(l.keys.empty());
        if (l.what.empty()) headings.push_back(l.keys);
        else EXPECT_TRUE(what.emplace(l.keys, l.what).second) << "keys listed twice: " << l.keys;
    }
    // Exactly two headings are expected in the whole list.
    EXPECT_EQ(headings.size(), 2u);
    // The keys act on the selected box: the heading says how to tell which
    // one that is, the way the canvas draws it.
    const auto keys = std::find_if(help.begin(), help.end(), [](const HelpLine& l) { return l.keys.rfind("Keys", 0) == 0; });
    ASSERT_NE(keys, help.end());
    EXPECT_NE(keys->keys.find("selected box, outlined in white"), std::string::npos) << keys->keys;
    EXPECT_EQ(what["F"], "fit both boxes");
    EXPECT_EQ(what["G"], "zoom to the contacts and the reference face");
    const auto f = std::find_if(help.begin(), help.end(), [](const HelpLine& l) { return l.keys == "F"; });
    // G must be the entry right after F, so the check needs an element after F.
    ASSERT_NE(f + 1, help.end());
    EXPECT_EQ((f + 1)->keys, "G") << "G stands beside F";
}

TEST(InspectHelp, TextLinesUpItsColumnsAndWrapsToTheWidth) {
    // A monospace terminal: headings flush left, every description starting
    // in one column, long ones wrapped below it; reading the columns back
    // gives every pair whole.
    for (const std::size_t width : {79u, 60u, 45u, 0u}) {
        std::istringstream text(InspectorHelpText(width));
        std::vector<std::string> lines;
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        std::size_t column = 0;
        for (const HelpLine& l : InspectorHelpLines())
            if (!l.what.empty()) column = std::max(column, l.keys.size() + 4);
        std::size_t at = 0;
        for (const HelpLine& l : InspectorHelpLines()) {
            ASSERT_LT(at, lines.size()) << "width " << width;
            // A heading must appear alone and unindented on its own line.
            if (l.what.empty()) {
                EXPECT_EQ(lines[at++], l.keys);
                continue;
            }
            const std::string& first = lines[at++];
            ASSERT_GT(first.size(), column) << first;
            // The first line of a pair is two spaces, the keys, blanks up to column, then the
            // start of the description.
            EXPECT_EQ(first.substr(0, column), "  " + l.keys + std::string(column - 2 - l.keys.size(), ' '));
            std::string back = first.substr(column);
            // Continuation lines are exactly those whose first non-blank falls at column. Joining
            // them with single blanks must rebuild the description, so a wrap may only break at a
            // blank.
            while (at < lines.size() && lines[at].size() > column &&
                   lines[at].find_first_not_of(' ') == column) {
                back.append(" ").append(lines[at++], column);
            }
            EXPECT_EQ(back, l.what) << "width " << width;
            EXPECT_NE(back[0], ' ');
        }
        // Every rendered line was consumed, so there is no extra or stray line.
        EXPECT_EQ(at, lines.size());
        // Headings stay whole on their line.
        for (const std::string& line : lines) {
            // Only indented pair lines are checked; headings are not wrapped.
            if (line[0] != ' ') continue;
            // The limit is the larger of width and column + 20. With a column of 19, width 45
            // allows 45 characters, while width 0 allows 39.
            EXPECT_LE(line.size(), std::max(width, column + 20)) << "width " << width << ": " << line;
        }
    }
}

}  // namespace

namespace {

// --contender may repeat and may come before or after --case; the values are kept in the order
// given, including specs with colons, commas or a path.
TEST(InspectArgs, ContendersAddUpInTheOrderGivenAndEachNeedsASpec) {
    const InspectArgs a = Parse({"--contender", "chipmunk", "--case", kLine, "--contender=rules:1.0,0,none",
                                 "--contender", "./libmine.so:fast"});
    ASSERT_EQ(a.kind, InspectArgs::Run) << a.message;
    EXPECT_EQ(a.contenders, (std::vector<std::string>{"chipmunk", "rules:1.0,0,none", "./libmine.so:fast"}));
    EXPECT_TRUE(a.pair);
    EXPECT_TRUE(Parse({}).contenders.empty()) << "none unless named";

    // Batch mode also accepts contenders, unlike --shots or --scale.
    const InspectArgs batch = Parse({"--batch", "c.txt", "--contender", "core"});
    ASSERT_EQ(batch.kind, InspectArgs::Batch) << batch.message;
    EXPECT_EQ(batch.contenders, std::vector<std::string>{"core"});

    // A missing value is refused whether --contender is the last word, has an empty "=" value, or
    // follows other valid options.
    for (const auto& args : {std::vector<std::string>{"--contender"}, std::vector<std::string>{"--contender="},
                             std::vector<std::string>{"--case", kLine, "--contender"}}) {
        const InspectArgs bad = Parse(args);
        EXPECT_EQ(bad.kind, InspectArgs::Error) << args.back();
        EXPECT_EQ(bad.message.rfind("--contender needs ", 0), 0u) << bad.message;
    }
    EXPECT_NE(InspectUsage().find("--contender SPEC"), std::string::npos);
}

// --lab or --lab-merge anywhere among the words makes the kind Lab, and the parser passes every
// word on unjudged.
TEST(InspectArgs, LabAnywhereHandsEveryWordOverToTheLab) {
    const std::vector<std::vector<std::string>> cases = {
        {"--lab"},
        {"--lab", "--count", "5", "--json"},
        // Before it, options of the inspector's that the lab will judge.
        {"--count", "5", "--lab"},
        {"--cases", "pairs.txt", "--lab", "--contender", "core"},
        {"--lab-merge", "s0.json", "s1.json", "--json"},
        {"--json", "--lab-merge=s0.json", "s1.json"},
        // Even words that would be refused here: the lab says what is wrong.
        {"--bogus", "--lab"},
        {"--lab", "--help"},
        {"--shots", "x", "--lab-merge", "a.json"},
    };
    for (const auto& words : cases) {
        const InspectArgs a = Parse(words);
        EXPECT_EQ(a.kind, InspectArgs::Lab) << words[0] << " " << a.message;
        // labWords must equal the input exactly, with the same words in the same order and without
        // the "boxbed-inspect" name that Parse prepended.
        EXPECT_EQ(a.labWords, words) << "every word, in order, without the program's name";
    }
    // A word that only starts like one is not the lab.
    for (const auto& words : {std::vector<std::string>{"--labs"}, std::vector<std::string>{"--lab-mergex"},
                              std::vector<std::string>{"--lab=1"}}) {
        const InspectArgs a = Parse(words);
        EXPECT_EQ(a.kind, InspectArgs::Error) << words[0];
        EXPECT_TRUE(a.labWords.empty());
    }
    const std::string usage = InspectUsage();
    // The usage must also point to the lab's own help.
    for (const char* word : {"--lab", "--lab-merge", "boxbed-lab --help"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

}  // namespace
