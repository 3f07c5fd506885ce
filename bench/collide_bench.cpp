// The contact generator side by side with Chipmunk2D and with the floor, on the
// same pairs: the frame loop's pair, a plain face-to-face pair and 4096 fixed
// random pairs. Prints Google Benchmark's lines, then a table of ns per pair
// and the ratios.
//
//   boxbed_bench [Google Benchmark flags]   time everything, print the table
//   boxbed_bench --sweep=NAME               one pass of NAME over the random
//                                           pairs inside MeasuredSweep, for
//                                           counting instructions under callgrind
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/math/Math.hpp>
#include <boxbed/physics/modBody.hpp>

#if BOXBED_HAVE_CHIPMUNK
#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_unsafe.h>
#endif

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

// ---- the pair sets ----

std::vector<Pair> FrameLoopPairs() {
    Body a{};
    BodySet(a, Vec2Make(50, 50), 10);
    a.rotation = 45;
    return {Pair{a, Body{}}};
}

std::vector<Pair> FaceToFacePairs() {
    return {Pair{MakeBox(2, 2, 0, 0, 0), MakeBox(2, 2, 1.5f, 0, 0)}};
}

// Sizes 0.5-4, positions in a 4x4 area, angles 0-2pi; the same pairs on every run.
std::vector<Pair> RandomPairs() {
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> size(0.5f, 4.0f), pos(0.0f, 4.0f), angle(0.0f, 6.2831853f);
    std::vector<Pair> v(4096);
    for (auto& p : v) {
        p.a = MakeBox(size(rng), size(rng), pos(rng), pos(rng), angle(rng));
        p.b = MakeBox(size(rng), size(rng), pos(rng), pos(rng), angle(rng));
    }
    return v;
}

struct PairSet {
    const char* name;   // column heading
    const char* label;  // benchmark name part
    std::vector<Pair> pairs;
};

