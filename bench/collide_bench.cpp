// The contact generator side by side with Chipmunk2D and with the floor, on
// 4096 random pairs.
//
// A branch predictor learns a short sequence that repeats, so the headline
// figures come from the lab's rounds (LabRounds): each round draws a new
// order, gathers the pairs in it (the data stays in cache) and times one pass
// of every contender over the same gathered pairs, the contenders' turn
// rotating from round to round. Each ratio is taken within a round, then its
// median over the rounds, so that a shared machine slowing down moves all
// contenders alike. The same 4096 pairs in one fixed order, pass after pass,
// are timed the same way and reported beside it, labelled as the learnable
// sequence.
//
//   boxbed_bench [--rounds=N] [Google Benchmark flags]
//                          interleaved rounds (default 200 per measure), then
//                          the table of ns per pair and the ratios
//   boxbed_bench --sweep=NAME [--sweep-pairs=N]
//                          one pass of NAME over the pairs (or the first N)
//                          inside MeasuredSweep, for counting instructions;
//                          NAME is a label from the table (CollideBoxPairs-avx2,
//                          CollideBoxPairs-avx2-whole and the like for the
//                          batch)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <boxbed/collision/CollideBoxPairs.hpp>
#include <boxbed/collision/detail/CollideBoxPoses.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/LabRounds.hpp>
#include <boxbed/lab/PeerContacts.hpp>
#include <boxbed/math/Math.hpp>
#include <boxbed/physics/modBody.hpp>

#include "BenchCommon.hpp"
#include "PairSamples.hpp"

