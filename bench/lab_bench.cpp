// What the lab pays per pair to ask a contender, beside what the contender
// itself costs: a library that does nothing (the call through the interface
// and the checks of its answers), the core through the registry, and the
// core's batch called directly. Timed as the lab times its contenders, in
// its rounds (LabRounds): each round visits the same sample in a fresh random
// order, in the lab's batches of 256; the contenders take turns within a
// round and the median of the rounds stands.
//   boxbed_lab_bench NULL_LIBRARY [--rounds=N]
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <boxbed/collision/CollideBoxPairs.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabRounds.hpp>

#include "BenchCommon.hpp"

using namespace boxbed;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: boxbed_lab_bench NULL_LIBRARY [--rounds=N]\n");
        return 2;
    }
    int rounds = 41;
    for (int i = 2; i < argc; ++i)
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::max(1, std::atoi(argv[i] + 9));
    constexpr std::size_t kSample = 4096;
    std::vector<std::array<Body, 2>> sample;
    for (std::size_t i = 0; i < kSample; ++i) sample.push_back(LabFamilyPair(LabFamily::Random, 1, i));

    struct Row {
        const char* name;
        std::unique_ptr<LabContenderInstance> instance;  // null: the batch called directly
    };
    std::vector<Row> rows;
    for (const std::string& specifier : {std::string(argv[1]), std::string("core")}) {
        std::string why;
        const std::optional<LabContender> c = MakeLabContender(specifier, 0, &why);
        std::unique_ptr<LabContenderInstance> instance = c ? c->create(why) : nullptr;
        if (!instance) {
            std::fprintf(stderr, "boxbed_lab_bench: %s\n", why.c_str());
            return 2;
        }
        rows.push_back({specifier == "core" ? "core through the registry" : "a library that does nothing",
                        std::move(instance)});
    }
    rows.push_back({"core's batch called directly", nullptr});
    rows.push_back({"CollideBoxes pair by pair", nullptr});

    LabRounds timing = MakeLabRounds(kSample, rows.size(), std::random_device{}());
    std::vector<boxbed_box> a(kSample), b(kSample);
    std::vector<Body> bodiesA(kSample), bodiesB(kSample);
    std::vector<boxbed_manifold> out(kLabBatchPairs);
    volatile std::int64_t sink = 0;
    const auto gather = [&](const std::vector<std::size_t>& order) {
        for (std::size_t k = 0; k < kSample; ++k) {
            bodiesA[k] = sample[order[k]][0];
            bodiesB[k] = sample[order[k]][1];
            a[k] = LabBox(bodiesA[k]);
            b[k] = LabBox(bodiesB[k]);
        }
    };
    const auto pass = [&](std::size_t r) {
        const Row& row = rows[r];
        std::int64_t total = 0;
        for (std::size_t first = 0; first < kSample; first += kLabBatchPairs) {
            const std::size_t n = std::min(kLabBatchPairs, kSample - first);
            if (row.instance) {
                // As the lab times a contender: the call and the checks.
                const LabBatch batch{{a.data() + first, n}, {b.data() + first, n}, {out.data(), n}, {}, {}, {}};
                row.instance->Collide(batch);
                for (std::size_t i = 0; i < n; ++i) total += LabManifoldValid(out[i]) ? out[i].count : 0;
            } else if (r == 2) {
                CollideBoxPairManifolds({bodiesA.data() + first, n}, {bodiesB.data() + first, n}, {out.data(), n});
                for (std::size_t i = 0; i < n; ++i) total += out[i].count;
            } else {
                // As the lab timed the core before it had contenders.
                std::array<Contact, 2> contacts{};
                for (std::size_t i = 0; i < n; ++i) total += CollideBoxes(contacts, bodiesA[first + i], bodiesB[first + i]);
            }
        }
        sink = sink + total;
        return true;
    };
    for (int round = 0; round < rounds; ++round) RunLabRound(timing, gather, pass);
    const auto ns = [&](std::size_t r) { return LabMedian(timing.seconds[r]) * 1e9 / double(kSample); };
    std::printf("The lab's cost of asking a contender, ns a pair (median of %d rounds, %zu random pairs, batches of "
                "%zu, fresh order each round), on %s:\n",
                rounds, kSample, kLabBatchPairs, bench::ProcessorName().c_str());
    for (std::size_t r = 0; r < rows.size(); ++r) std::printf("  %-30s %8s\n", rows[r].name, bench::Figure(ns(r)).c_str());
    const double null = ns(0);
    std::printf("  a library's call and checks: %s ns a pair, target <= 10: %s\n", bench::Figure(null).c_str(),
                null <= 10 ? "met" : "missed");
    std::printf("  the registry's cost on the core: %s%% over the batch alone; core's ns_per_pair now / before the "
                "registry (CollideBoxes pair by pair): %s\n",
                bench::Figure(100 * (ns(1) / ns(2) - 1)).c_str(), bench::Figure(ns(1) / ns(3), "%.3f").c_str());
    return 0;
}
