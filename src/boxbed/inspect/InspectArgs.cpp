/*
 * Turns the inspector's command line into one InspectArgs and produces its help text.
 * ParseInspectArgs walks argv once: it splits "--name=value", dispatches on the option name and
 * records each name in a set so that repeats are refused. After the loop, that set decides which
 * options may go together and whether the kind becomes Lab, LabMerge or Batch, or stays Run. Any
 * failure returns a fresh InspectArgs of kind Error carrying only the message, so nothing parsed
 * before it survives. InspectorHelpLines holds the single table of controls; InspectorHelpText
 * lays it out for a terminal, and InspectUsage appends it at 79 columns to the fixed usage text.
 */
#include <boxbed/inspect/InspectArgs.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

#include <boxbed/inspect/InspectCases.hpp>

namespace boxbed {

namespace {

InspectArgs Fail(std::string why) {
    InspectArgs a;
    a.kind = InspectArgs::Error;
    a.message = std::move(why);
    return a;
}

// A whole decimal number, nothing before or after it.
template <class Int>
std::optional<Int> WholeNumber(const std::optional<std::string>& v) {
    Int n{};
    if (!v || v->empty()) return std::nullopt;
    // from_chars rejects a leading '+' or space and any value out of range for Int. A '-' is
    // refused for unsigned types. Trailing characters fail through the ptr check.
    const auto r = std::from_chars(v->data(), v->data() + v->size(), n);
    if (r.ec != std::errc() || r.ptr != v->data() + v->size()) return std::nullopt;
    return n;
}

std::string FamilyNames() {
    std::string names;
    // Joins the family names with ", " in kLabFamilies order, for the --family error message.
    for (const LabFamily f : kLabFamilies) names += std::string(names.empty() ? "" : ", ") + LabFamilyName(f);
    return names;
}

}  // namespace

InspectArgs ParseInspectArgs(int argc, const char* const* argv) {
    InspectArgs out;
    std::set<std::string> seen;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // "--name=value" or "--name value".
        std::optional<std::string> value;
        // Only arguments starting with "--" are split, at the first '='. So "-h=x" stays whole and
        // is reported as unknown, while "--case=" gives an empty value.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // Help returns at once. Later arguments are never read, but earlier ones have already been
        // checked and can still fail first.
        if (arg == "--help" || arg == "-h") {
            if (value) return Fail(arg + " takes no value");
            InspectArgs h;
            h.kind = InspectArgs::Help;
            return h;
        }
        // A second one would silently win over the first (--family and
        // --rules add up instead).
        const bool known = arg == "--case" || arg == "--cases" || arg == "--shots" || arg == "--batch" ||
                           arg == "--png" || arg == "--scale" || arg == "--lab" || arg == "--lab-merge" ||
                           arg == "--count" || arg == "--seed" || arg == "--json" || arg == "--per-pair" ||
                           arg == "--html" || arg == "--shard" || arg == "--threads";
        // --family and --rules are not in this list, so they may repeat. The next line still
        // records them so the checks after the loop can see them.
        if (known && !seen.insert(arg).second) return Fail(arg + " is given twice");
        if (arg == "--family" || arg == "--rules") seen.insert(arg);
        // The option's value: after "=", else the next argument.
        auto take = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--case") {
            const auto line = take();
            if (!line) return Fail("--case needs a line printed by key C");
            std::string why;
            const auto c = ReadCaseLine(*line, &why);
            if (!c) return Fail("--case: " + why);
            out.pair = c->pair;
        } else if (arg == "--cases" || arg == "--shots" || arg == "--batch" || arg == "--png") {
            const auto v = take();
            // An empty path, as in "--cases=", is refused like a missing one.
            if (!v || v->empty()) return Fail(arg + " needs a path");
            if (arg == "--cases") out.casesPath = *v;
            if (arg == "--shots") out.shotsDir = *v;
            if (arg == "--batch") out.batchFile = *v;
            if (arg == "--png") out.pngDir = *v;
        } else if (arg == "--scale") {
            const auto v = take();
            char* end = nullptr;
            const double s = v ? std::strtod(v->c_str(), &end) : 0;
            // The end checks refuse an empty or partly numeric value. The negated range test also
            // refuses NaN.
            if (!v || end == v->c_str() || *end != '\0' || !(s >= 0.5 && s <= 4))
                return Fail("--scale needs a number from 0.5 to 4");
            out.uiScale = s;
        } else if (arg == "--lab" || arg == "--json" || arg == "--per-pair") {
            // --lab is only recorded in seen; its meaning is applied after the loop.
            if (value) return Fail(arg + " takes no value");
            if (arg == "--json") out.labJson = true;
            if (arg == "--per-pair") out.lab.perPair = true;
        } else if (arg == "--lab-merge") {
            if (value) {
                // "--lab-merge=" with nothing after it fails here rather than falling through to
                // gather the following arguments.
                if (value->empty()) return Fail("--lab-merge needs the files of the shards");
                out.mergeFiles.push_back(*value);
            }
            // Every argument up to the next option is a file.
            while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0)
                out.mergeFiles.push_back(argv[++i]);
            if (out.mergeFiles.empty()) return Fail("--lab-merge needs the files of the shards");
        } else if (arg == "--family") {
            const auto v = take();
            const auto f = v ? LabFamilyFromName(*v) : std::nullopt;
            // *v is only dereferenced once f is set, and f can only be set when v was present.
            if (!f) return Fail("--family needs one of " + FamilyNames() + (v ? "; not " + QuoteWord(*v) : ""));
            if (std::find(out.lab.families.begin(), out.lab.families.end(), *f) != out.lab.families.end())
                return Fail("--family " + *v + " is given twice");
            out.lab.families.push_back(*f);
        } else if (arg == "--count") {
            const auto n = WholeNumber<std::int64_t>(take());
            // Far past any run, and the sum over every family still fits.
            if (!n || *n < 1 || *n > 1'000'000'000'000)
                return Fail("--count needs a whole number of pairs from 1 to 1000000000000");
            out.lab.count = *n;
        } else if (arg == "--seed") {
            const auto n = WholeNumber<std::uint64_t>(take());
            if (!n) return Fail("--seed needs a whole number from 0 to 18446744073709551615");
            out.lab.seed = *n;
        } else if (arg == "--threads") {
            const auto n = WholeNumber<std::int32_t>(take());
            if (!n || *n < 1 || *n > 1024) return Fail("--threads needs a whole number from 1 to 1024");
            out.lab.threads = *n;
        } else if (arg == "--rules") {
            const auto v = take();
            if (!v) return Fail("--rules needs REL,ABS,SCALE (for example 1.0,0,none)");
            std::string why;
            const auto r = ParseFaceChoiceRules(*v, &why);
            if (!r) return Fail("--rules " + QuoteWord(*v) + ": " + why);
            out.lab.rules.push_back(*r);
        } else if (arg == "--shard") {
            // K/N, K counting from 0: shards 0/3, 1/3 and 2/3 make the whole run.
            const auto v = take();
            const std::size_t slash = v ? v->find('/') : std::string::npos;
            // For example, "1/3" gives slash 1, K 1 and N 3. A missing slash or either part not
            // being a whole number leaves that part empty and fails below.
            const auto k = slash == std::string::npos ? std::nullopt : WholeNumber<std::int32_t>(v->substr(0, slash));
            const auto n = slash == std::string::npos ? std::nullopt : WholeNumber<std::int32_t>(v->substr(slash + 1));
            if (!k || !n || *n < 1) return Fail("--shard needs K/N: the K-th of N slices, K from 0 to N-1");
            // K must fall in 0..N-1, so "3/3" is refused with the range 0 to 2.
            if (*k < 0 || *k >= *n)
                return Fail("--shard " + *v + ": K counts from 0 to " + std::to_string(*n - 1));
            out.lab.shard = *k;
            out.lab.shards = *n;
        } else if (arg == "--html") {
            const auto v = take();
            if (!v || v->empty()) return Fail("--html needs a path");
            out.labHtml = *v;
        } else {
            // Any argument not handled above, including a bare value with no option before it,
            // ends the parse.
            return Fail("unknown option \"" + arg + "\"");
        }
    }
    // The lab's own options mean nothing elsewhere.
    const bool lab = seen.count("--lab") > 0, merge = seen.count("--lab-merge") > 0;
    for (const char* o : {"--family", "--count", "--seed", "--rules", "--shard", "--threads", "--per-pair"})
        if (seen.count(o) && !lab) return Fail(std::string(o) + " goes with --lab");
    for (const char* o : {"--json", "--html"})
        if (seen.count(o) && !lab && !merge) return Fail(std::string(o) + " goes with --lab or --lab-merge");
    if (lab && merge) return Fail("--lab and --lab-merge cannot go together");
    // Only reachable with --lab, since the loop above already refuses --per-pair without it.
    if (seen.count("--per-pair") && !seen.count("--json")) return Fail("--per-pair goes with --json");
    if (lab || merge) {
        const char* me = lab ? "--lab" : "--lab-merge";
        for (const char* o : {"--case", "--shots", "--scale", "--batch", "--png"})
            if (seen.count(o)) return Fail(std::string(me) + " takes no " + o);
        if (merge && seen.count("--cases")) return Fail("--lab-merge takes no --cases");
        // Under --lab, a case file replaces the generated families, so the options that shape
        // those families are refused with it.
        if (lab && seen.count("--cases"))
            for (const char* o : {"--family", "--count", "--seed"})
                if (seen.count(o)) return Fail(std::string("--cases stands in for the families: no ") + o + " with it");
        // The case file goes to the lab only under --lab; a merge always gets an empty path.
        out.lab.casesPath = lab ? out.casesPath : "";
        out.kind = lab ? InspectArgs::Lab : InspectArgs::LabMerge;
        return out;
    }
    // Options that would mean nothing together are refused, not ignored.
    if (!out.pngDir.empty() && out.batchFile.empty()) return Fail("--png goes with --batch");
    if (!out.batchFile.empty()) {
        if (out.pair || !out.casesPath.empty()) return Fail("--batch takes no --case or --cases");
        if (seen.count("--shots") || seen.count("--scale")) return Fail("--batch takes no --shots or --scale");
        out.kind = InspectArgs::Batch;
    } else if (out.pair && !out.casesPath.empty()) {
        return Fail("--case and --cases cannot go together");
    }
    return out;
}