namespace {

using namespace boxbed;
using bench::Figure;
using bench::ProcessorName;

constexpr std::size_t kPairs = 4096;

// Sizes 0.5-4, positions in a 4x4 area, angles 0-2pi; the same pairs on every
// run (about two in three touch).
struct RandomPairs {
    std::vector<Body> a, b;
    RandomPairs() : a(kPairs), b(kPairs) {
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> size(0.5f, 4.0f), pos(0.0f, 4.0f), angle(0.0f, 6.2831853f);
        // One draw a statement, in the order the pairs were first drawn in
        // (a call's arguments are evaluated in an order of the compiler's).
        const auto box = [&] {
            const float turn = angle(rng);
            const float y = pos(rng);
            const float x = pos(rng);
            const float h = size(rng);
            const float w = size(rng);
            return SampleBox({x, y}, turn, {w, h});
        };
        for (std::size_t i = 0; i < kPairs; ++i) {
            a[i] = box();
            b[i] = box();
        }
    }
};

const RandomPairs& Pairs() {
    static const RandomPairs pairs;
    return pairs;
}

// ---- the floor: four face separations, the C library's trigonometry ----

Mat2 LibraryRotation(float theta) {
    const float c = ToSingle(std::cos(double(theta)));
    const float s = ToSingle(std::sin(double(theta)));
    return Mat2{0, {c, s}, {-s, c}};
}

// True when no face separates the boxes; the same expressions as the
// generator's separating-axis test, without anything after it.
bool FloorOverlap(const Body& A, const Body& B) {
    const Vec2 hA{ToSingle(0.5 * A.width.x), ToSingle(0.5 * A.width.y)};
    const Vec2 hB{ToSingle(0.5 * B.width.x), ToSingle(0.5 * B.width.y)};
    const Mat2 RotA = LibraryRotation(A.rotation);
    const Mat2 RotB = LibraryRotation(B.rotation);
    const Mat2 RotAT = Mat2Transpose(RotA);
    const Mat2 RotBT = Mat2Transpose(RotB);
    const Vec2 dp = Vec2Sub(B.position, A.position);
    const Vec2 dA = Mat2MulVec2(RotAT, dp);
    const Vec2 dB = Mat2MulVec2(RotBT, dp);
    const Mat2 absC = Mat2Abs(Mat2Mul(RotAT, RotB));
    const Mat2 absCT = Mat2Transpose(absC);
    const float faceAx = ToSingle(std::fabs(double(dA.x)) - hA.x -
                                  (double(absC.col1.x) * hB.x + double(absC.col2.x) * hB.y));
    const float faceAy = ToSingle(std::fabs(double(dA.y)) - hA.y -
                                  (double(absC.col1.y) * hB.x + double(absC.col2.y) * hB.y));
    const float faceBx = ToSingle(std::fabs(double(dB.x)) -
                                  (double(absCT.col1.x) * hA.x + double(absCT.col2.x) * hA.y) - hB.x);
    const float faceBy = ToSingle(std::fabs(double(dB.y)) -
                                  (double(absCT.col1.y) * hA.x + double(absCT.col2.y) * hA.y) - hB.y);
    return !(faceAx > 0.0f || faceAy > 0.0f || faceBx > 0.0f || faceBy > 0.0f);
}

// ---- the contenders ----

enum class Kind { CollideBoxes, ChipmunkCollide, ChipmunkPosed, Floor, CollideBoxPairs, OneLane };

// The batch is timed two ways. Handed kChunk pairs a call, its contacts
// written into one reused list of 2 * kChunk (35 KB, in the first-level
// cache), it is measured as the other contenders are: CollideBoxes writes
// into one reused list of two and Chipmunk2D returns its contacts by value,
// so none of them pays for keeping its output. That is the headline. Handed
// all 4096 pairs in one call, its contacts go into a list of 8192 (557 KB)
// that the peers' larger working sets push out of the caches between two of
// its passes, and it pays for bringing those lines back to write them: that
// is timed beside it, labelled, for every level.
constexpr std::size_t kChunk = 256;
static_assert(kPairs % kChunk == 0);

struct Contender {
    Kind kind;
    SimdLevel level;    // CollideBoxPairs only
    bool wholeList;     // CollideBoxPairs only: all the pairs in one call
    std::string name;   // row heading
    std::string label;  // --sweep name
    bool peer;          // Chipmunk2D
};

std::vector<Contender> Contenders() {
    std::vector<Contender> v = {
        {Kind::CollideBoxes, SimdLevel::Scalar, false, "CollideBoxes", "CollideBoxes", false},
        {Kind::ChipmunkCollide, SimdLevel::Scalar, false, "Chipmunk2D collide only", "ChipmunkCollide", true},
        {Kind::ChipmunkPosed, SimdLevel::Scalar, false, "Chipmunk2D with size and pose set", "ChipmunkPosed", true},
        {Kind::Floor, SimdLevel::Scalar, false, "floor (face separations, C library sin/cos)", "Floor", false},
        // The batch's kernel on one lane, against which CollideBoxes' own
        // scalar form is kept while it is 5% faster.
        {Kind::OneLane, SimdLevel::Scalar, false, "the batch's kernel on one lane", "OneLane", false},
    };
    for (const bool whole : {false, true})
        for (const SimdLevel level : {SimdLevel::Avx512, SimdLevel::Avx2, SimdLevel::Sse2, SimdLevel::Scalar})
            v.push_back({Kind::CollideBoxPairs, level, whole,
                         std::string("CollideBoxPairs, ") + SimdLevelName(level) + (whole ? ", one call for all" : ""),
                         std::string("CollideBoxPairs-") + SimdLevelName(level) + (whole ? "-whole" : ""), false});
    return v;
}

bool Available(const Contender& c) {
    if (c.peer) return PeerAvailable();
    return c.kind != Kind::CollideBoxPairs || c.level <= SimdLevelSupported();
}

// The pairs of one pass, gathered in the order of that pass. Chipmunk2D's
// shapes for "collide only" are set as the pairs are gathered (outside the
// timing), so that its data lies in the pass's order as ours does.
struct Pass {
    std::vector<Body> a, b;
    PeerShapes peerPairs{2 * kPairs};  // Chipmunk2D's shapes of the same bodies: a[i], b[i] as 2i, 2i + 1
    PeerShapes peerScratch{2};         // for "with size and pose set": set anew for every pair
    std::vector<Contact> contacts;     // the batch's output, one call for all
    std::vector<std::int32_t> counts;
    std::vector<Contact> chunkContacts;  // the batch's output, kChunk pairs a call
    std::vector<std::int32_t> chunkCounts;

    Pass()
        : a(kPairs), b(kPairs), contacts(2 * kPairs), counts(kPairs), chunkContacts(2 * kChunk), chunkCounts(kChunk) {}

    // Only the first n pairs from now on (for counting instructions step by step).
    void Keep(std::size_t n) {
        n = std::min(n, a.size());
        for (auto* v : {&a, &b}) v->resize(n);
        contacts.resize(2 * n);
        counts.resize(n);
    }

