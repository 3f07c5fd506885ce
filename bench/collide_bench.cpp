// Speed of the contact generator on the frame loop's pair, a plain face-to-face
// pair and a fixed set of random pairs.
#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

#include "collision/modCollide.hpp"
#include "physics/modBody.hpp"

namespace {

using namespace boxbed;

Body MakeBox(float w, float h, float x, float y, float angle) {
    Body b{};
    b.width = {w, h};
    b.position = {x, y};
    b.rotation = angle;
    return b;
}

struct Pair {
    Body a, b;
};

// Sizes 0.5-4, positions in a 4x4 area, angles 0-2pi; the same pairs on every run.
const std::vector<Pair>& RandomPairs() {
    static const std::vector<Pair> pairs = [] {
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> size(0.5f, 4.0f), pos(0.0f, 4.0f),
            angle(0.0f, 6.2831853f);
        std::vector<Pair> v(4096);
        for (auto& p : v) {
            p.a = MakeBox(size(rng), size(rng), pos(rng), pos(rng), angle(rng));
            p.b = MakeBox(size(rng), size(rng), pos(rng), pos(rng), angle(rng));
        }
        return v;
    }();
    return pairs;
}

void RunPair(benchmark::State& state, const Body& a, const Body& b) {
    std::array<Contact, 33> contacts{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(CollideBoxes(contacts, a, b));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CollideFrameLoopPair(benchmark::State& state) {
    Body a{};
    BodySet(a, Vec2Make(50, 50), 10);
    a.rotation = 45;
    const Body b{};
    RunPair(state, a, b);
}
BENCHMARK(BM_CollideFrameLoopPair);

void BM_CollideFaceToFace(benchmark::State& state) {
    RunPair(state, MakeBox(2, 2, 0, 0, 0), MakeBox(2, 2, 1.5f, 0, 0));
}
BENCHMARK(BM_CollideFaceToFace);

void BM_CollideRandomPairs(benchmark::State& state) {
    const auto& pairs = RandomPairs();
    std::array<Contact, 33> contacts{};
    std::size_t i = 0;
    for (auto _ : state) {
        const Pair& p = pairs[i++ & (pairs.size() - 1)];
        benchmark::DoNotOptimize(CollideBoxes(contacts, p.a, p.b));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollideRandomPairs);

}  // namespace