std::vector<PairSet>& PairSets() {
    static std::vector<PairSet> sets = {
        {"frame-loop pair", "FrameLoopPair", FrameLoopPairs()},
        {"2x2 face to face", "FaceToFace", FaceToFacePairs()},
        {"4096 random pairs", "RandomPairs", RandomPairs()},
    };
    return sets;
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

// ---- Chipmunk2D ----

#if BOXBED_HAVE_CHIPMUNK
constexpr bool kHaveChipmunk = true;

cpBody* ChipmunkBody() {
    static cpBody* body = cpBodyNewStatic();
    return body;
}

// A box shape of the body's size and pose. Counter-clockwise corners, no radius.
void ChipmunkPose(cpShape* shape, const Body& b) {
    const cpFloat hx = 0.5 * b.width.x, hy = 0.5 * b.width.y;
    cpVect corners[4] = {cpv(-hx, -hy), cpv(hx, -hy), cpv(hx, hy), cpv(-hx, hy)};
    cpPolyShapeSetVertsRaw(shape, 4, corners);
    cpShapeUpdate(shape, cpTransformRigid(cpv(b.position.x, b.position.y), b.rotation));
}

cpShape* ChipmunkNewShape() {
    const cpVect unit[4] = {cpv(-1, -1), cpv(1, -1), cpv(1, 1), cpv(-1, 1)};
    return cpPolyShapeNewRaw(ChipmunkBody(), 4, unit, 0.0);
}

// Two shapes per pair, posed once: for "collide only".
struct PosedShapes {
    std::vector<cpShape*> shapes;
};

const PosedShapes& Posed(const PairSet& set) {
    static std::map<const PairSet*, PosedShapes> cache;
    auto [it, fresh] = cache.try_emplace(&set);
    if (fresh) {
        for (const Pair& p : set.pairs) {
            cpShape* a = ChipmunkNewShape();
            cpShape* b = ChipmunkNewShape();
            ChipmunkPose(a, p.a);
            ChipmunkPose(b, p.b);
            it->second.shapes.push_back(a);
            it->second.shapes.push_back(b);
        }
    }
    return it->second;
}

// Two shapes reused for every pair: for "with size and pose set".
cpShape* const* Scratch() {
    static cpShape* const shapes[2] = {ChipmunkNewShape(), ChipmunkNewShape()};
    return shapes;
}
#else
constexpr bool kHaveChipmunk = false;
#endif

// ---- one pass of each contender over a pair set; returns the pairs in contact ----

enum class Contender { CollideBoxes, ChipmunkCollide, ChipmunkPosed, Floor };

struct ContenderInfo {
    Contender id;
    const char* name;   // row heading
    const char* label;  // benchmark name part and --sweep name
    bool peer;
};

constexpr std::array<ContenderInfo, 4> kContenders = {{
    {Contender::CollideBoxes, "CollideBoxes", "CollideBoxes", false},
    {Contender::ChipmunkCollide, "Chipmunk2D collide only", "ChipmunkCollide", true},
    {Contender::ChipmunkPosed, "Chipmunk2D with size and pose set", "ChipmunkPosed", true},
    {Contender::Floor, "floor (face separations, C library sin/cos)", "Floor", false},
}};

int Sweep(Contender who, const PairSet& set) {
    int touching = 0;
    switch (who) {
    case Contender::CollideBoxes: {
        std::array<Contact, 33> contacts;
        for (const Pair& p : set.pairs) {
            const int n = CollideBoxes(contacts, p.a, p.b);
            benchmark::DoNotOptimize(n);
            touching += n > 0;
        }
        break;
    }
    case Contender::Floor:
        for (const Pair& p : set.pairs) {
            const bool overlap = FloorOverlap(p.a, p.b);
            benchmark::DoNotOptimize(overlap);
            touching += overlap;
        }
        break;
#if BOXBED_HAVE_CHIPMUNK
    case Contender::ChipmunkCollide: {
        const PosedShapes& posed = Posed(set);
        for (std::size_t i = 0; i < set.pairs.size(); ++i) {
            const cpContactPointSet c = cpShapesCollide(posed.shapes[2 * i], posed.shapes[2 * i + 1]);
            benchmark::DoNotOptimize(c.count);
            touching += c.count > 0;
        }
        break;
    }
    case Contender::ChipmunkPosed: {
        cpShape* const* s = Scratch();
        for (const Pair& p : set.pairs) {
            ChipmunkPose(s[0], p.a);
            ChipmunkPose(s[1], p.b);
            const cpContactPointSet c = cpShapesCollide(s[0], s[1]);
            benchmark::DoNotOptimize(c.count);
            touching += c.count > 0;
        }
        break;
    }
#else
    default:
        break;
#endif
    }
    benchmark::ClobberMemory();
    return touching;
}

// The pass that callgrind counts (--toggle-collect=*MeasuredSweep*).
[[gnu::noinline]] int MeasuredSweep(Contender who, const PairSet& set) { return Sweep(who, set); }

// ---- timing and the table ----

// ns per pair by contender label and pair-set label.
std::map<std::string, double> g_nsPerPair;

std::string Key(const ContenderInfo& c, const PairSet& s) { return std::string(c.label) + "/" + s.label; }

class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // With repetitions, the median stands in the table.
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            std::string name = r.run_name.function_name;
            const double perPair = r.GetAdjustedRealTime() * NsPerUnit(r.time_unit) / PairsPer(name);
            if (median || !medianSeen_.count(name)) g_nsPerPair[name] = perPair;
            if (median) medianSeen_[name] = true;
        }
    }

private:
    static double NsPerUnit(benchmark::TimeUnit u) {
        switch (u) {
        case benchmark::kNanosecond: return 1;
        case benchmark::kMicrosecond: return 1e3;
        case benchmark::kMillisecond: return 1e6;
        default: return 1e9;
        }
    }
    static double PairsPer(const std::string& name) {
        for (const PairSet& s : PairSets())
            if (name.size() > std::strlen(s.label) &&
                name.compare(name.size() - std::strlen(s.label), std::string::npos, s.label) == 0)
                return double(s.pairs.size());
        return 1;
    }
    std::map<std::string, bool> medianSeen_;
};

