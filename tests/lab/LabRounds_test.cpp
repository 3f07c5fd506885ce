// The rounds contenders are timed in: a fresh order every round (the same
// ones from the same seed), the contenders' turns rotating, whole rounds
// only, and medians of times and of ratios taken within a round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <vector>

#include <boxbed/lab/LabRounds.hpp>

using namespace boxbed;

namespace {

// The orders a run of `count` rounds hands to gather.
std::vector<std::vector<std::size_t>> Orders(std::uint64_t seed, bool shuffled, int count) {
    LabRounds rounds = MakeLabRounds(50, 2, seed, shuffled);
    std::vector<std::vector<std::size_t>> orders;
    for (int r = 0; r < count; ++r)
        EXPECT_TRUE(RunLabRound(
            rounds, [&](const std::vector<std::size_t>& order) { orders.push_back(order); },
            [](std::size_t) { return true; }));
    return orders;
}

TEST(LabRounds, EveryRoundAFreshOrderOfAllTheItemsTheSameFromTheSameSeed) {
    const auto orders = Orders(7, true, 6);
    ASSERT_EQ(orders.size(), 6u);
    std::vector<std::size_t> all(50);
    std::iota(all.begin(), all.end(), 0);
    for (const auto& order : orders) {
        std::vector<std::size_t> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, all) << "each item once";
    }
    EXPECT_EQ(std::set(orders.begin(), orders.end()).size(), orders.size()) << "no order comes again";
    EXPECT_NE(orders[0], all);
    EXPECT_EQ(Orders(7, true, 6), orders);
    EXPECT_NE(Orders(8, true, 6), orders);
    // Unshuffled, the items in their own order, still handed over every round.
    EXPECT_EQ(Orders(7, false, 3), std::vector<std::vector<std::size_t>>(3, all));
}

TEST(LabRounds, ContendersTakeTurnsTheFirstOnePlaceLaterEachRound) {
    LabRounds rounds = MakeLabRounds(10, 4, 1);
    rounds.timed[2] = false;
    std::vector<std::vector<std::size_t>> turns;
    for (int r = 0; r < 5; ++r) {
        turns.emplace_back();
        const auto took = RunLabRound(
            rounds, [](const std::vector<std::size_t>&) {},
            [&](std::size_t who) {
                turns.back().push_back(who);
                return true;
            });
        ASSERT_TRUE(took);
        double sum = 0;
        for (std::size_t c : {0u, 1u, 3u}) sum += rounds.seconds[c].back();
        EXPECT_DOUBLE_EQ(*took, sum) << "the round's passes, summed";
    }
    const std::vector<std::vector<std::size_t>> want = {
        {0, 1, 3}, {1, 3, 0}, {3, 0, 1}, {3, 0, 1}, {0, 1, 3}};  // 2 sits out: its turn passes
    EXPECT_EQ(turns, want);
    EXPECT_EQ(rounds.rounds, 5u);
    for (std::size_t c : {0u, 1u, 3u}) EXPECT_EQ(rounds.seconds[c].size(), 5u);
    EXPECT_TRUE(rounds.seconds[2].empty());
    EXPECT_TRUE(std::isnan(LabMedianRatio(rounds, 0, 2))) << "not timed";
    EXPECT_TRUE(std::isnan(LabMedianRatio(rounds, 0, 9))) << "no such contender";
}

TEST(LabRounds, AFailedPassLeavesNoPartOfItsRound) {
    LabRounds rounds = MakeLabRounds(10, 3, 1);
    ASSERT_TRUE(RunLabRound(rounds, [](const std::vector<std::size_t>&) {}, [](std::size_t) { return true; }));
    // Round 1 runs 1, 2, 0: 2 fails, after 1 was timed; 0 is not run.
    std::vector<std::size_t> ran;
    const auto took = RunLabRound(
        rounds, [](const std::vector<std::size_t>&) {},
        [&](std::size_t who) {
            ran.push_back(who);
            return who != 2;
        });
    EXPECT_FALSE(took);
    EXPECT_EQ(ran, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(rounds.rounds, 1u);
    for (const auto& s : rounds.seconds) EXPECT_EQ(s.size(), 1u) << "the rounds stay aligned";
}

TEST(LabRounds, MediansOfTimesAndOfRatiosWithinARound) {
    const struct {
        std::vector<double> values;
        double median;
    } cases[] = {{{3}, 3}, {{1, 3}, 2}, {{5, 1, 3}, 3}, {{4, 1, 3, 100}, 3.5}};
    for (const auto& c : cases) EXPECT_EQ(LabMedian(c.values), c.median);
    EXPECT_TRUE(std::isnan(LabMedian({})));

    // Round by round the first takes half, twice and three times the
    // second's time: the ratio's median is 2, though the medians' ratio is 1.
    LabRounds rounds = MakeLabRounds(1, 2, 1);
    rounds.seconds = {{1, 2, 30}, {2, 1, 10}};
    EXPECT_EQ(LabMedianRatio(rounds, 0, 1), 2);
    EXPECT_EQ(LabMedianRatio(rounds, 1, 0), 0.5);
}

}  // namespace
