// The lab's run on a worker of its own: its progress rises to done, Cancel
// stops it early (also while it times the contenders, after the last pair),
// a session destroyed mid-run cancels and joins its worker, and a runner that
// throws says so.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boxbed/lab/LabSession.hpp>

namespace boxbed {
namespace {

// The core on one family, in one thread of its own: gentle on a shared machine.
LabSettings CoreRun(std::int64_t count, std::int32_t repetitions = 1) {
    LabSettings s;
    s.families = {LabFamily::Random};
    s.count = count;
    s.contenders = {"core"};
    s.threads = 1;
    s.repetitions = repetitions;
    return s;
}

// Waits until `done` holds, polling as a window's frames would.
template <class Done>
void Until(Done done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(LabSession, ProgressRisesToAllPairsAndTheResultIsTakenOnce) {
    LabSession s;
    EXPECT_FALSE(LabSessionBusy(s));
    EXPECT_FALSE(LabSessionTake(s)) << "nothing started";
    ASSERT_TRUE(LabSessionStart(s, CoreRun(3000)));
    EXPECT_TRUE(LabSessionBusy(s));
    std::vector<LabSessionCount> seen;
    Until([&] {
        seen.push_back(LabSessionProgress(s));
        return LabSessionFinished(s);
    });
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].done, seen[i - 1].done) << "at poll " << i;
    const LabSessionCount last = LabSessionProgress(s);
    EXPECT_EQ(last.total, 3000);
    EXPECT_EQ(last.done, 3000);
    EXPECT_DOUBLE_EQ(LabSessionFraction(s), 1.0);
    EXPECT_TRUE(LabSessionBusy(s)) << "busy until the result is taken";
    LabSettings ran;
    const auto r = LabSessionTake(s, &ran);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, "");
    EXPECT_FALSE(r->cancelled);
    ASSERT_EQ(r->summaries.size(), 1u);
    EXPECT_EQ(r->summaries[0].pairs, 3000);
    EXPECT_EQ(ran.count, 3000);
    EXPECT_FALSE(LabSessionBusy(s));
    EXPECT_FALSE(LabSessionTake(s)) << "taken once";
    EXPECT_DOUBLE_EQ(LabSessionFraction(s), 0.0);
}

TEST(LabSession, OneRunAtATimeAndTheNextStartsAfterTheTake) {
    LabSession s;
    std::atomic<bool> go{false};
    s.run = [&go](const LabSettings&, LabProgress*) {
        Until([&] { return go.load(); });
        return LabResult{};
    };
    ASSERT_TRUE(LabSessionStart(s, CoreRun(10)));
    EXPECT_FALSE(LabSessionStart(s, CoreRun(10))) << "a second run while one goes on";
    go = true;
    LabSessionWait(s);
    EXPECT_FALSE(LabSessionStart(s, CoreRun(10))) << "its result is not taken yet";
    ASSERT_TRUE(LabSessionTake(s));
    EXPECT_TRUE(LabSessionStart(s, CoreRun(10)));
    LabSessionWait(s);
    EXPECT_TRUE(LabSessionTake(s));
}

// A run far too long to finish: Cancel ends it at the next batch, with what
// it judged so far.
TEST(LabSession, CancelStopsTheRunEarly) {
    LabSession s;
    ASSERT_TRUE(LabSessionStart(s, CoreRun(100'000'000)));
    Until([&] { return LabSessionProgress(s).done > 0; });
    LabSessionCancel(s);
    LabSessionWait(s);
    const LabSessionCount c = LabSessionProgress(s);
    EXPECT_LT(c.done, c.total);
    const auto r = LabSessionTake(s);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->cancelled);
    EXPECT_EQ(r->error, "");
    ASSERT_EQ(r->summaries.size(), 1u);
    EXPECT_GT(r->summaries[0].pairs, 0);
    EXPECT_LT(r->summaries[0].pairs, 100'000'000);
}

// Every pair judged, then rounds of timing far too many to finish: Cancel
// ends those too, and the run is untimed.
TEST(LabSession, CancelStopsTheTimingAfterTheLastPair) {
    LabSession s;
    ASSERT_TRUE(LabSessionStart(s, CoreRun(300, 100'000'000)));
    Until([&] {
        const LabSessionCount c = LabSessionProgress(s);
        return c.total > 0 && c.done == c.total;
    });
    LabSessionCancel(s);
    LabSessionWait(s);
    const auto r = LabSessionTake(s);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->cancelled);
    ASSERT_EQ(r->summaries.size(), 1u);
    EXPECT_EQ(r->summaries[0].pairs, 300);
    EXPECT_EQ(r->summaries[0].timedPairs, 0) << "the timing was cut short, not finished";
}

TEST(LabSession, ASessionDestroyedMidRunCancelsAndJoinsItsWorker) {
    std::atomic<bool> ended{false};
    {
        LabSession s;
        s.run = [&ended](const LabSettings&, LabProgress* p) {
            p->total = 10;
            Until([&] { return p->cancel.load(); });
            ended = true;
            return LabResult{};
        };
        ASSERT_TRUE(LabSessionStart(s, CoreRun(10)));
    }
    EXPECT_TRUE(ended.load()) << "the worker outlived its session";
    // The lab's own run, torn down mid-run.
    {
        LabSession s;
        ASSERT_TRUE(LabSessionStart(s, CoreRun(100'000'000)));
        Until([&] { return LabSessionProgress(s).done > 0; });
    }
    // And one stopped that way before its result was taken.
    LabSession s;
    ASSERT_TRUE(LabSessionStart(s, CoreRun(100'000'000)));
    LabSessionStop(s);
    EXPECT_FALSE(LabSessionBusy(s));
    EXPECT_FALSE(LabSessionTake(s));
}

TEST(LabSession, ARunnerThatThrowsIsAnError) {
    LabSession s;
    s.run = [](const LabSettings&, LabProgress*) -> LabResult { throw std::runtime_error("no memory left"); };
    ASSERT_TRUE(LabSessionStart(s, CoreRun(10)));
    LabSessionWait(s);
    const auto r = LabSessionTake(s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->error, "the run failed: no memory left");
    EXPECT_FALSE(r->cancelled);
}

}  // namespace
}  // namespace boxbed