    void Gather(const std::vector<std::size_t>& order) {
        const bool peer = PeerAvailable();
        for (std::size_t i = 0; i < kPairs; ++i) {
            a[i] = Pairs().a[order[i]];
            b[i] = Pairs().b[order[i]];
            if (peer) {
                PeerSetShape(peerPairs, 2 * i, a[i]);
                PeerSetShape(peerPairs, 2 * i + 1, b[i]);
            }
        }
    }

    void GatherAsDrawn() {
        std::vector<std::size_t> order(kPairs);
        for (std::size_t i = 0; i < kPairs; ++i) order[i] = i;
        Gather(order);
    }
};

// One pass of a contender; returns the pairs in contact.
int Sweep(const Contender& who, Pass& pass) {
    int touching = 0;
    switch (who.kind) {
    case Kind::CollideBoxes: {
        Contact contacts[2];
        for (std::size_t i = 0; i < pass.a.size(); ++i) {
            const int n = CollideBoxes(contacts, pass.a[i], pass.b[i]);
            benchmark::DoNotOptimize(n);
            touching += n > 0;
        }
        break;
    }
    case Kind::CollideBoxPairs: {
        if (who.wholeList) {
            CollideBoxPairs(pass.a, pass.b, pass.contacts, pass.counts, who.level);
            for (const std::int32_t n : pass.counts) touching += n > 0;
            break;
        }
        const std::span<const Body> a(pass.a), b(pass.b);
        for (std::size_t i = 0; i < a.size(); i += kChunk) {
            const std::size_t n = std::min(kChunk, a.size() - i);
            CollideBoxPairs(a.subspan(i, n), b.subspan(i, n), pass.chunkContacts, pass.chunkCounts, who.level);
            for (std::size_t k = 0; k < n; ++k) touching += pass.chunkCounts[k] > 0;
        }
        break;
    }
    case Kind::OneLane: {
        const std::span<const Body> a(pass.a), b(pass.b);
        for (std::size_t i = 0; i < a.size(); i += kChunk) {
            const std::size_t n = std::min(kChunk, a.size() - i);
            CollidePairsOnOneLane(a.subspan(i, n), b.subspan(i, n), pass.chunkContacts, pass.chunkCounts);
            for (std::size_t k = 0; k < n; ++k) touching += pass.chunkCounts[k] > 0;
        }
        break;
    }
    case Kind::Floor:
        for (std::size_t i = 0; i < pass.a.size(); ++i) {
            const bool overlap = FloorOverlap(pass.a[i], pass.b[i]);
            benchmark::DoNotOptimize(overlap);
            touching += overlap;
        }
        break;
    case Kind::ChipmunkCollide:
        touching = PeerTouchingInTwos(pass.peerPairs, pass.a.size());
        break;
    case Kind::ChipmunkPosed:
        touching = PeerTouchingSetEach(pass.peerScratch, pass.a, pass.b);
        break;
    }
    benchmark::ClobberMemory();
    return touching;
}

// The pass that callgrind counts (--toggle-collect=*MeasuredSweep*).
[[gnu::noinline]] int MeasuredSweep(const Contender& who, Pass& pass) { return Sweep(who, pass); }

// ---- interleaved rounds ----

enum class Visit { Shuffled, Repeated };

// Each contender's passes, one a round.
struct Measure {
    const char* heading;
    std::optional<LabRounds> rounds;  // made by the first run; repetitions add rounds
};

Measure g_measures[2] = {{"shuffled order (headline)", {}}, {"repeated order (learnable)", {}}};

void RunRounds(benchmark::State& state, Visit visit) {
    const std::vector<Contender> contenders = Contenders();
    Measure& m = g_measures[int(visit)];
    if (!m.rounds) {
        // The same orders on every run. In the repeated order the pairs are
        // still gathered anew every round, so that both measures do the same
        // untimed work between passes.
        m.rounds = MakeLabRounds(kPairs, contenders.size(), 2024, visit == Visit::Shuffled);
        for (std::size_t i = 0; i < contenders.size(); ++i) m.rounds->timed[i] = Available(contenders[i]);
    }
    Pass pass;
    pass.GatherAsDrawn();
    for (const Contender& c : contenders)
        if (Available(c)) Sweep(c, pass);  // warm: lazy binding, Chipmunk's shapes, page faults

    std::size_t rounds = 0;
    for (auto _ : state) {
        const std::optional<double> took = RunLabRound(
            *m.rounds, [&](const std::vector<std::size_t>& order) { pass.Gather(order); },
            [&](std::size_t who) {
                Sweep(contenders[who], pass);
                return true;
            });
        state.SetIterationTime(*took);
        ++rounds;
    }
    state.SetItemsProcessed(std::int64_t(rounds * kPairs));
}

// ns per pair: the median of a contender's passes (nothing where it was not run).
double NsPerPair(const Measure& m, std::size_t who) {
    if (!m.rounds || who >= m.rounds->seconds.size()) return NAN;  // not run (a filter)
    return LabMedian(m.rounds->seconds[who]) * 1e9 / double(kPairs);
}

// Median over the rounds of num / den, each taken within its round.
double MedianRatio(const Measure& m, std::size_t num, std::size_t den) {
    return m.rounds ? LabMedianRatio(*m.rounds, num, den) : NAN;
}

std::size_t IndexOf(const std::vector<Contender>& cs, Kind kind, SimdLevel level = SimdLevel::Scalar,
                    bool wholeList = false) {
    for (std::size_t i = 0; i < cs.size(); ++i)
        if (cs[i].kind == kind && (kind != Kind::CollideBoxPairs || (cs[i].level == level && cs[i].wholeList == wholeList)))
            return i;
    return cs.size();
}

void PrintTable() {
    const std::vector<Contender> cs = Contenders();
    std::printf("\n%zu random pairs, ns per pair: median over %zu rounds, contenders interleaved, on %s\n", kPairs,
                g_measures[0].rounds ? g_measures[0].rounds->rounds : std::size_t(0), ProcessorName().c_str());
    std::printf("%-46s%28s%28s\n", "", g_measures[0].heading, g_measures[1].heading);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        std::printf("%-46s", cs[i].name.c_str());
        for (const Measure& m : g_measures) {
            const char* missing = cs[i].peer ? "not installed" : "not supported here";
            std::printf("%28s", Available(cs[i]) ? Figure(NsPerPair(m, i), "%.1f").c_str() : missing);
        }
        std::printf("\n");
    }

