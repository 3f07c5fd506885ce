// A scene's narrow phase: 2 000 boxes in a pile, every pair whose bounding
// boxes overlap collided once a step, side by side with Chipmunk2D.
//
// Per step Chipmunk2D poses each shape once (cpShapeUpdate) and collides every
// candidate pair; boxbed makes each body's pose once (MakeBoxPoses) and
// collides the pairs by index, into manifolds (CollideIndexedManifolds, 44
// bytes a pair) and into Contact records (CollideIndexedPairs, 136), at every
// level. Beside them, for comparison, the pairs' bodies gathered into
// CollideBoxPairs. The candidate pairs come from the bounding boxes, outside
// the timing.
//
// Each path's data floor is timed with them, at the widest level: the same
// step with every decision taken as known (this round's counts, found outside
// the timing) and every store made, so that what is left above it is the
// arithmetic's.
//
// Beside each indexed contender's time, the part of it MakeBoxPoses took.
//
// Headline figures come from work the machine cannot have memorised, in the
// lab's rounds (LabRounds): every round visits the pairs in a fresh random
// order (each pair's two boxes swapped at random too), and the contenders
// take turns, their order rotating from round to round. Each ratio is taken
// within a round, then its median over the rounds.
//
//   boxbed_scene_bench [--rounds=N]     (default 100)
//                          BOXBED_SIMD (scalar, sse2, avx2, avx512) caps the
//                          widest level run
//   boxbed_scene_bench --only=K [--rounds=N]
//                          contender K of the table (from 0) alone, round
//                          after round, for a profiler
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <boxbed/collision/CollideBoxPairs.hpp>
#include <boxbed/collision/detail/CollideBoxPoses.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/contact/ContactManifold.hpp>
#include <boxbed/lab/LabRounds.hpp>
#include <boxbed/lab/PeerContacts.hpp>
#include <boxbed/physics/modBody.hpp>

#include "BenchCommon.hpp"
#include "PairSamples.hpp"

namespace {

using namespace boxbed;
using bench::Figure;
using bench::ProcessorName;

constexpr int kColumns = 40;
constexpr int kRows = 50;  // 2 000 boxes

// A pile that has settled: columns of boxes of varied sizes, each resting on
// the one below with a little overlap, small tilts, and columns close enough
// that neighbours touch.
std::vector<Body> Pile() {
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> width(0.6f, 1.4f), height(0.4f, 1.0f), tilt(-0.05f, 0.05f),
        jitter(-0.05f, 0.05f), sink(0.0f, 0.02f);
    std::vector<Body> bodies;
    for (int c = 0; c < kColumns; ++c) {
        float top = 0.0f;
        for (int r = 0; r < kRows; ++r) {
            const float w = width(rng), h = height(rng);
            const float y = top + 0.5f * h - sink(rng);
            top = y + 0.5f * h;
            const float turn = tilt(rng);
            bodies.push_back(SampleBox({float(c) * 1.0f + jitter(rng), y}, turn, {w, h}));
        }
    }
    return bodies;
}

// Every pair whose bounding boxes (of the turned boxes, in double) overlap: a
// sweep along x.
std::vector<BodyPair> CandidatePairs(const std::vector<Body>& bodies) {
    struct Bounds {
        double x0, x1, y0, y1;
        std::int32_t index;
    };
    std::vector<Bounds> bounds;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const Body& b = bodies[i];
        const double c = std::fabs(std::cos(double(b.rotation))), s = std::fabs(std::sin(double(b.rotation)));
        const double ex = 0.5 * (c * b.width.x + s * b.width.y), ey = 0.5 * (s * b.width.x + c * b.width.y);
        bounds.push_back({b.position.x - ex, b.position.x + ex, b.position.y - ey, b.position.y + ey,
                          std::int32_t(i)});
    }
    std::sort(bounds.begin(), bounds.end(), [](const Bounds& p, const Bounds& q) { return p.x0 < q.x0; });
    std::vector<BodyPair> pairs;
    for (std::size_t i = 0; i < bounds.size(); ++i)
        for (std::size_t j = i + 1; j < bounds.size() && bounds[j].x0 <= bounds[i].x1; ++j)
            if (bounds[j].y0 <= bounds[i].y1 && bounds[i].y0 <= bounds[j].y1)
                pairs.push_back({bounds[i].index, bounds[j].index});
    return pairs;
}

