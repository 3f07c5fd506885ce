// InspectLab: the Lab in the inspector, less its drawing: the fields the
// panel edits (families, count, seed, rules and contenders), the settings
// they make, a run started on and taken from the lab's session, and the
// worst pairs of the last run, each of which opens on the canvas.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/lab/LabRun.hpp>
#include <boxbed/lab/LabSession.hpp>
#include <boxbed/lab/LabSummary.hpp>

namespace boxbed {

// Pairs per family that the panel starts with: a run of a few seconds; the
// command line's default is for scripts, not for a window.
inline constexpr std::int64_t kLabPanelCount = 10000;

// The column of the results table a click chose: a metric's JSON name.
struct LabCell {
    std::int32_t row = -1;  // the summary's place in the result; -1 for none
    std::string metric;
};

// What the panel's buttons asked of the session; the window carries it out.
enum class LabRequest { None, Run, Cancel };

struct LabPanelState {
    std::array<bool, 9> families{true, true, true, true, true, true, true, true, true};  // as kLabFamilies
    std::int64_t count = kLabPanelCount;
    std::uint64_t seed = 1;
    bool core = true;
    bool chipmunk = true;
    // One `rules` generator each, as last committed (Enter, or leaving the
    // field). The rules the canvas overlays (R) are the state's alone: a
    // field is the overlay's while its rules are those.
    std::vector<std::string> rules{"1.0,0,none"};
    std::int32_t editing = -1;  // the field being typed in, whose text is `draft` until committed
    std::string draft;
    std::vector<std::string> contenders;           // --contender specs, run beside the panel's own
    LabRequest request = LabRequest::None;

    bool ran = false;            // a run has finished (or been cancelled)
    LabResult result;            // the last finished run's
    LabSettings resultSettings;  // and what it ran with
    LabCell cell;                // the chosen cell, whose worst pairs are listed
    std::string problem;         // why the last Run did not start, or the run's error
};

// The settings the panel's fields make, or nothing and why ("rules 2: ...",
// "no family chosen", ...). Each rules field is read by ParseFaceChoiceRules.
std::optional<LabSettings> LabPanelSettings(const LabPanelState& lab, std::string* why = nullptr);

// Starts a run of the fields' settings on `session`; false (and `problem`
// set) when one is going on already or the fields make no settings.
bool LabPanelStart(LabPanelState& lab, LabSession& session);
// Takes the session's result once its run is over: true on the call that does.
bool LabPanelPoll(LabPanelState& lab, LabSession& session);
// Carries out what the panel's buttons asked (Run, Cancel), once.
void LabPanelCarryOut(LabPanelState& lab, LabSession& session);

// The worst pairs of the chosen cell, worst first; empty for none.
const std::vector<LabWorst>& LabPanelWorst(const LabPanelState& lab);
// What opens worst pair `k` of the chosen cell on the canvas, for the
// reducer; nothing past the list.
std::optional<InspectEvent> LabPanelWorstEvent(const LabPanelState& lab, std::size_t k);
// Opens worst pair `k` of the chosen cell on the canvas, as that event does;
// false, and why on the canvas, when it cannot.
bool LabPanelOpenWorst(InspectorState& state, const LabPanelState& lab, std::size_t k);
// Where a worst pair came from: its index in the family or its line.
std::string LabWorstOrigin(const LabWorst& worst);

// What makes field `field`'s rules the ones the canvas overlays; nothing
// (and why) when its text does not read or there is no such field.
std::optional<InspectEvent> LabPanelOverlayEvent(const LabPanelState& lab, std::size_t field,
                                                 std::string* why = nullptr);
// Whether field `field`'s rules are the ones the canvas overlays.
bool LabPanelOverlaid(const LabPanelState& lab, const InspectorState& state, std::size_t field);
// Commits `text` to field `field`. When that field was the overlay's and the
// text reads, the event that moves the overlay with it; otherwise nothing
// (the canvas keeps the rules it had).
std::optional<InspectEvent> LabPanelCommitRules(LabPanelState& lab, const InspectorState& state, std::size_t field,
                                                std::string text);

}  // namespace boxbed
