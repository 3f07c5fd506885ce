// LabSession: a lab run on a worker thread of its own, for a program that
// must stay live while it runs (the inspector's window): started, watched
// (pairs done of all), cancelled, and its result taken once it is over. The
// session owns its thread: destroying it cancels the run and joins.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include <boxbed/lab/LabRun.hpp>

namespace boxbed {

// What runs a lab: RunLab, or a stand-in that a test hands the session.
using LabRunner = std::function<LabResult(const LabSettings&, LabProgress*)>;

struct LabSession {
    LabRunner run;  // empty: RunLab

    // The run going on: only the worker writes `result`, before `finished`.
    LabProgress progress;
    std::thread worker;
    std::atomic<bool> finished{false};
    LabResult result;
    LabSettings settings;  // what it runs with
    bool started = false;  // a run was started and its result not yet taken

    LabSession() = default;
    LabSession(const LabSession&) = delete;
    LabSession& operator=(const LabSession&) = delete;
    ~LabSession();
};

// Pairs done of all; all is 0 until the run knows it (a case file's never).
struct LabSessionCount {
    std::int64_t done = 0, total = 0;
};

// Starts a run of `settings` on the worker; false when one is going on.
bool LabSessionStart(LabSession& session, const LabSettings& settings);
// Whether a run was started and its result not yet taken.
bool LabSessionBusy(const LabSession& session);
// Whether the run started is over (its result waits to be taken).
bool LabSessionFinished(const LabSession& session);
LabSessionCount LabSessionProgress(const LabSession& session);
// How far the run is, 0 to 1 (0 while the total is not known).
double LabSessionFraction(const LabSession& session);
// Asks the run to stop; it ends at its next check, between batches of pairs.
void LabSessionCancel(LabSession& session);
// Waits until the run started is over.
void LabSessionWait(LabSession& session);
// The result of a run that is over (cancelled marked when it was asked to
// stop; a runner that threw as its error), and the settings it ran with;
// nothing while it runs or when none was started. Taken once.
std::optional<LabResult> LabSessionTake(LabSession& session, LabSettings* settings = nullptr);
// Cancels any run, waits for it and drops its result.
void LabSessionStop(LabSession& session);

}  // namespace boxbed
