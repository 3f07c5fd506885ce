/*
 * Turns the lab's words into one LabArgs in a single pass, then checks how the options combine.
 * Each word beginning "--" is split at its first "=", help returns at once, and every other option
 * either sets a field or returns a LabArgs of kind Error with a message. `seen` records which
 * options appeared; the checks after the loop use it to reject clashing combinations. When only
 * --rules is given, it also places those rules among the default contenders. LabUsage is the
 * matching help text.
 */
#include <boxbed/lab/LabArgs.hpp>

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabSummary.hpp>

namespace boxbed {

namespace {

// Every rejection comes through here: the kind is Error and the message says why. The other fields
// keep their defaults, so a caller reads only the message.
LabArgs Fail(std::string why) {
    LabArgs a;
    a.kind = LabArgs::Error;
    a.message = std::move(why);
    return a;
}

// A whole decimal number, nothing before or after it.
template <class Int>
std::optional<Int> WholeNumber(const std::optional<std::string>& v) {
    // from_chars accepts no leading space or "+", and unsigned types take no "-", so "--seed -1"
    // is refused rather than wrapping round.
    Int n{};
    if (!v || v->empty()) return std::nullopt;
    // A value too large for Int comes back as an error code, so "5000000000" for an int32_t option
    // gives nullopt, not a clipped number.
    const auto r = std::from_chars(v->data(), v->data() + v->size(), n);
    // A partial parse is refused as well: "12x" or "1e6" stops before the end, so ptr is not at
    // the end of the string.
    if (r.ec != std::errc() || r.ptr != v->data() + v->size()) return std::nullopt;
    return n;
}

std::string FamilyNames() {
    std::string names;
    // The first name gets no separator, so the result reads "a, b, c" in the order kLabFamilies
    // lists the families.
    for (const LabFamily f : kLabFamilies) names += std::string(names.empty() ? "" : ", ") + LabFamilyName(f);
    return names;
}

}  // namespace

LabArgs ParseLabArgs(const std::vector<std::string>& words) {
    LabArgs out;
    std::set<std::string> seen;
    bool merge = false;
    const std::size_t n = words.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A copy, because a word of the form "--name=value" is cut back to its name below.
        std::string arg = words[i];
        // "--name=value" or "--name value".
        std::optional<std::string> value;
        // Only words that begin with "--" are split. "-h=1" therefore stays whole and ends as an
        // unknown option, and "--rules=a=b" gets the value "a=b". An empty value, as in
        // "--cases=", still counts as given.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
        }
        if (arg == "--help" || arg == "-h") {
            // Help wins over any option that comes later, but an error in an earlier word has
            // already returned.
            if (value) return Fail(arg + " takes no value");
            LabArgs h;
            h.kind = LabArgs::Help;
            return h;
        }
        // A merge takes its files before or after its options.
        if (merge && arg.rfind("--", 0) != 0) {
            out.mergeFiles.push_back(arg);
            continue;
        }
        // A second one would silently win over the first (--family,
        // --contender and --rules add up instead).
        const bool once = arg == "--cases" || arg == "--lab" || arg == "--lab-merge" || arg == "--count" ||
                          arg == "--seed" || arg == "--json" || arg == "--per-pair" || arg == "--html" ||
                          arg == "--shard" || arg == "--threads" || arg == "--repetitions" || arg == "--referee" ||
                          arg == "--worst";
        // insert reports false for a name that is already present, so the second --count, for
        // example, fails here.
        if (once && !seen.insert(arg).second) return Fail(arg + " is given twice");
        // Repeatable options are recorded only so that the checks after the loop can see them.
        if (arg == "--family" || arg == "--rules" || arg == "--contender") seen.insert(arg);
        // The option's value: after "=", else the next word.
        auto take = [&]() -> std::optional<std::string> {
            // take consumes the next word by advancing i, so that word is never parsed as an
            // option. A value that looks like an option is still a value: in "--cases --json",
            // "--json" is the path.
            if (value) return value;
            if (i + 1 >= n) return std::nullopt;
            return words[++i];
        };
        // --lab sets nothing; its entry in `seen` matters only to the merge check below.
        if (arg == "--lab" || arg == "--json" || arg == "--per-pair") {
            if (value) return Fail(arg + " takes no value");
            if (arg == "--json") out.json = true;
            if (arg == "--per-pair") out.settings.perPair = true;
        } else if (arg == "--lab-merge") {
            merge = true;
            // "--lab-merge=a.json" gives the first file. More files may follow as separate words.
            if (value) {
                if (value->empty()) return Fail("--lab-merge needs the files of the shards");
                out.mergeFiles.push_back(*value);
            }
        } else if (arg == "--cases") {
            const auto v = take();
            if (!v || v->empty()) return Fail("--cases needs a path");
            out.settings.casesPath = *v;
        } else if (arg == "--family") {
            const auto v = take();
            // f is empty both when the value is missing and when the name is unknown, so both
            // cases get the same message.
            const auto f = v ? LabFamilyFromName(*v) : std::nullopt;
            if (!f) return Fail("--family needs one of " + FamilyNames() + (v ? "; not " + QuoteWord(*v) : ""));
            // Naming a family twice is refused rather than running it twice.
            if (std::find(out.settings.families.begin(), out.settings.families.end(), *f) != out.settings.families.end())
                return Fail("--family " + *v + " is given twice");
            out.settings.families.push_back(*f);
        } else if (arg == "--count") {
            // Parsed as int64_t, so every count from 1 to 10^12 fits, and anything larger, zero or
            // negative is refused by the check below.
            const auto v = WholeNumber<std::int64_t>(take());
            // Far past any run, and the sum over every family still fits.
            if (!v || *v < 1 || *v > 1'000'000'000'000)
                return Fail("--count needs a whole number of pairs from 1 to 1000000000000");
            out.settings.count = *v;
        } else if (arg == "--seed") {
            const auto v = WholeNumber<std::uint64_t>(take());
            // Any 64-bit value is a seed, 0 included.
            if (!v) return Fail("--seed needs a whole number from 0 to 18446744073709551615");
            out.settings.seed = *v;
        } else if (arg == "--threads") {
            const auto v = WholeNumber<std::int32_t>(take());
            if (!v || *v < 1 || *v > 1024) return Fail("--threads needs a whole number from 1 to 1024");
            out.settings.threads = *v;
        } else if (arg == "--repetitions") {
            const auto v = WholeNumber<std::int32_t>(take());
            if (!v || *v < 1 || *v > 1000) return Fail("--repetitions needs a whole number from 1 to 1000");
            out.settings.repetitions = *v;
        } else if (arg == "--referee") {
            const auto v = take();
            // Only the exact lower-case words are accepted.
            if (!v || (*v != "boxes" && *v != "geos"))
                return Fail("--referee needs boxes or geos" + (v ? "; not " + QuoteWord(*v) : std::string()));
            // "boxes" sets geos to false, so a later default cannot be mistaken for an explicit
            // choice; each is allowed once.
            out.settings.geos = *v == "geos";
        } else if (arg == "--rules" || arg == "--contender") {
            const auto v = take();
            if (!v || v->empty())
                return Fail(arg == "--rules" ? "--rules needs REL,ABS,SCALE (for example 1.0,0,none)"
                                             : "--contender needs core, chipmunk, recorded, rules:REL,ABS,SCALE or a "
                                               "library's PATH[:OPTIONS]");
            // "--rules R" becomes the specifier "rules:R", so it reads exactly like "--contender
            // rules:R" from here on.
            std::string specifier = arg == "--rules" ? "rules:" + *v : *v;
            if (specifier.rfind("rules:", 0) == 0) {
                // Checked here, so that a mistyped rule is a bad argument.
                std::string why;
                // substr(6) skips the six characters of "rules:", leaving only REL,ABS,SCALE for
                // the rule parser.
                if (!ParseFaceChoiceRules(std::string_view(specifier).substr(6), &why))
                    return Fail(arg + " " + QuoteWord(*v) + ": " + why);
            }
            // Contenders keep the order in which they were given.
            out.settings.contenders.push_back(std::move(specifier));
        } else if (arg == "--shard") {
            // K/N, K counting from 0: shards 0/3, 1/3 and 2/3 make the whole run.
            const auto v = take();
            const std::size_t slash = v ? v->find('/') : std::string::npos;
            // For "2/3": k = 2 and s = 3. "3" has no slash and "/3" has an empty K, and both fail
            // the next check.
            const auto k = slash == std::string::npos ? std::nullopt : WholeNumber<std::int32_t>(v->substr(0, slash));
            const auto s = slash == std::string::npos ? std::nullopt : WholeNumber<std::int32_t>(v->substr(slash + 1));
            // N must be at least 1, so "1/0" is refused before the range check divides nothing.
            if (!k || !s || *s < 1) return Fail("--shard needs K/N: the K-th of N slices, K from 0 to N-1");
            // "3/3" gives "K counts from 0 to 2", and "-1/3" fails here too because it parses as
            // -1.
            if (*k < 0 || *k >= *s) return Fail("--shard " + *v + ": K counts from 0 to " + std::to_string(*s - 1));
            out.settings.shard = *k;
            out.settings.shards = *s;
        } else if (arg == "--worst") {
            const auto v = take();
            // The last colon splits contender from metric, so a library path with options keeps
            // its own colons: "lib.so:x:missed" names contender "lib.so:x" and metric "missed".
            const std::size_t colon = v ? v->rfind(':') : std::string::npos;
            const LabMetricInfo* metric =
                colon == std::string::npos ? nullptr : LabMetricNamed(std::string_view(*v).substr(colon + 1));
            // Only counts and distributions keep worst pairs.
            if (colon == 0 || !metric ||
                (metric->kind != LabMetricInfo::Count && metric->kind != LabMetricInfo::Distribution))
                return Fail("--worst needs CONTENDER:METRIC, METRIC one with worst pairs (missed, normal_error, ...)" +
                            (v ? "; not " + QuoteWord(*v) : std::string()));
            // Kept whole; it is split again at its last colon when the worst pair is looked up.
            out.worst = *v;
        } else if (arg == "--html") {
            const auto v = take();
            if (!v || v->empty()) return Fail("--html needs a path");
            out.html = *v;
        } else {
            // This branch also takes single-dash words other than -h, and plain words outside a
            // merge.
            return Fail("unknown option " + QuoteWord(arg));
        }
    }
    // The rules alone stand beside what a run does by default, as they
    // always have: core first, chipmunk last.
    if (!seen.count("--contender") && seen.count("--rules")) {
        std::vector<std::string> specs = LabDefaultContenderSpecs();
        specs.insert(specs.begin() + 1, out.settings.contenders.begin(), out.settings.contenders.end());
        out.settings.contenders = std::move(specs);
    }
    // Checked through `seen` and not through settings.perPair, so the check holds wherever --json
    // appeared among the words.
    if (seen.count("--per-pair") && !out.json) return Fail("--per-pair goes with --json");
    if (seen.count("--worst") && out.json) return Fail("--worst prints a case line: not with --json");
    if (merge) {
        // The one would silently lose to the other.
        if (seen.count("--lab")) return Fail("--lab and --lab-merge cannot go together");
        // --json, --html and --worst are the only options a merge takes beyond its files.
        for (const char* o : {"--family", "--count", "--seed", "--rules", "--contender", "--shard", "--threads",
                              "--per-pair", "--cases", "--repetitions", "--referee"})
            if (seen.count(o)) return Fail(std::string("--lab-merge takes no ") + o);
        // Also catches a bare "--lab-merge" with no files after it.
        if (out.mergeFiles.empty()) return Fail("--lab-merge needs the files of the shards");
        out.kind = LabArgs::Merge;
        return out;
    }
    // --contender and --rules still go with --cases; only the options that describe the families
    // are refused.
    if (seen.count("--cases"))
        for (const char* o : {"--family", "--count", "--seed"})
            if (seen.count(o)) return Fail(std::string("--cases stands in for the families: no ") + o + " with it");
    // The kind is still Run, its default.
    return out;
}

