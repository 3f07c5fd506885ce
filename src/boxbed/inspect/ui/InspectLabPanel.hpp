// InspectLabPanel: the Lab in the inspector's window: the families, count,
// seed, rules and contenders to run; the run itself in a worker thread with
// a progress bar and Cancel, so that the canvas stays live; the results
// table, whose cells list a metric's worst pairs, each of which opens on the
// canvas; and the rules the canvas overlays beside the core's (R).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/lab/LabRun.hpp>
#include <boxbed/lab/LabSummary.hpp>

namespace boxbed {

// What runs a lab: RunLab, or a stand-in that a test hands the panel.
using LabRunner = std::function<LabResult(const LabSettings&, LabProgress*)>;

// Pairs per family that the panel starts with: a run of a few seconds; the
// command line's default is for scripts, not for a window.
inline constexpr std::int64_t kLabPanelCount = 10000;

// A run in its worker thread. The worker touches only `progress` and what
// it returns through the future; destroying the job cancels the run and
// waits for the worker, so that no thread outlives the panel.
struct LabJob {
    LabProgress progress;
    std::future<LabResult> result;
    LabSettings settings;
    LabJob() = default;
    LabJob(const LabJob&) = delete;
    LabJob& operator=(const LabJob&) = delete;
    ~LabJob();
};

// The column of the results table a click chose: a metric's JSON name.
struct LabCell {
    std::int32_t row = -1;  // the summary's place in the result; -1 for none
    std::string metric;
};

// Where the panel drew its clickable parts in the last frame, in window
// pixels (empty when not drawn), so that the window's tests can click them.
struct LabRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
};
struct LabPanelLayout {
    LabRect header, run, cancel;
    std::vector<std::pair<LabCell, LabRect>> cells;
    std::vector<LabRect> worst;
};

struct LabPanelState {
    std::array<bool, 9> families{true, true, true, true, true, true, true, true, true};  // as kLabFamilies
    std::int64_t count = kLabPanelCount;
    std::uint64_t seed = 1;
    bool core = true;
    bool chipmunk = true;
    std::vector<std::string> rules{"1.0,0,none"};  // one `rules` generator each, as typed
    std::int32_t overlay = 0;                      // the rules the canvas overlays (R)
    std::vector<std::string> contenders;           // --contender specs, run beside the panel's own
    LabRunner run;                                 // empty: RunLab

    std::unique_ptr<LabJob> job;  // the run going on, if any
    bool ran = false;             // a run has finished (or been cancelled)
    LabResult result;             // the last finished run's
    LabSettings resultSettings;   // and what it ran with
    LabCell cell;                 // the chosen cell, whose worst pairs are listed
    std::string problem;          // why the last Run did not start, or the run's error
    LabPanelLayout layout;        // the last frame's
};

// The settings the panel's fields make, or nothing and why ("rules 2: ...",
// "no family chosen", ...). Each rules field is read by ParseFaceChoiceRules.
std::optional<LabSettings> LabPanelSettings(const LabPanelState& lab, std::string* why = nullptr);

// Starts a run in a worker thread; false (and `problem` set) when one is
// going on already or the fields make no settings.
bool LabPanelStart(LabPanelState& lab);
// Asks the run going on to stop; it ends at its next check.
void LabPanelCancel(LabPanelState& lab);
// Takes the worker's result once it is done: true on the call that does.
bool LabPanelPoll(LabPanelState& lab);
// Whether a run is going on.
bool LabPanelBusy(const LabPanelState& lab);
// How far the run is, 0 to 1 (0 while the total is not yet known).
double LabPanelFraction(const LabPanelState& lab);
// Cancels any run and waits for its worker (the window is closing).
void LabPanelStop(LabPanelState& lab);

// The worst pairs of the chosen cell, worst first; empty for none.
const std::vector<LabWorst>& LabPanelWorst(const LabPanelState& lab);
// What opens worst pair `k` of the chosen cell on the canvas, for the
// reducer; nothing past the list.
std::optional<InspectEvent> LabPanelWorstEvent(const LabPanelState& lab, std::size_t k);
// Opens worst pair `k` of the chosen cell on the canvas, as that event does;
// false, and why on the canvas, when it cannot.
bool LabPanelOpenWorst(InspectorState& state, const LabPanelState& lab, std::size_t k);

// The rules the canvas overlays: the chosen field's, when it reads.
std::optional<FaceChoiceRules> LabPanelOverlayRules(const LabPanelState& lab);

// Draws the Lab's part of the panel (a collapsing header); what it changes
// in the inspector's state is queued in `events` for the reducer.
void DrawLabPanel(const InspectorState& state, LabPanelState& lab, double uiScale, std::vector<InspectEvent>& events);

}  // namespace boxbed
