/*
 * Turns the inspector's command line into an InspectArgs and writes its help. ParseInspectArgs
 * first scans for the lab's words, which take over the whole command line. Otherwise it reads one
 * option at a time, taking each value after "=" or from the next argument. It refuses repeats,
 * unknown options and missing or bad values. It then refuses combinations that mean nothing
 * together and marks a --batch run as Batch. One static table of controls feeds both the wrapped
 * terminal text and the usage that --help prints.
 */
#include <boxbed/inspect/model/InspectArgs.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

#include <boxbed/inspect/model/InspectCases.hpp>

namespace boxbed {

namespace {

// Every field but kind and message keeps its default.
InspectArgs Fail(std::string why) {
    InspectArgs a;
    a.kind = InspectArgs::Error;
    a.message = std::move(why);
    return a;
}

}  // namespace

// The lab check runs before any other option is read, so a lab word anywhere wins: "--bogus --lab"
// goes to the lab rather than failing, and labWords holds every argument but the program name.
InspectArgs ParseInspectArgs(int argc, const char* const* argv) {
    InspectArgs out;
    // The lab is the lab's own program's: its words are handed over whole.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // rfind at position 0 is a starts-with test: "--lab-merge=x" matches, "--lab-mergex" does
        // not.
        if (arg == "--lab" || arg == "--lab-merge" || arg.rfind("--lab-merge=", 0) == 0) {
            out.kind = InspectArgs::Lab;
            out.labWords.assign(argv + 1, argv + argc);
            return out;
        }
    }
    // Names of the options met so far: a repeat of a single-use option fails, and the --batch
    // checks below use it to tell --shots and --scale given from their defaults.
    std::set<std::string> seen;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // "--name=value" or "--name value".
        std::optional<std::string> value;
        // Only words starting with "--" are split, at the first "=": "--png=a=b" gives the value
        // "a=b", while "-h=x" is left whole and ends as an unknown option.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // Help returns at once, so options after it are not checked: "--help --bogus" prints help
        // while "--bogus --help" fails on --bogus.
        if (arg == "--help" || arg == "-h") {
            if (value) return Fail(arg + " takes no value");
            InspectArgs h;
            h.kind = InspectArgs::Help;
            return h;
        }
        // A second one would silently win over the first (--contender adds up).
        const bool known = arg == "--case" || arg == "--cases" || arg == "--shots" || arg == "--batch" ||
                           arg == "--png" || arg == "--scale";
        // set::insert reports false for a name already held, which is the repeat.
        if (known && !seen.insert(arg).second) return Fail(arg + " is given twice");
        if (arg == "--contender") seen.insert(arg);
        // The option's value: after "=", else the next argument.
        auto take = [&]() -> std::optional<std::string> {
            if (value) return value;
            if (i + 1 >= argc) return std::nullopt;
            // Taking the next argument advances i, so the loop does not read it again as an
            // option; it is taken whatever it looks like, so "--png --batch" makes "--batch" the
            // folder.
            return std::string(argv[++i]);
        };
        if (arg == "--case") {
            const auto line = take();
            if (!line) return Fail("--case needs a line printed by key C");
            std::string why;
            const auto c = ReadCaseLine(*line, &why);
            if (!c) return Fail("--case: " + why);
            // Only the bodies are kept; the results recorded in the line are dropped.
            out.pair = c->pair;
        } else if (arg == "--cases" || arg == "--shots" || arg == "--batch" || arg == "--png") {
            const auto v = take();
            // An empty value fails either way, as "--png=" or as an empty next argument.
            if (!v || v->empty()) return Fail(arg + " needs a path");
            if (arg == "--cases") out.casesPath = *v;
            if (arg == "--shots") out.shotsDir = *v;
            if (arg == "--batch") out.batchFile = *v;
            if (arg == "--png") out.pngDir = *v;
        } else if (arg == "--scale") {
            const auto v = take();
            char* end = nullptr;
            // strtod must use the whole value and land in range; the negated test also refuses
            // NaN, whose comparisons are all false: "2x" stops at "x", and "nan" and "inf" fall
            // outside.
            const double s = v ? std::strtod(v->c_str(), &end) : 0;
            if (!v || end == v->c_str() || *end != '\0' || !(s >= 0.5 && s <= 4))
                return Fail("--scale needs a number from 0.5 to 4");
            out.uiScale = s;
        } else if (arg == "--contender") {
            const auto v = take();
            if (!v || v->empty())
                return Fail("--contender needs core, chipmunk, rules:REL,ABS,SCALE or a library's PATH[:OPTIONS]");
            // Repeats are allowed here; each spec is kept in the order given.
            out.contenders.push_back(*v);
        } else {
            return Fail("unknown option \"" + arg + "\"");
        }
    }
    // Options that would mean nothing together are refused, not ignored.
    if (!out.pngDir.empty() && out.batchFile.empty()) return Fail("--png goes with --batch");
    // --shots and --scale are checked through seen because their fields start at "." and 0, values
    // that could also have been given; --case and --cases are checked through the values they set,
    // which are never empty once given.
    if (!out.batchFile.empty()) {
        if (out.pair || !out.casesPath.empty()) return Fail("--batch takes no --case or --cases");
        if (seen.count("--shots") || seen.count("--scale")) return Fail("--batch takes no --shots or --scale");
        out.kind = InspectArgs::Batch;
    } else if (out.pair && !out.casesPath.empty()) {
        // Without --batch the window starts from one case or one file, not both.
        return Fail("--case and --cases cannot go together");
    }
    return out;
}

