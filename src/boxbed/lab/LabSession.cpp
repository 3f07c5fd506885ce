/*
 * Runs one lab run on a worker thread that writes into the session it was started from. Start
 * resets the shared progress, flags and result, then launches the runner. The worker stores its
 * result and then sets `finished` with release ordering; Finished reads it with acquire ordering,
 * so the result is fully visible once Finished reports true. Take joins the worker and hands the
 * result out once. Stop, also called by the destructor, cancels, joins and drops the result; until
 * one of the two is called, Start refuses a new run.
 */
#include <boxbed/lab/LabSession.hpp>

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

namespace boxbed {

LabSession::~LabSession() { LabSessionStop(*this); }

bool LabSessionStart(LabSession& s, const LabSettings& settings) {
    // A result not yet taken blocks a new run even after the worker has ended, so an unread result
    // is never overwritten.
    if (s.started) return false;
    s.progress.done = 0;
    s.progress.total = 0;
    s.progress.cancel = false;
    s.finished = false;
    s.result = LabResult{};
    s.settings = settings;
    // The worker gets its own runner and settings; the session, which it
    // writes to, outlives it.
    LabRunner run = s.run ? s.run : LabRunner([](const LabSettings& given, LabProgress* p) { return RunLab(given, p); });
    s.worker = std::thread([&s, run = std::move(run), settings] {
        LabResult r;
        try {
            // Exceptions become an error result: one escaping the thread's function would call
            // std::terminate and `finished` would never be set.
            r = run(settings, &s.progress);
        } catch (const std::exception& e) {
            r = LabResult{};
            r.error = std::string("the run failed: ") + e.what();
        } catch (...) {
            r = LabResult{};
            r.error = "the run failed";
        }
        s.result = std::move(r);
        s.finished.store(true, std::memory_order_release);
    });
    s.started = true;
    return true;
}

bool LabSessionBusy(const LabSession& s) { return s.started; }

bool LabSessionFinished(const LabSession& s) { return s.started && s.finished.load(std::memory_order_acquire); }

LabSessionCount LabSessionProgress(const LabSession& s) {
    if (!s.started) return {};
    return {s.progress.done.load(), s.progress.total.load()};
}

double LabSessionFraction(const LabSession& s) {
    const LabSessionCount c = LabSessionProgress(s);
    if (c.total <= 0) return 0;
    return std::clamp(double(c.done) / double(c.total), 0.0, 1.0);
}

void LabSessionCancel(LabSession& s) {
    if (s.started) s.progress.cancel = true;
}

void LabSessionWait(LabSession& s) {
    // Joined here, not detached: the result is read only after the join.
    if (s.worker.joinable()) s.worker.join();
}

std::optional<LabResult> LabSessionTake(LabSession& s, LabSettings* settings) {
    if (!LabSessionFinished(s)) return std::nullopt;
    LabSessionWait(s);
    s.started = false;
    LabResult r = std::exchange(s.result, LabResult{});
    // A run that was asked to stop is marked cancelled even when the runner returned without
    // saying so.
    r.cancelled |= s.progress.cancel.load();
    if (settings) *settings = s.settings;
    return r;
}

void LabSessionStop(LabSession& s) {
    LabSessionCancel(s);
    LabSessionWait(s);
    s.started = false;
    s.result = LabResult{};
}

}  // namespace boxbed
