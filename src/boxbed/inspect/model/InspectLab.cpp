/*
 * Turns the Lab panel's fields into lab settings, runs them on a LabSession and reads the results
 * back for the panel. The settings are made by writing the fields as command-line words and
 * handing them to ParseLabArgs, so the panel and the command line share one parser and its checks.
 * The window drives the rest: LabPanelCarryOut uses up the pending button request once, and
 * LabPanelPoll takes a finished result and clears the chosen cell. The worst-pair functions read
 * the chosen cell of the last result, and the overlay functions compare a rules field with the
 * inspector state's rules so the canvas overlay follows the field it came from.
 */
#include <boxbed/inspect/model/InspectLab.hpp>

#include <algorithm>
#include <thread>
#include <utility>

#include <boxbed/lab/LabArgs.hpp>
#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabFamilies.hpp>

namespace boxbed {

namespace {

// The empty list is a namespace-scope object, so the reference returned for "no cell" stays valid
// after the call.
const std::vector<LabWorst> kNoWorst;

}  // namespace

std::optional<LabSettings> LabPanelSettings(const LabPanelState& lab, std::string* why) {
    // The reason is written only when the caller passed somewhere to put it.
    const auto fail = [why](std::string text) -> std::optional<LabSettings> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    // The fields as the lab's command line words them: the settings are made
    // in one place, for the command line, this panel and Python alike.
    std::vector<std::string> words;
    // Ticked families are written in kLabFamilies order, one "--family" word pair each.
    for (std::size_t i = 0; i < kLabFamilies.size(); ++i)
        if (lab.families[i]) words.insert(words.end(), {"--family", LabFamilyName(kLabFamilies[i])});
    // No family would mean every family to the run: a cleared list is not that.
    if (words.empty()) return fail("no family chosen");
    if (lab.count < 1) return fail("pairs per family: at least 1");
    // The seed is written as its decimal value and left for ParseLabArgs to read back.
    words.insert(words.end(), {"--count", std::to_string(lab.count), "--seed", std::to_string(lab.seed)});
    std::vector<std::string> specs;
    if (lab.core) specs.push_back("core");
    // Each field is parsed and then formatted again, so the specifier carries the parsed form. The
    // first field that fails to read stops everything, with a 1-based field number in the message.
    for (std::size_t i = 0; i < lab.rules.size(); ++i) {
        std::string reason;
        const auto rules = ParseFaceChoiceRules(lab.rules[i], &reason);
        if (!rules) return fail("rules" + std::to_string(i + 1) + ": " + reason);
        specs.push_back("rules:" + FormatFaceChoiceRules(*rules));
    }
    // Chipmunk is added only when it is ticked and the lab reports it as built in.
    if (lab.chipmunk && LabContenderBuiltIn("chipmunk")) specs.push_back("chipmunk");
    // The command line's contenders, beside the panel's own.
    specs.insert(specs.end(), lab.contenders.begin(), lab.contenders.end());
    // With core off, no rules fields, no chipmunk and no command-line contenders, there is nothing
    // to run.
    if (specs.empty()) return fail("no contender chosen");
    for (const std::string& specifier : specs) words.insert(words.end(), {"--contender", specifier});
    // One core is left to the window, so that the canvas stays live.
    const unsigned threads = std::max(2u, std::thread::hardware_concurrency()) - 1;
    words.insert(words.end(), {"--threads", std::to_string(threads)});
    const LabArgs args = ParseLabArgs(words);
    // Any parse outcome other than a run gives up with the parser's own message.
    if (args.kind != LabArgs::Run) return fail(args.message);
    return args.settings;
}

bool LabPanelStart(LabPanelState& lab, LabSession& session) {
    // The busy check comes first, so the fields are not read while a run is going on.
    if (LabSessionBusy(session)) {
        lab.problem = "a run is going on";
        return false;
    }
    std::string why;
    const std::optional<LabSettings> settings = LabPanelSettings(lab, &why);
    if (!settings) {
        lab.problem = why;
        return false;
    }
    lab.problem.clear();
    lab.cell = {};
    return LabSessionStart(session, *settings);
}

bool LabPanelPoll(LabPanelState& lab, LabSession& session) {
    // Nothing is returned until the session has a finished result; when it has one, it also fills
    // in the settings that run used.
    std::optional<LabResult> result = LabSessionTake(session, &lab.resultSettings);
    if (!result) return false;
    // An empty error clears any earlier problem.
    lab.problem = result->error;
    lab.result = std::move(*result);
    lab.ran = true;
    // The chosen row indexed the old result's summaries, so it is dropped with them.
    lab.cell = {};
    return true;
}

void LabPanelCarryOut(LabPanelState& lab, LabSession& session) {
    // The request is reset to None before it is acted on, so it is carried out once even when the
    // start fails.
    switch (std::exchange(lab.request, LabRequest::None)) {
        case LabRequest::Run: LabPanelStart(lab, session); break;
        case LabRequest::Cancel: LabSessionCancel(session); break;
        case LabRequest::None: break;
    }
}

std::string LabWorstOrigin(const LabWorst& w) {
    // A non-negative index means the pair came from a family, for example "pair 12"; otherwise the
    // case line number is used.
    return w.index >= 0 ? "pair " + std::to_string(w.index) : "line " + std::to_string(w.line);
}

const std::vector<LabWorst>& LabPanelWorst(const LabPanelState& lab) {
    const auto& rows = lab.result.summaries;
    // Row -1 (no choice) or a row past the end of the result gives the empty list.
    if (lab.cell.row < 0 || lab.cell.row >= std::int32_t(rows.size())) return kNoWorst;
    const auto& worst = rows[std::size_t(lab.cell.row)].worst;
    // The metric is looked up by its JSON name; an unknown metric also gives the empty list.
    const auto it = worst.find(lab.cell.metric);
    return it == worst.end() ? kNoWorst : it->second;
}

std::optional<InspectEvent> LabPanelWorstEvent(const LabPanelState& lab, std::size_t k) {
    const std::vector<LabWorst>& worst = LabPanelWorst(lab);
    if (k >= worst.size()) return std::nullopt;
    // The row is not checked again: a non-empty list comes back only for a row in range.
    const LabSummary& r = lab.result.summaries[std::size_t(lab.cell.row)];
    InspectEvent e;
    e.kind = InspectEventKind::OpenCaseLine;
    e.text = worst[k].caseLine;
    // The contender is shown beside the core's own contacts.
    e.contender = r.contender.specifier;
    // k is shown 1-based, for example "worst <metric> 1 of <family>, <name> (pair 12)".
    e.what = "worst " + lab.cell.metric + " " + std::to_string(k + 1) + " of " + r.family + ", " + r.contender.name +
             " (" + LabWorstOrigin(worst[k]) + ")";
    return e;
}

bool LabPanelOpenWorst(InspectorState& s, const LabPanelState& lab, std::size_t k) {
    const std::optional<InspectEvent> e = LabPanelWorstEvent(lab, k);
    // InspectorOpenCaseLine shows its own failure on the canvas; when there is no event, the call
    // is skipped.
    return e && InspectorOpenCaseLine(s, e->text, e->what);
}

std::optional<InspectEvent> LabPanelOverlayEvent(const LabPanelState& lab, std::size_t field, std::string* why) {
    if (field >= lab.rules.size()) {
        // The field number in the message is 1-based.
        if (why) *why = "no rules field " + std::to_string(field + 1);
        return std::nullopt;
    }
    // A parse failure writes its reason through `why`.
    const std::optional<FaceChoiceRules> rules = ParseFaceChoiceRules(lab.rules[field], why);
    if (!rules) return std::nullopt;
    InspectEvent e;
    e.kind = InspectEventKind::SetRules;
    e.rules = *rules;
    return e;
}

bool LabPanelOverlaid(const LabPanelState& lab, const InspectorState& state, std::size_t field) {
    const auto e = LabPanelOverlayEvent(lab, field);
    // A field whose text does not read is never counted as the overlay's.
    return e && e->rules == state.rules;
}

std::optional<InspectEvent> LabPanelCommitRules(LabPanelState& lab, const InspectorState& state, std::size_t field,
                                                std::string text) {
    if (field >= lab.rules.size()) return std::nullopt;
    // This is checked against the old text before it is replaced, so the overlay follows the field
    // it was on.
    const bool overlaid = LabPanelOverlaid(lab, state, field);
    lab.rules[field] = std::move(text);
    if (!overlaid) return std::nullopt;
    const auto e = LabPanelOverlayEvent(lab, field);
    // No event is made when the new text does not read or reads as the rules already overlaid, so
    // the canvas is not given a change it already has.
    if (!e || e->rules == state.rules) return std::nullopt;
    return e;
}

}  // namespace boxbed