    struct Row {
        std::string name;
        std::size_t num, den;
        double target;
        bool atLeast;  // target is a lower bound
    };
    const std::size_t boxes = IndexOf(cs, Kind::CollideBoxes), floor = IndexOf(cs, Kind::Floor);
    const std::size_t collide = IndexOf(cs, Kind::ChipmunkCollide), posed = IndexOf(cs, Kind::ChipmunkPosed);
    std::vector<Row> rows = {
        // For comparison only: the scene benchmark's targets replace these.
        {"Chipmunk2D with pose / CollideBoxes", posed, boxes, NAN, true},
        {"Chipmunk2D collide only / CollideBoxes", collide, boxes, NAN, true},
        {"CollideBoxes / floor", boxes, floor, 1.0, false},
        // Below 1.05 the kernel on one lane would replace CollideBoxes' form.
        {"kernel on one lane / CollideBoxes", IndexOf(cs, Kind::OneLane), boxes, 1.05, true},
    };
    for (const SimdLevel level : {SimdLevel::Avx512, SimdLevel::Avx2, SimdLevel::Sse2, SimdLevel::Scalar}) {
        const std::size_t pairs = IndexOf(cs, Kind::CollideBoxPairs, level);
        if (!Available(cs[pairs])) continue;
        const std::string name = std::string("CollideBoxPairs ") + SimdLevelName(level);
        rows.push_back({"Chipmunk2D collide only / " + name, collide, pairs, 20, true});
        rows.push_back({name + " / floor", pairs, floor, 0.3, false});
    }
    // The widest level handed all the pairs in one call, for comparison.
    const std::size_t whole = IndexOf(cs, Kind::CollideBoxPairs, SimdLevelSupported(), true);
    if (whole < cs.size() && Available(cs[whole])) {
        const std::string name = std::string("CollideBoxPairs ") + SimdLevelName(SimdLevelSupported()) + " all";
        rows.push_back({"Chipmunk2D collide only / " + name, collide, whole, 20, true});
        rows.push_back({name + " / floor", whole, floor, 0.3, false});
    }
    std::printf("\n%-50s%12s%12s%10s%9s\n", "ratio: median of the rounds' ratios", "shuffled", "repeated",
                "target", "shuffled");
    for (const Row& r : rows) {
        const bool peer = cs[r.num].peer || cs[r.den].peer;
        if (peer && !PeerAvailable()) {
            std::printf("%-50s%12s\n", r.name.c_str(), "not installed");
            continue;
        }
        const double shuffled = MedianRatio(g_measures[0], r.num, r.den);
        const double repeated = MedianRatio(g_measures[1], r.num, r.den);
        if (std::isnan(r.target)) {
            std::printf("%-50s%12s%12s\n", r.name.c_str(), Figure(shuffled, "%.3f").c_str(),
                        Figure(repeated, "%.3f").c_str());
            continue;
        }
        const bool met = r.atLeast ? shuffled >= r.target : shuffled <= r.target;
        // Three decimals: a ratio within half a percent of its target must
        // not read as the target itself beside "missed".
        std::printf("%-50s%12s%12s%7s%-3s%9s\n", r.name.c_str(), Figure(shuffled, "%.3f").c_str(),
                    Figure(repeated, "%.3f").c_str(), r.atLeast ? ">= " : "<= ", Figure(r.target, "%g").c_str(),
                    met ? "met" : "missed");
    }

