// LabRounds: contenders timed against each other, round after round, on the
// same items. A branch predictor learns a short sequence that repeats, so
// each round visits the items in a fresh random order. The contenders take
// turns within a round, the first of them one place later each round, so
// that the machine's drift and what one pass leaves in the caches fall on
// all alike. A time is the median over the rounds; a ratio is taken within
// each round, then its median.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace boxbed {

struct LabRounds {
    std::vector<std::size_t> order;           // the items in this round's order
    std::vector<bool> timed;                  // the contenders that take part (all at first)
    std::vector<std::vector<double>> seconds;  // [contender][round]: its pass's time
    std::mt19937_64 random;
    bool shuffled = true;  // false: the items in their own order every round (learnable)
    std::size_t rounds = 0;  // run so far
};

// Rounds over `items` items for `contenders` contenders; the same seed gives
// the same orders.
LabRounds MakeLabRounds(std::size_t items, std::size_t contenders, std::uint64_t seed, bool shuffled = true);

// One round: the order drawn anew (when shuffled), `gather` given it to lay
// the items out in that order, untimed, then `pass(c)` timed for every
// contender c that takes part, in turn. A pass returns false when it failed:
// the round stops there, leaves no times and gives nothing (the caller kept
// why). Else the seconds of the round's passes, summed.
std::optional<double> RunLabRound(LabRounds& rounds, const std::function<void(const std::vector<std::size_t>&)>& gather,
                                  const std::function<bool(std::size_t contender)>& pass);

// The median; not a number for an empty list.
double LabMedian(std::vector<double> values);

// The median over the rounds of num's time over den's, each taken within its
// round; not a number when either was not timed.
double LabMedianRatio(const LabRounds& rounds, std::size_t num, std::size_t den);

}  // namespace boxbed
