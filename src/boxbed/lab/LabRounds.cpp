/*
 * Builds the round state and runs one round at a time. MakeLabRounds sets the items in their own
 * order, marks every contender as timed, gives each an empty list of times and seeds the
 * generator. RunLabRound reshuffles, lets the caller lay the items out, then times each
 * contender's pass, starting one contender later each round. Each successful round adds exactly
 * one time to every timed contender's list, so LabMedianRatio can pair two lists entry by entry.
 */
#include <boxbed/lab/LabRounds.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace boxbed {

LabRounds MakeLabRounds(std::size_t items, std::size_t contenders, std::uint64_t seed, bool shuffled) {
    LabRounds r;
    r.order.resize(items);
    for (std::size_t i = 0; i < items; ++i) r.order[i] = i;
    r.timed.assign(contenders, true);
    r.seconds.assign(contenders, {});
    r.random.seed(seed);
    r.shuffled = shuffled;
    return r;
}

std::optional<double> RunLabRound(LabRounds& rounds, const std::function<void(const std::vector<std::size_t>&)>& gather,
                                  const std::function<bool(std::size_t contender)>& pass) {
    if (rounds.shuffled) std::shuffle(rounds.order.begin(), rounds.order.end(), rounds.random);
    gather(rounds.order);
    const std::size_t n = rounds.seconds.size();
    double total = 0;
    for (std::size_t k = 0; k < n; ++k) {
        // The rotation: with three contenders, round 0 runs 0,1,2, round 1 runs 1,2,0, and round 2
        // runs 2,0,1.
        const std::size_t who = (rounds.rounds + k) % n;
        if (!rounds.timed[who]) continue;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = pass(who);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!ok) {
            // A round counts whole or not at all, so that the rounds stay
            // aligned across the contenders.
            for (std::size_t j = 0; j < k; ++j)
                if (const std::size_t done = (rounds.rounds + j) % n; rounds.timed[done]) rounds.seconds[done].pop_back();
            return std::nullopt;
        }
        rounds.seconds[who].push_back(took.count());
        total += took.count();
    }
    // Counted only after a whole round, so a failed round does not advance the rotation.
    ++rounds.rounds;
    return total;
}

double LabMedian(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    const std::size_t h = v.size() / 2;
    // For an even count the two middle values are averaged: {1,2,3,4} gives h = 2 and 0.5 * (2 +
    // 3) = 2.5.
    return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

double LabMedianRatio(const LabRounds& rounds, std::size_t num, std::size_t den) {
    if (num >= rounds.seconds.size() || den >= rounds.seconds.size()) return NAN;
    const std::vector<double>& n = rounds.seconds[num];
    const std::vector<double>& d = rounds.seconds[den];
    if (n.size() != d.size()) return NAN;  // not timed in the same rounds
    std::vector<double> r;
    // Entry i of both lists comes from the same round, so each ratio compares passes made under
    // the same conditions.
    for (std::size_t i = 0; i < n.size(); ++i) r.push_back(n[i] / d[i]);
    return LabMedian(r);
}

}  // namespace boxbed