// A function-local static, built on first call; headings are the entries whose what is empty,
// which is how InspectorHelpText tells them apart.
const std::vector<HelpLine>& InspectorHelpLines() {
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
    // Headings are left out of the width, so their long text does not push the column out: the
    // widest keys are "middle-drag, Space+left-drag", 28 characters, so column is 2 + 28 + 2 = 32;
    // at width 79 room is 47, and any width up to 52 gives room 20.
    const std::size_t column = indent + keys + gap;
    // Never narrower than a word or two, whatever width is asked for.
    const std::size_t room = width > column + 20 ? width - column : 20;
    std::string out;
    for (const HelpLine& l : InspectorHelpLines()) {
        if (l.what.empty()) {
            out += l.keys + "\n";
            continue;
        }
        // The keys are padded out to the column; the padding is at least gap spaces, since column
        // is built from the widest keys.
        std::string row = std::string(indent, ' ') + l.keys + std::string(column - indent - l.keys.size(), ' ');
        // Word-wrap `what`, each further line starting in the same column.
        std::size_t used = 0, at = 0;
        while (at < l.what.size()) {
            std::size_t end = l.what.find(' ', at);
            if (end == std::string::npos) end = l.what.size();
            const std::string word = l.what.substr(at, end - at);
            // A word starts a new line only when the row already holds one, so a word longer than
            // room still goes out whole on a line of its own.
            if (used > 0 && used + 1 + word.size() > room) {
                out += row + "\n";
                // Further lines start with blanks up to column, so the wrapped text sits under the
                // first line's.
                row = std::string(column, ' ');
                used = 0;
            }
            if (used > 0) row += ' ', ++used;
            row += word;
            used += word.size();
            // Skips the space; after the last word end equals the size, so at passes it and the
            // loop ends.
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
        "       boxbed-inspect --lab ... | --lab-merge ...   (as boxbed-lab; see boxbed-lab --help)\n"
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
        "  --contender SPEC  also draw this contender's contacts and normal, in its own\n"
        "                colour (again for more): core, chipmunk, rules:REL,ABS,SCALE, or a\n"
        "                library's PATH[:OPTIONS] exporting boxbed_contender_v1; with --batch\n"
        "                each case's JSON gets its answer under \"contenders\"\n"
        "\n"
        "The lab (no window) is boxbed-lab's: --lab and --lab-merge hand every word\n"
        "over to it, and boxbed-lab --help says what they take.\n"
        "\n"
        "Exit status: 0 when all is well (--batch: every recorded case agrees);\n"
        "1 when --batch finds a case whose record differs; 2 for a bad option, an\n"
        "unreadable case line or file, a file with no case line, a picture or\n"
        "standard output that cannot be written, a contender that cannot be loaded,\n"
        "or no window to open.\n"
        "\n"
        "Controls:\n";
    // The controls are wrapped to 79 columns to sit under the usage text.
    return s + InspectorHelpText(79);
}

}  // namespace boxbed