std::string LabUsage(const std::string& program) {
    // "Usage: " is seven characters, matching the seven spaces that start each following line; pad
    // adds the program name's width, so continuation lines line up under the first option.
    const std::string pad(program.size(), ' ');
    return "Usage: " + program + " [--family NAME]... [--count N] [--seed S] [--contender SPEC]...\n"
           "       " + pad + " [--rules R]... [--cases FILE] [--shard K/N] [--threads N]\n"
           "       " + pad + " [--repetitions N] [--referee boxes|geos] [--json [--per-pair]]\n"
           "       " + pad + " [--html FILE]\n"
           "       " + program + " --lab-merge FILE... [--json] [--html FILE]\n"
           "The lab judges contact generators (contenders) over populations of box pairs\n"
           "against the exact geometry, and prints a table: one row per family and\n"
           "contender.\n"
           "\n"
           "Options (each also as --name=VALUE):\n"
           "  --family NAME     only this family (again for more): random, resting, stacked,\n"
           "                    near-parallel, corner, exact-angles, touching, small-large, far\n"
           "  --count N         pairs per family (default 100000)\n"
           "  --seed S          the families' seed (default 1)\n"
           "  --contender SPEC  judge this contender (again for more); without any: core and\n"
           "                    chipmunk. SPEC is core, chipmunk, recorded (the contacts the\n"
           "                    --cases file records), rules:REL,ABS,SCALE (the generator\n"
           "                    with other face-choice rules, SCALE own, larger, smaller or\n"
           "                    none), or PATH[:OPTIONS]: a library exporting\n"
           "                    boxbed_contender_v1 (<boxbed/contender.h>); a SPEC holding a /\n"
           "                    or ending in .so is a path\n"
           "  --rules R         short for --contender rules:R (alone: beside core and\n"
           "                    chipmunk); named rules1, rules2, ...\n"
           "  --cases FILE      the pairs of a case file instead of the families (- reads\n"
           "                    standard input)\n"
           "  --shard K/N       only the K-th of N interleaved slices, K from 0 to N-1\n"
           "  --threads N       threads to use (default: one per core)\n"
           "  --repetitions N   timed rounds for ns/pair, each in a fresh order (default 7)\n"
           "  --referee R       boxes (the referee made for two boxes, default) or geos\n"
           "  --json            one JSON summary per family and contender instead of the table\n"
           "  --per-pair        with --json: one JSON row per pair and contender first\n"
           "  --html FILE       also write the report, one HTML page\n"
           "  --worst C:METRIC  print only the case line of contender C's worst pair on METRIC\n"
           "                    (missed, phantom, invalid, normal_error, depth_error, outside,\n"
           "                    swap_angle, swap_points, shift, jump), for boxbed-inspect --case\n"
           "  --lab-merge FILE...  merge the --json output of shards (- reads standard input)\n"
           "  -h, --help        print this and exit\n"
           "\n"
           "Exit status: 0 after a full run; 2 for bad arguments or input, a contender\n"
           "that cannot be loaded, or output that cannot be written. A contender that\n"
           "crashes the lab leaves its batch in boxbed-lab-crash-NAME-PID.txt, and the\n"
           "lab ends with the same signal.\n";
}

}  // namespace boxbed
