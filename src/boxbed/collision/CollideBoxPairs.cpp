#include <boxbed/collision/CollideBoxPairs.hpp>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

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
#define BOXBED_PAIRS_ON_LANES 0
#endif

namespace boxbed {

namespace {

void CollideEachPair(const Body* a, const Body* b, Contact* contacts, std::int32_t* counts,
                     std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        counts[i] = CollideBoxes(std::span<Contact>(contacts + 2 * i, 2), a[i], b[i]);
}

#if BOXBED_PAIRS_ON_LANES

// The lane code, once for each instruction set: every function in a copy is
// compiled for that set (its vector operations with it, not lowered for the
// plain processor first), and each copy lives in a namespace of its own.
// The widest vectors pass only between functions of one copy, so GCC's notes
// on their calling convention don't apply (this file is built with
// -Wno-psabi).
namespace avx512 {
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx512bw")
#endif
#define BOXBED_LANE_COUNT 16
#include "CollideBoxPairsLanes.inc"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
}  // namespace avx512

namespace avx2 {
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define BOXBED_LANE_COUNT 4
#include "CollideBoxPairsLanes.inc"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
}  // namespace avx2

namespace sse2 {  // every x86-64 processor has it
#define BOXBED_LANE_COUNT 2
#include "CollideBoxPairsLanes.inc"
}  // namespace sse2

#endif  // BOXBED_PAIRS_ON_LANES

// ---- which lanes ----

SimdLevel DetectSupported() {
#if BOXBED_PAIRS_ON_LANES
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
        return SimdLevel::Avx512;
    if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
    return SimdLevel::Sse2;
#else
    return SimdLevel::Scalar;
#endif
}

constexpr SimdLevel kLevels[] = {SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512};

// The level asked for by BOXBED_SIMD, or the widest when it is unset or
// names no level.
SimdLevel FromEnvironment() {
    const char* wanted = std::getenv("BOXBED_SIMD");
    if (wanted != nullptr)
        for (const SimdLevel level : kLevels)
            if (std::strcmp(wanted, SimdLevelName(level)) == 0) return level;
    return SimdLevel::Avx512;
}

constexpr std::int32_t kUndecided = -1;
std::atomic<std::int32_t> g_level{kUndecided};

// Between scalar and the widest supported level (an out-of-range value too).
SimdLevel Clamp(SimdLevel level) { return std::clamp(level, SimdLevel::Scalar, SimdLevelSupported()); }

}  // namespace

SimdLevel SimdLevelSupported() {
    static const SimdLevel supported = DetectSupported();
    return supported;
}

SimdLevel CollideBoxPairsSimd() {
    std::int32_t level = g_level.load(std::memory_order_relaxed);
    if (level == kUndecided) {
        const auto decided = std::int32_t(Clamp(FromEnvironment()));
        // A level set meanwhile by SetCollideBoxPairsSimd stays.
        if (g_level.compare_exchange_strong(level, decided, std::memory_order_relaxed)) level = decided;
    }
    return SimdLevel(level);
}

SimdLevel SetCollideBoxPairsSimd(SimdLevel level) {
    const SimdLevel used = Clamp(level);
    g_level.store(std::int32_t(used), std::memory_order_relaxed);
    return used;
}

const char* SimdLevelName(SimdLevel level) {
    switch (level) {
        case SimdLevel::Scalar: return "scalar";
        case SimdLevel::Sse2: return "sse2";
        case SimdLevel::Avx2: return "avx2";
        case SimdLevel::Avx512: return "avx512";
    }
    return "unknown";
}

std::size_t CollideBoxPairs(std::span<const Body> a, std::span<const Body> b, std::span<Contact> contacts,
                            std::span<std::int32_t> counts) {
    assert(a.size() == b.size() && "CollideBoxPairs needs as many bodies in a as in b");
    assert(counts.size() >= a.size() && "CollideBoxPairs count list too short");
    assert(contacts.size() / 2 >= a.size() && "CollideBoxPairs contact list too short");
    const std::size_t n = std::min({a.size(), b.size(), counts.size(), contacts.size() / 2});
    if (n == 0) return 0;
    switch (CollideBoxPairsSimd()) {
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

}  // namespace boxbed
