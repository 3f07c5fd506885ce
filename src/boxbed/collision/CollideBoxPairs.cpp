/*
 * Runs the box collision over whole batches of pairs, choosing the instruction set per call. Each
 * entry point asserts its spans in debug builds, works on as many pairs as every span can hold,
 * clamps the requested SimdLevel to what the processor supports (detected once and cached), and
 * hands the raw arrays to the sse2, avx2 or avx512 copy of the kernel or to a scalar path.
 * Contacts come two slots per pair, pair i owning slots 2i and 2i+1. A batch is either two
 * parallel Body arrays or BoxPoses made first by MakeBoxPoses and named by index pairs.
 */
#include <boxbed/collision/CollideBoxPairs.hpp>

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include <boxbed/collision/detail/CollideBoxPoses.hpp>
#include <boxbed/collision/detail/CollideRules.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/math/Math.hpp>
#include <boxbed/math/detail/FastTrig.hpp>
#include <boxbed/physics/modBody.hpp>

// The lanes need GCC/Clang vector types and an x86 processor to dispatch on;
// anywhere else every pair goes through CollideBoxes.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(BOXBED_NO_VECTOR_EXTENSIONS)
#define BOXBED_PAIRS_ON_LANES 1
#include <immintrin.h>
#else
// With 0 every level falls to the scalar cases, and the floor entry points write nothing and
// return 0.
#define BOXBED_PAIRS_ON_LANES 0
#endif

namespace boxbed {

namespace {

// Pair i writes its count to counts[i] and its contacts to the two slots starting at 2*i.
void CollideEachPair(const Body* a, const Body* b, Contact* contacts, std::int32_t* counts,
                     std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        counts[i] = CollideBoxes(std::span<Contact>(contacts + 2 * i, 2), a[i], b[i]);
}

#if BOXBED_PAIRS_ON_LANES

// The lane code, once for each instruction set, each copy in a namespace of
// its own. The widest vectors pass only between functions of one copy, so
// GCC's notes on their calling convention don't apply (this file is built
// with -Wno-psabi).
#define BOXBED_EACH_LEVEL <boxbed/collision/detail/CollideKernel.inc>
#include <boxbed/math/detail/EachLevel.inc>

// One lane: the kernel on plain registers. Slower than CollideBoxes' own
// scalar form (see CollidePairsOnOneLane), so the scalar level is that form;
// kept, tested and measured beside it.
namespace one {
#define BOXBED_LANE_COUNT 1
#include <boxbed/collision/detail/CollideKernel.inc>
}  // namespace one

#endif  // BOXBED_PAIRS_ON_LANES

// ---- which lanes ----

SimdLevel DetectSupported() {
#if BOXBED_PAIRS_ON_LANES
    // Readies GCC's processor data for the checks below, which go from widest to narrowest so that
    // the best level found is returned.
    __builtin_cpu_init();
    // AVX-512 is taken only with all four subsets; a processor with avx512f alone falls to AVX2.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
        return SimdLevel::Avx512;
    if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
    return SimdLevel::Sse2;
#else
    return SimdLevel::Scalar;
#endif
}

// Between scalar and the widest supported level (an out-of-range value too).
SimdLevel Clamp(SimdLevel level) { return std::clamp(level, SimdLevel::Scalar, SimdLevelSupported()); }

// The scalar level's poses: MakeBoxPose's, two bodies at a time through the
// two-angle sine and cosine that CollideBoxes uses (the same singles as one
// at a time, in about half the time a body).
void MakePosesTwoAtATime(const Body* bodies, BoxPose* poses, std::size_t n) {
    // Example: five bodies take two two-angle calls, for bodies 0-1 and 2-3, then body 4 alone
    // through MakeBoxPose.
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        SinCos a, b;
        SinCosSingle2(bodies[i].rotation, bodies[i + 1].rotation, a, b);
        poses[i] = BoxPoseOf(bodies[i], a);
        poses[i + 1] = BoxPoseOf(bodies[i + 1], b);
    }
    if (i < n) poses[i] = MakeBoxPose(bodies[i]);
}

}  // namespace