const std::vector<HelpLine>& InspectorHelpLines() {
    // Built once on first use; every call returns the same vector. An entry with an empty `what`
    // is a heading.
    static const std::vector<HelpLine> lines = {
        {"Mouse", ""},
        {"left-drag", "move the box under the pointer (on empty canvas: pan)"},
        {"right-drag, Shift+left-drag", "turn it about its centre"},
        {"wheel", "zoom at the pointer"},
        {"Ctrl+wheel", "scale the box under the pointer (else the selected one)"},
        {"middle-drag, Space+left-drag", "pan"},
        {"click on a sweep plot", "open the pair at that step"},
        {"Keys (for the selected box, outlined in white on the canvas)", ""},
        {"Tab, A, B, 1, 2", "select a box"},
        {"arrows", "move by one screen pixel (Shift: 10)"},
        {"Q, E", "turn 1 degree anticlockwise, clockwise (Shift: 15)"},
        {"J, L", "narrower, wider by one screen pixel (Shift: 10)"},
        {"K, I", "shorter, taller by one screen pixel (Shift: 10)"},
        {"PageDown, PageUp", "scale by 1/1.1, 1.1 (also keypad -, +)"},
        {"F", "fit both boxes"},
        {"G", "zoom to the contacts and the reference face"},
        {"S, Shift+S", "next, previous stage of the generator"},
        {"P", "show or hide the peer's contacts"},
        {"O", "show or hide the exact overlap"},
        {"N, Shift+N", "next, previous case of the open file"},
        {"C", "copy the case line: clipboard, standard output, the open file"},
        {"F12", "save a PNG of the window (in --shots DIR)"},
        {"R", "show or hide the contacts and reference face of the Lab panel's rules"},
        {"Home", "reset both boxes"},
        {"H, F1", "show or hide this help"},
        {"Escape", "close the help; quit"},
    };
    return lines;
}