void Register() {
    for (const ContenderInfo& c : kContenders) {
        for (const PairSet& s : PairSets()) {
            const Contender who = c.id;
            const PairSet* set = &s;
            auto* b = benchmark::RegisterBenchmark(Key(c, s).c_str(), [who, set](benchmark::State& state) {
                if (!kHaveChipmunk && who != Contender::CollideBoxes && who != Contender::Floor) {
                    state.SkipWithError("Chipmunk2D not installed");
                    return;
                }
                Sweep(who, *set);  // set-up (Chipmunk's posed shapes) outside the timing
                for (auto _ : state) Sweep(who, *set);
                state.SetItemsProcessed(state.iterations() * std::int64_t(set->pairs.size()));
            });
            (void)b;
        }
    }
}

void PrintTable() {
    const auto& sets = PairSets();
    const auto cell = [](const std::string& key) -> std::string {
        const auto it = g_nsPerPair.find(key);
        if (it == g_nsPerPair.end()) return "-";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", it->second);
        return buf;
    };
    const auto ratio = [](const std::string& num, const std::string& den) -> std::string {
        const auto n = g_nsPerPair.find(num), d = g_nsPerPair.find(den);
        if (n == g_nsPerPair.end() || d == g_nsPerPair.end() || d->second <= 0) return "-";
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", n->second / d->second);
        return buf;
    };

    std::printf("\nns per pair (real time)\n%-46s", "");
    for (const PairSet& s : sets) std::printf("%20s", s.name);
    std::printf("\n");
    for (const ContenderInfo& c : kContenders) {
        std::printf("%-46s", c.name);
        for (const PairSet& s : sets)
            std::printf("%20s", c.peer && !kHaveChipmunk ? "not installed" : cell(Key(c, s)).c_str());
        std::printf("\n");
    }

    struct RatioRow {
        const char* name;
        const char* num;
        const char* den;
        const char* target;
        bool peer;
    };
    const RatioRow rows[] = {
        {"Chipmunk2D with pose / CollideBoxes", "ChipmunkPosed", "CollideBoxes", ">= 8", true},
        {"Chipmunk2D collide only / CollideBoxes", "ChipmunkCollide", "CollideBoxes", ">= 5", true},
        {"CollideBoxes / floor", "CollideBoxes", "Floor", "<= 1.0", false},
    };
    std::printf("\nratios%-40s", "");
    for (const PairSet& s : sets) std::printf("%20s", s.name);
    std::printf("%10s\n", "target");
    for (const RatioRow& r : rows) {
        std::printf("%-46s", r.name);
        for (const PairSet& s : sets) {
            const std::string v = r.peer && !kHaveChipmunk
                                      ? "not installed"
                                      : ratio(std::string(r.num) + "/" + s.label,
                                              std::string(r.den) + "/" + s.label);
            std::printf("%20s", v.c_str());
        }
        std::printf("%10s\n", r.target);
    }

    // The contenders agree on which random pairs touch: a check that they
    // were given the same boxes.
    const PairSet& random = sets.back();
    std::printf("\nrandom pairs in contact: CollideBoxes %d, floor %d", Sweep(Contender::CollideBoxes, random),
                Sweep(Contender::Floor, random));
    if (kHaveChipmunk) std::printf(", Chipmunk2D %d", Sweep(Contender::ChipmunkCollide, random));
    std::printf(" (of %zu)\n", random.pairs.size());
}

int RunSweep(const char* name) {
    for (const ContenderInfo& c : kContenders) {
        if (std::strcmp(c.label, name) != 0) continue;
        if (c.peer && !kHaveChipmunk) {
            std::fprintf(stderr, "Chipmunk2D not installed\n");
            return 2;
        }
        const PairSet& random = PairSets().back();
        Sweep(c.id, random);  // warm: lazy binding, Chipmunk's posed shapes
        const int touching = MeasuredSweep(c.id, random);
        std::printf("%s: %zu pairs, %d in contact\n", c.label, random.pairs.size(), touching);
        return 0;
    }
    std::fprintf(stderr, "unknown contender %s\n", name);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--sweep=", 8) == 0) return RunSweep(argv[i] + 8);

    Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintTable();
    return 0;
}