SimdLevel SimdLevelSupported() {
    // Detected on the first call only; a function-local static is initialised once, even when
    // threads make that first call at the same time.
    static const SimdLevel supported = DetectSupported();
    return supported;
}

const char* SimdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return "scalar";
        case SimdLevel::Sse2: return "sse2";
        case SimdLevel::Avx2: return "avx2";
        case SimdLevel::Avx512: return "avx512";
    }
    // For a value outside the four levels.
    return "unknown";
}

std::optional<SimdLevel> SimdLevelNamed(std::string_view name) {
    // Only the exact lower-case names SimdLevelName gives are found, so "AVX2" gives nothing.
    for (const SimdLevel level : {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512})
        if (name == SimdLevelName(level)) return level;
    return std::nullopt;
}

std::size_t CollideBoxPairs(std::span<const Body> a, std::span<const Body> b, std::span<Contact> contacts,
                            std::span<std::int32_t> counts, SimdLevel level) {
    assert(a.size() == b.size() && "CollideBoxPairs needs as many bodies in a as in b");
    assert(counts.size() >= a.size() && "CollideBoxPairs count list too short");
    assert(contacts.size() / 2 >= a.size() && "CollideBoxPairs contact list too short");
    // Asserts vanish in release builds, so n is cut to what every span holds: with 10 bodies on
    // each side, 10 counts and 15 contact slots, 7 pairs are done and 7 is returned.
    const std::size_t n = std::min({a.size(), b.size(), counts.size(), contacts.size() / 2});
    if (n == 0) return 0;
    switch (Clamp(level)) {
#if BOXBED_PAIRS_ON_LANES
        case SimdLevel::Avx512:
            avx512::CollidePairs(a.data(), b.data(), contacts.data(), counts.data(), n);
            break;
        case SimdLevel::Avx2:
            avx2::CollidePairs(a.data(), b.data(), contacts.data(), counts.data(), n);
            break;
        case SimdLevel::Sse2:
            sse2::CollidePairs(a.data(), b.data(), contacts.data(), counts.data(), n);
            break;
#endif
        default:
            CollideEachPair(a.data(), b.data(), contacts.data(), counts.data(), n);
            break;
    }
    return n;
}

void MakeBoxPoses(std::span<const Body> bodies, std::span<BoxPose> poses, SimdLevel level) {
    assert(poses.size() >= bodies.size() && "MakeBoxPoses pose list too short");
    // With fewer poses than bodies in a release build, the bodies past the last pose are skipped.
    const std::size_t n = std::min(bodies.size(), poses.size());
    switch (Clamp(level)) {
#if BOXBED_PAIRS_ON_LANES
        case SimdLevel::Avx512: avx512::MakePoses(bodies.data(), poses.data(), n); break;
        case SimdLevel::Avx2: avx2::MakePoses(bodies.data(), poses.data(), n); break;
        case SimdLevel::Sse2: sse2::MakePoses(bodies.data(), poses.data(), n); break;
#endif
        default:
            MakePosesTwoAtATime(bodies.data(), poses.data(), n);
            break;
    }
}