std::string InspectorHelpText(std::size_t width) {
    constexpr std::size_t indent = 2, gap = 2;
    std::size_t keys = 0;
    for (const HelpLine& l : InspectorHelpLines())
        if (!l.what.empty()) keys = std::max(keys, l.keys.size());
    const std::size_t column = indent + keys + gap;
    // Never narrower than a word or two, whatever width is asked for.
    const std::size_t room = width > column + 20 ? width - column : 20;
    std::string out;
    for (const HelpLine& l : InspectorHelpLines()) {
        if (l.what.empty()) {
            out += l.keys + "\n";
            continue;
        }
        // column minus indent is at least the longest key, so the padding count cannot wrap below
        // zero.
        std::string row = std::string(indent, ' ') + l.keys + std::string(column - indent - l.keys.size(), ' ');
        // Word-wrap `what`, each further line starting in the same column.
        std::size_t used = 0, at = 0;
        while (at < l.what.size()) {
            std::size_t end = l.what.find(' ', at);
            if (end == std::string::npos) end = l.what.size();
            const std::string word = l.what.substr(at, end - at);
            // A row breaks only when it already holds a word, so a word longer than room still
            // sits alone on its line, unbroken.
            if (used > 0 && used + 1 + word.size() > room) {
                out += row + "\n";
                row = std::string(column, ' ');
                used = 0;
            }
            if (used > 0) row += ' ', ++used;
            row += word;
            used += word.size();
            // Skips the single space after the word. At the end, at moves past the string's size
            // and the loop stops.
            at = end + 1;
        }
        out += row + "\n";
    }
    return out;
}

