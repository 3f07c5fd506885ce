// The lab's two referees on the random family, per pair: the one made for
// two boxes against GEOS; the boxes' verdict into a fresh RefereeVerdict (its
// polygon allocated, as the lab's loop asks for it today) and into one used
// again; and a lab pair with `core` alone (the pair made, judged once and
// measured) with each referee. The processor is named beside the figures.
//
//   boxbed_referee_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <boxbed/lab/BoxReferee.hpp>
#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabMetrics.hpp>
#include <boxbed/lab/LabReferee.hpp>

#include "BenchCommon.hpp"

namespace {

using namespace boxbed;

// More pairs than a branch predictor learns in order.
constexpr std::uint64_t kPairs = 16384;

const std::vector<std::array<Body, 2>>& Pairs() {
    static const std::vector<std::array<Body, 2>> pairs = [] {
        std::vector<std::array<Body, 2>> v;
        for (std::uint64_t i = 0; i < kPairs; ++i) v.push_back(LabFamilyPair(LabFamily::Random, 1, i));
        return v;
    }();
    return pairs;
}

// The processor time per pair, in seconds (printed as 95.2n and the like).
void PerPair(benchmark::State& state) {
    state.counters["per_pair"] = benchmark::Counter(
        double(kPairs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool Skip(benchmark::State& state, LabRefereeKind kind) {
    if (RefereeAvailable(kind)) return false;
    state.SkipWithError("built without GEOS");
    return true;
}

// The overlap alone, from corners worked out beforehand.
void BoxOverlapOnly(benchmark::State& state) {
    std::vector<std::array<std::array<DPoint, 4>, 2>> corners;
    for (const auto& p : Pairs()) corners.push_back({BoxCorners(p[0]), BoxCorners(p[1])});
    for (auto _ : state)
        for (const auto& c : corners) benchmark::DoNotOptimize(ComputeBoxOverlap(c[0], c[1]));
    PerPair(state);
}

void JudgeInPlace(benchmark::State& state, LabRefereeKind kind) {
    if (Skip(state, kind)) return;
    RefereeVerdict v;
    for (auto _ : state)
        for (const auto& p : Pairs()) {
            JudgePair(p, kind, v);
            benchmark::DoNotOptimize(v.depth);
        }
    PerPair(state);
}

void JudgeFresh(benchmark::State& state, LabRefereeKind kind) {
    if (Skip(state, kind)) return;
    for (auto _ : state)
        for (const auto& p : Pairs()) benchmark::DoNotOptimize(JudgePair(p, kind));
    PerPair(state);
}

// What the lab does for a pair of a family with `core` alone.
void LabPair(benchmark::State& state, LabRefereeKind kind) {
    if (Skip(state, kind)) return;
    const LabContender core = *MakeLabContender("core", 0);
    std::string why;
    const auto instance = core.create(why);
    for (auto _ : state)
        for (std::uint64_t i = 0; i < kPairs; ++i) {
            const std::array<Body, 2> pair = LabFamilyPair(LabFamily::Random, 1, i);
            const RefereeVerdict verdict = JudgePair(pair, kind);
            benchmark::DoNotOptimize(MeasurePair(*instance, core.record.gives, pair, verdict));
        }
    PerPair(state);
}

// The same with the verdicts made beforehand: what the lab spends on a pair
// besides its referee.
void LabPairWithoutReferee(benchmark::State& state) {
    const LabContender core = *MakeLabContender("core", 0);
    std::string why;
    const auto instance = core.create(why);
    std::vector<RefereeVerdict> verdicts;
    for (const auto& p : Pairs()) verdicts.push_back(JudgePair(p));
    for (auto _ : state)
        for (std::uint64_t i = 0; i < kPairs; ++i) {
            const std::array<Body, 2> pair = LabFamilyPair(LabFamily::Random, 1, i);
            benchmark::DoNotOptimize(MeasurePair(*instance, core.record.gives, pair, verdicts[i]));
        }
    PerPair(state);
}

// The corners alone, as every judge starts.
void CornersOnly(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& p : Pairs()) {
            benchmark::DoNotOptimize(BoxCorners(p[0]));
            benchmark::DoNotOptimize(BoxCorners(p[1]));
        }
    PerPair(state);
}

BENCHMARK(CornersOnly);
BENCHMARK(BoxOverlapOnly);
BENCHMARK_CAPTURE(JudgeInPlace, boxes, LabRefereeKind::Boxes);
BENCHMARK_CAPTURE(JudgeFresh, boxes, LabRefereeKind::Boxes);
BENCHMARK_CAPTURE(JudgeInPlace, geos, LabRefereeKind::Geos);
BENCHMARK_CAPTURE(JudgeFresh, geos, LabRefereeKind::Geos);
BENCHMARK_CAPTURE(LabPair, boxes, LabRefereeKind::Boxes);
BENCHMARK_CAPTURE(LabPair, geos, LabRefereeKind::Geos);
BENCHMARK(LabPairWithoutReferee);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("processor", boxbed::bench::ProcessorName());
    Pairs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