    // The contenders agree on which pairs touch: they were given the same boxes.
    Pass pass;
    pass.GatherAsDrawn();
    std::printf("\npairs in contact:");
    for (const Contender& c : cs)
        if (Available(c)) std::printf(" %s %d;", c.label.c_str(), Sweep(c, pass));
    std::printf(" of %zu\n", kPairs);
}

// The batch must give CollideBoxes' contacts on these pairs, or its times mean nothing.
bool BatchAgrees() {
    Pass pass;
    pass.GatherAsDrawn();
    bool same = true;
    for (const Contender& c : Contenders()) {
        if (c.kind != Kind::CollideBoxPairs || !Available(c)) continue;
        // Called as Sweep calls it: all at once, or kChunk pairs at a time.
        const std::size_t step = c.wholeList ? kPairs : kChunk;
        const std::span<const Body> a(pass.a), b(pass.b);
        const std::span<Contact> contacts(pass.contacts);
        const std::span<std::int32_t> counts(pass.counts);
        for (std::size_t i = 0; i < kPairs; i += step)
            CollideBoxPairs(a.subspan(i, step), b.subspan(i, step), contacts.subspan(2 * i, 2 * step),
                            counts.subspan(i, step), c.level);
        for (std::size_t i = 0; i < kPairs; ++i) {
            Contact one[2];
            const std::int32_t n = CollideBoxes(one, pass.a[i], pass.b[i]);
            const bool equal = n == pass.counts[i] &&
                               std::memcmp(one, &pass.contacts[2 * i], std::size_t(n) * sizeof(Contact)) == 0;
            if (!equal) {
                std::fprintf(stderr, "%s differs from CollideBoxes on pair %zu\n", c.name.c_str(), i);
                same = false;
                break;
            }
        }
    }
    return same;
}

int RunSweep(const char* name, std::size_t pairs) {
    for (const Contender& c : Contenders()) {
        if (c.label != name) continue;
        if (!Available(c)) {
            std::fprintf(stderr, "%s: %s\n", name, c.peer ? "Chipmunk2D not installed" : "not supported here");
            return 3;
        }
        Pass pass;
        pass.GatherAsDrawn();
        Sweep(c, pass);  // warm: lazy binding, Chipmunk's posed shapes
        pass.Keep(pairs);
        const int touching = MeasuredSweep(c, pass);
        std::printf("%s: %zu pairs, %d in contact\n", name, pass.a.size(), touching);
        return 0;
    }
    std::fprintf(stderr, "unknown contender %s\n", name);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 200;
    std::size_t sweepPairs = kPairs;
    const char* sweep = nullptr;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--sweep=", 8) == 0)
            sweep = argv[i] + 8;
        else if (std::strncmp(argv[i], "--sweep-pairs=", 14) == 0)
            sweepPairs = std::size_t(std::max(1, std::atoi(argv[i] + 14)));
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            args.push_back(argv[i]);
    }
    if (sweep != nullptr) return RunSweep(sweep, sweepPairs);
    if (!BatchAgrees()) return 1;

    for (const Visit visit : {Visit::Shuffled, Visit::Repeated}) {
        const char* name = visit == Visit::Shuffled ? "InterleavedRounds/shuffled" : "InterleavedRounds/repeated";
        benchmark::RegisterBenchmark(name, [visit](benchmark::State& s) { RunRounds(s, visit); })
            ->Iterations(rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