std::string InspectUsage() {
    std::string s =
        "Usage: boxbed-inspect [--case LINE | --cases FILE] [--shots DIR] [--scale S]\n"
        "       boxbed-inspect --batch FILE [--png DIR]\n"
        "       boxbed-inspect --lab [--family NAME]... [--count N] [--seed S] [--rules R]...\n"
        "                      [--cases FILE] [--shard K/N] [--threads N] [--json] [--per-pair]\n"
        "                      [--html FILE]\n"
        "       boxbed-inspect --lab-merge FILE... [--json] [--html FILE]\n"
        "Shows two boxes, A and B, and the contacts CollideBoxes finds between them:\n"
        "each contact with its normal, the reference face, the incident edge, the side\n"
        "lines that clip it and every stage of the generator, beside the exact overlap\n"
        "(GEOS) and a peer engine's contacts (Chipmunk2D).\n"
        "\n"
        "Options (each also as --name=VALUE):\n"
        "  --case LINE   start from one case line (\"boxbed-case A x y angle w h B ...\")\n"
        "  --cases FILE  open a file of case lines; N and Shift+N step through it\n"
        "  --shots DIR   where F12 saves its PNG (default: the current folder)\n"
        "  --scale S     size of text and panels (default: from the display's DPI)\n"
        "  --batch FILE  no window: one JSON object per case line on standard output\n"
        "                (FILE - reads standard input)\n"
        "  --png DIR     with --batch: one 800x600 picture per case in DIR\n"
        "  -h, --help    print this and exit\n"
        "\n"
        "The lab (no window) judges generators over populations of pairs against the\n"
        "exact geometry and prints a table, one row per family and generator:\n"
        "  --lab           run it: every family, core, the given rules, chipmunk\n"
        "  --family NAME   only this family (again for more): random, resting, stacked,\n"
        "                  near-parallel, corner, exact-angles, touching, small-large, far\n"
        "  --count N       pairs per family (default 100000)\n"
        "  --seed S        the families' seed (default 1)\n"
        "  --rules R       also the generator with these face-choice rules REL,ABS,SCALE,\n"
        "                  SCALE own, larger, smaller or none (again for more: rules1, ...)\n"
        "  --cases FILE    the pairs of a case file instead of the families\n"
        "  --shard K/N     only the K-th of N interleaved slices, K from 0 to N-1\n"
        "  --threads N     threads to use (default: one per core)\n"
        "  --json          one JSON summary per family and generator instead of the table\n"
        "  --per-pair      with --json: one JSON object per pair and generator first\n"
        "  --html FILE     also write the report, one HTML page\n"
        "  --lab-merge FILE...  merge the --json output of shards (- reads standard input)\n"
        "\n"
        "Exit status: 0 when all is well (--batch: every recorded case agrees);\n"
        "1 when --batch finds a case whose record differs; 2 for a bad option, an\n"
        "unreadable case line or file, a file with no case line, a picture or\n"
        "standard output that cannot be written, or no window to open; --lab and\n"
        "--lab-merge: 0 after a full run, 2 for bad arguments or input.\n"
        "\n"
        "Controls:\n";
    // The controls are wrapped to 79 columns, matching the width of the usage text above.
    return s + InspectorHelpText(79);
}

}  // namespace boxbed