std::size_t CollideIndexedPairs(std::span<const BoxPose> poses, std::span<const BodyPair> pairs,
                                std::span<Contact> contacts, std::span<std::int32_t> counts, SimdLevel level) {
    assert(counts.size() >= pairs.size() && "CollideIndexedPairs count list too short");
    assert(contacts.size() / 2 >= pairs.size() && "CollideIndexedPairs contact list too short");
#ifndef NDEBUG
    for (const BodyPair& p : pairs)
        assert(p.a >= 0 && std::size_t(p.a) < poses.size() && p.b >= 0 && std::size_t(p.b) < poses.size() &&
               "CollideIndexedPairs: a pair's index is outside the poses");
#endif
    const std::size_t n = std::min({pairs.size(), counts.size(), contacts.size() / 2});
    if (n == 0) return 0;
    // Indices are compared unsigned, so a negative one is outside too; poses
    // beyond what an index can reach are never named.
    const auto count = std::uint32_t(std::min<std::size_t>(poses.size(), std::size_t(INT32_MAX)));
    // With no poses every index is outside, so every count is set to 0 without calling a kernel,
    // and the contacts are left as they were.
    if (count == 0) {
        std::fill_n(counts.data(), n, 0);
        return n;
    }
    switch (Clamp(level)) {
#if BOXBED_PAIRS_ON_LANES
        case SimdLevel::Avx512:
            avx512::CollideIndexed(poses.data(), count, pairs.data(), contacts.data(), counts.data(), n);
            break;
        case SimdLevel::Avx2:
            avx2::CollideIndexed(poses.data(), count, pairs.data(), contacts.data(), counts.data(), n);
            break;
        case SimdLevel::Sse2:
            sse2::CollideIndexed(poses.data(), count, pairs.data(), contacts.data(), counts.data(), n);
            break;
#endif
        default:
            CollideIndexedPoses(poses.data(), count, pairs.data(), contacts.data(), counts.data(), n);
            break;
    }
    return n;
}

std::size_t CollideBoxPairManifolds(std::span<const Body> a, std::span<const Body> b,
                                    std::span<boxbed_manifold> out, SimdLevel level) {
    assert(a.size() == b.size() && "CollideBoxPairManifolds needs as many bodies in a as in b");
    assert(out.size() >= a.size() && "CollideBoxPairManifolds manifold list too short");
    const std::size_t n = std::min({a.size(), b.size(), out.size()});
    if (n == 0) return 0;
    switch (Clamp(level)) {
#if BOXBED_PAIRS_ON_LANES
        case SimdLevel::Avx512: avx512::CollidePairManifolds(a.data(), b.data(), out.data(), n); break;
        case SimdLevel::Avx2: avx2::CollidePairManifolds(a.data(), b.data(), out.data(), n); break;
        case SimdLevel::Sse2: sse2::CollidePairManifolds(a.data(), b.data(), out.data(), n); break;
#endif
        default: CollideBodyPairManifolds(a.data(), b.data(), out.data(), n); break;
    }
    return n;
}

namespace {

// How many poses an index can name: indices are compared unsigned, so a
// negative one is outside too; poses beyond INT32_MAX are never named.
std::uint32_t NameablePoses(std::span<const BoxPose> poses) {
    return std::uint32_t(std::min<std::size_t>(poses.size(), std::size_t(INT32_MAX)));
}

}  // namespace

std::size_t CollideIndexedManifolds(std::span<const BoxPose> poses, std::span<const BodyPair> pairs,
                                    std::span<boxbed_manifold> out, SimdLevel level) {
    assert(out.size() >= pairs.size() && "CollideIndexedManifolds manifold list too short");
#ifndef NDEBUG
    for (const BodyPair& p : pairs)
        assert(p.a >= 0 && std::size_t(p.a) < poses.size() && p.b >= 0 && std::size_t(p.b) < poses.size() &&
               "CollideIndexedManifolds: a pair's index is outside the poses");
#endif
    const std::size_t n = std::min(pairs.size(), out.size());
    if (n == 0) return 0;
    const std::uint32_t count = NameablePoses(poses);
    // With no poses every manifold is reset to its default value instead.
    if (count == 0) {
        std::fill_n(out.data(), n, boxbed_manifold{});
        return n;
    }
    switch (Clamp(level)) {
#if BOXBED_PAIRS_ON_LANES
        case SimdLevel::Avx512: avx512::CollideIndexedManifolds(poses.data(), count, pairs.data(), out.data(), n); break;
        case SimdLevel::Avx2: avx2::CollideIndexedManifolds(poses.data(), count, pairs.data(), out.data(), n); break;
        case SimdLevel::Sse2: sse2::CollideIndexedManifolds(poses.data(), count, pairs.data(), out.data(), n); break;
#endif
        default: CollideIndexedPoseManifolds(poses.data(), count, pairs.data(), out.data(), n); break;
    }
    return n;
}