// Chipmunk2D's shapes, one a body, made once with their sizes: a step poses
// each once and collides every candidate pair.
int ChipmunkStep(PeerShapes& shapes, const std::vector<Body>& bodies, const std::vector<BodyPair>& pairs) {
    PeerPoseShapes(shapes, bodies);
    return PeerTouchingPairs(shapes, pairs);
}

enum class Kind { Chipmunk, Indexed, Gathered, Manifolds, ContactFloor, ManifoldFloor };

struct Contender {
    Kind kind;
    SimdLevel level;
    std::string name;
};

// The widest level to run: the processor's, or a narrower one BOXBED_SIMD names.
SimdLevel Widest() {
    SimdLevel widest = SimdLevelSupported();
    if (const char* wanted = std::getenv("BOXBED_SIMD"))
        if (const std::optional<SimdLevel> named = SimdLevelNamed(wanted)) widest = std::min(widest, *named);
    return widest;
}

std::vector<Contender> Contenders() {
    const SimdLevel widest = Widest();
    std::vector<Contender> v = {{Kind::Chipmunk, SimdLevel::Scalar, "Chipmunk2D: cpShapeUpdate + collide"}};
    for (const SimdLevel level : {SimdLevel::Avx512, SimdLevel::Avx2, SimdLevel::Sse2, SimdLevel::Scalar})
        if (level <= widest)
            v.push_back({Kind::Indexed, level,
                         std::string("MakeBoxPoses + CollideIndexedPairs, ") + SimdLevelName(level)});
    v.push_back({Kind::Gathered, widest,
                 std::string("gathered into CollideBoxPairs (256 a call), ") + SimdLevelName(widest)});
    for (const SimdLevel level : {SimdLevel::Avx512, SimdLevel::Avx2, SimdLevel::Sse2, SimdLevel::Scalar})
        if (level <= widest)
            v.push_back({Kind::Manifolds, level,
                         std::string("MakeBoxPoses + CollideIndexedManifolds, ") + SimdLevelName(level)});
    v.push_back({Kind::ContactFloor, widest, std::string("data floor of CollideIndexedPairs, ") + SimdLevelName(widest)});
    v.push_back(
        {Kind::ManifoldFloor, widest, std::string("data floor of CollideIndexedManifolds, ") + SimdLevelName(widest)});
    return v;
}

struct Scene {
    std::vector<Body> bodies;
    std::vector<BodyPair> pairs;  // this round's order
    std::vector<BoxPose> poses;
    std::vector<Contact> contacts;
    std::vector<std::int32_t> counts;
    std::vector<boxbed_manifold> manifolds;
    std::vector<std::int32_t> known;  // this round's counts, for the floors
    std::vector<Body> ga, gb;  // the gathered contender's bodies
    PeerShapes* chipmunk = nullptr;

    double posesNs = 0;  // of the last indexed step, the part MakeBoxPoses took

    int Step(const Contender& c) {
        int touching = 0;
        switch (c.kind) {
        case Kind::Chipmunk:
            touching = ChipmunkStep(*chipmunk, bodies, pairs);
            break;
        case Kind::Indexed: {
            const auto t0 = std::chrono::steady_clock::now();
            MakeBoxPoses(bodies, poses, c.level);
            const auto t1 = std::chrono::steady_clock::now();
            posesNs = std::chrono::duration<double, std::nano>(t1 - t0).count();
            CollideIndexedPairs(poses, pairs, contacts, counts, c.level);
            for (const std::int32_t n : counts) touching += n > 0;
            break;
        }
        case Kind::Manifolds:
        case Kind::ManifoldFloor: {
            const auto t0 = std::chrono::steady_clock::now();
            MakeBoxPoses(bodies, poses, c.level);
            const auto t1 = std::chrono::steady_clock::now();
            posesNs = std::chrono::duration<double, std::nano>(t1 - t0).count();
            if (c.kind == Kind::Manifolds)
                CollideIndexedManifolds(poses, pairs, manifolds, c.level);
            else if (CollideIndexedManifoldFloor(poses, pairs, known, manifolds, c.level) != pairs.size())
                return -1;
            for (const boxbed_manifold& m : manifolds) touching += m.count > 0;
            break;
        }
        case Kind::ContactFloor: {
            const auto t0 = std::chrono::steady_clock::now();
            MakeBoxPoses(bodies, poses, c.level);
            const auto t1 = std::chrono::steady_clock::now();
            posesNs = std::chrono::duration<double, std::nano>(t1 - t0).count();
            if (CollideIndexedFloor(poses, pairs, known, contacts, counts, c.level) != pairs.size()) return -1;
            for (const std::int32_t n : counts) touching += n > 0;
            break;
        }
        case Kind::Gathered: {
            constexpr std::size_t kChunk = 256;
            for (std::size_t i = 0; i < pairs.size(); i += kChunk) {
                const std::size_t n = std::min(kChunk, pairs.size() - i);
                for (std::size_t k = 0; k < n; ++k) {
                    ga[k] = bodies[std::size_t(pairs[i + k].a)];
                    gb[k] = bodies[std::size_t(pairs[i + k].b)];
                }
                CollideBoxPairs(std::span(ga).first(n), std::span(gb).first(n), std::span(contacts).first(2 * n),
                                std::span(counts).subspan(i, n), c.level);
            }
            for (const std::int32_t n : counts) touching += n > 0;
            break;
        }
        }
        return touching;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 100;
    int only = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0 && std::atoi(argv[i] + 9) > 0) {
            rounds = std::atoi(argv[i] + 9);
        } else if (std::strncmp(argv[i], "--only=", 7) == 0 && std::atoi(argv[i] + 7) >= 0) {
            only = std::atoi(argv[i] + 7);
        } else {
            std::fprintf(stderr, "usage: %s [--rounds=N]\n", argv[0]);
            return 2;
        }
    }
    Scene scene;
    scene.bodies = Pile();
    const std::vector<BodyPair> candidates = CandidatePairs(scene.bodies);
    scene.pairs = candidates;
    scene.poses.resize(scene.bodies.size());
    scene.contacts.resize(2 * candidates.size());
    scene.counts.resize(candidates.size());
    scene.manifolds.resize(candidates.size());
    scene.known.resize(candidates.size());
    scene.ga.resize(256);
    scene.gb.resize(256);
    PeerShapes chipmunk(PeerAvailable() ? scene.bodies.size() : 0);
    for (std::size_t i = 0; i < chipmunk.shapes.size(); ++i) PeerSetShape(chipmunk, i, scene.bodies[i]);
    scene.chipmunk = &chipmunk;
    const bool haveChipmunk = PeerAvailable();
    const std::vector<Contender> cs = Contenders();

    // Every contender must find the pairs CollideBoxes finds, or its time
    // means nothing; the manifolds must be its contacts, bit for bit.
    int expected = 0;
    std::vector<boxbed_manifold> manifolds;
    for (const BodyPair& p : candidates) {
        Contact one[2];
        const std::int32_t n = CollideBoxes(one, scene.bodies[std::size_t(p.a)], scene.bodies[std::size_t(p.b)]);
        expected += n > 0;
        manifolds.push_back(ContactsToManifold(one, n));
    }
    // The floors' decisions: the counts of the pairs in this order.
    const auto knowCounts = [&] {
        CollideIndexedPairs(scene.poses, scene.pairs, scene.contacts, scene.counts, Widest());
        scene.known = scene.counts;
    };
    MakeBoxPoses(scene.bodies, scene.poses, Widest());
    knowCounts();
    for (const Contender& c : cs) {
        if (c.kind == Kind::Chipmunk && !haveChipmunk) continue;
        const int touching = scene.Step(c);
        if (c.kind == Kind::Manifolds &&
            std::memcmp(scene.manifolds.data(), manifolds.data(), manifolds.size() * sizeof(boxbed_manifold)) != 0) {
            std::fprintf(stderr, "%s: the manifolds are not CollideBoxes' contacts\n", c.name.c_str());
            return 1;
        }
        if (touching < 0) {
            std::fprintf(stderr, "%s: not in this build\n", c.name.c_str());
            return 1;
        }
        // Chipmunk2D decides touching pairs its own way, in double; ours must agree exactly.
        if (c.kind != Kind::Chipmunk && touching != expected) {
            std::fprintf(stderr, "%s finds %d pairs in contact, CollideBoxes %d\n", c.name.c_str(), touching, expected);
            return 1;
        }
    }

    std::mt19937 rng(7);
    if (only >= 0) {
        if (std::size_t(only) >= cs.size() || (cs[std::size_t(only)].kind == Kind::Chipmunk && !haveChipmunk)) {
            std::fprintf(stderr, "no contender %d here\n", only);
            return 2;
        }
        long long touching = 0;
        for (int r = 0; r < rounds; ++r) {
            scene.pairs = candidates;
            std::shuffle(scene.pairs.begin(), scene.pairs.end(), rng);
            // (Only for a floor: a profiler counting the others sees their calls alone.)
            if (cs[std::size_t(only)].kind == Kind::ContactFloor || cs[std::size_t(only)].kind == Kind::ManifoldFloor)
                knowCounts();
            touching += scene.Step(cs[std::size_t(only)]);
        }
        std::printf("%s: %d rounds of %zu candidate pairs, %lld pairs in contact\n", cs[std::size_t(only)].name.c_str(),
                    rounds, candidates.size(), touching);
        return 0;
    }
    // A fresh order of the pairs every round, and of each pair's two boxes.
    LabRounds timing = MakeLabRounds(candidates.size(), cs.size(), 7);
    for (std::size_t i = 0; i < cs.size(); ++i) timing.timed[i] = cs[i].kind != Kind::Chipmunk || haveChipmunk;
    std::vector<std::vector<double>> posesNs(cs.size());
    std::vector<double> lastPoses(cs.size());
    const auto gather = [&](const std::vector<std::size_t>& order) {
        for (std::size_t k = 0; k < order.size(); ++k) {
            scene.pairs[k] = candidates[order[k]];
            if (rng() & 1) std::swap(scene.pairs[k].a, scene.pairs[k].b);
        }
        knowCounts();
    };
    const auto pass = [&](std::size_t i) {
        if (scene.Step(cs[i]) < 0) std::abort();  // keeps the step
        lastPoses[i] = scene.posesNs;
        return true;
    };
    for (int r = 0; r < rounds; ++r) {
        RunLabRound(timing, gather, pass);
        for (std::size_t i = 0; i < cs.size(); ++i)
            if (cs[i].kind != Kind::Chipmunk && cs[i].kind != Kind::Gathered)
                posesNs[i].push_back(lastPoses[i] / double(candidates.size()));
    }
    std::printf("scene: %zu boxes in a pile, %zu candidate pairs (%d in contact), on %s\n", scene.bodies.size(),
                candidates.size(), expected, ProcessorName().c_str());
    std::printf("ns per candidate pair a step (poses included): median over %d rounds, fresh order each round\n",
                rounds);
    for (std::size_t i = 0; i < cs.size(); ++i)
        std::printf("  %-56s%10s%s\n", cs[i].name.c_str(),
                    timing.seconds[i].empty()
                        ? "not installed"
                        : Figure(LabMedian(timing.seconds[i]) * 1e9 / double(candidates.size())).c_str(),
                    posesNs[i].empty() ? "" : ("   (poses " + Figure(LabMedian(posesNs[i])) + ")").c_str());
    // Each ratio's median over the rounds, with its target where it has one.
    const auto ratioLine = [&](const std::string& what, std::size_t over, std::size_t under, double target,
                               bool atLeast) {
        const double m = LabMedianRatio(timing, over, under);
        if (target > 0) {
            const bool met = atLeast ? m >= target : m <= target;
            std::printf("  %-64s%10.2f%7s%-3g%s\n", what.c_str(), m, atLeast ? ">= " : "<= ", target,
                        met ? " met" : " missed");
        } else {
            std::printf("  %-64s%10.2f\n", what.c_str(), m);
        }
    };
    const auto find = [&](Kind kind, SimdLevel level) {
        for (std::size_t i = 0; i < cs.size(); ++i)
            if (cs[i].kind == kind && cs[i].level == level) return i;
        return cs.size();
    };
    std::printf("\n  %-64s%10s%10s\n", ("ratio on " + ProcessorName() + ": median of the rounds' ratios").c_str(), "",
                "target");
    if (haveChipmunk) {
        for (std::size_t i = 1; i < cs.size(); ++i) {
            if (cs[i].kind == Kind::ContactFloor || cs[i].kind == Kind::ManifoldFloor) continue;
            double target = 0;
            if (cs[i].kind == Kind::Manifolds && cs[i].level == Widest()) target = 20;
            if (cs[i].kind == Kind::Manifolds && cs[i].level == SimdLevel::Scalar) target = 5;
            ratioLine("Chipmunk2D / " + cs[i].name, 0, i, target, true);
        }
    }
    // Each path over its data floor: what the arithmetic adds to moving the data.
    const SimdLevel widest = Widest();
    ratioLine(std::string("CollideIndexedManifolds / its data floor, ") + SimdLevelName(widest),
              find(Kind::Manifolds, widest), find(Kind::ManifoldFloor, widest), 2, false);
    ratioLine(std::string("CollideIndexedPairs / its data floor, ") + SimdLevelName(widest),
              find(Kind::Indexed, widest), find(Kind::ContactFloor, widest), 0, false);
    return 0;
}