std::size_t CollideIndexedFloor(std::span<const BoxPose> poses, std::span<const BodyPair> pairs,
                                std::span<const std::int32_t> known, std::span<Contact> contacts,
                                std::span<std::int32_t> counts, SimdLevel level) {
    // known takes one entry per pair and limits n as well.
    const std::size_t n = std::min({pairs.size(), known.size(), counts.size(), contacts.size() / 2});
    const std::uint32_t count = NameablePoses(poses);
    // Here no poses means nothing is written and 0 is returned.
    if (n == 0 || count == 0) return 0;
#if BOXBED_PAIRS_ON_LANES
    const BoxPose* p = poses.data();
    switch (Clamp(level)) {
        case SimdLevel::Avx512: avx512::IndexedFloor(p, count, pairs.data(), known.data(), contacts.data(), counts.data(), n); break;
        case SimdLevel::Avx2: avx2::IndexedFloor(p, count, pairs.data(), known.data(), contacts.data(), counts.data(), n); break;
        case SimdLevel::Sse2: sse2::IndexedFloor(p, count, pairs.data(), known.data(), contacts.data(), counts.data(), n); break;
        // The scalar level runs the one-lane copy of the kernel.
        default: one::IndexedFloor(p, count, pairs.data(), known.data(), contacts.data(), counts.data(), n); break;
    }
    return n;
#else
    (void)level;
    // Without lanes there is no kernel to run: nothing is written, and 0 tells the caller that no
    // pair was done.
    return 0;
#endif
}

std::size_t CollideIndexedManifoldFloor(std::span<const BoxPose> poses, std::span<const BodyPair> pairs,
                                        std::span<const std::int32_t> known, std::span<boxbed_manifold> out,
                                        SimdLevel level) {
    const std::size_t n = std::min({pairs.size(), known.size(), out.size()});
    const std::uint32_t count = NameablePoses(poses);
    if (n == 0 || count == 0) return 0;
#if BOXBED_PAIRS_ON_LANES
    const BoxPose* p = poses.data();
    switch (Clamp(level)) {
        case SimdLevel::Avx512: avx512::IndexedManifoldFloor(p, count, pairs.data(), known.data(), out.data(), n); break;
        case SimdLevel::Avx2: avx2::IndexedManifoldFloor(p, count, pairs.data(), known.data(), out.data(), n); break;
        case SimdLevel::Sse2: sse2::IndexedManifoldFloor(p, count, pairs.data(), known.data(), out.data(), n); break;
        default: one::IndexedManifoldFloor(p, count, pairs.data(), known.data(), out.data(), n); break;
    }
    return n;
#else
    (void)level;
    return 0;
#endif
}

// Runs the kernel at one lane, to test and measure it against CollideBoxes; without lanes the same
// pairs go through CollideBoxes itself.
std::size_t CollidePairsOnOneLane(std::span<const Body> a, std::span<const Body> b, std::span<Contact> contacts,
                                  std::span<std::int32_t> counts) {
    const std::size_t n = std::min({a.size(), b.size(), counts.size(), contacts.size() / 2});
    if (n == 0) return 0;
#if BOXBED_PAIRS_ON_LANES
    one::CollidePairs(a.data(), b.data(), contacts.data(), counts.data(), n);
#else
    CollideEachPair(a.data(), b.data(), contacts.data(), counts.data(), n);
#endif
    return n;
}

}  // namespace boxbed
