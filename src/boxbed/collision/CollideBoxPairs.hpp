// CollideBoxPairs: the box-versus-box contact generator over many pairs at
// once, for callers such as a broad phase that hand over pairs in bulk.
// Several pairs are worked side by side on the processor's SIMD lanes; each
// pair's result is the one CollideBoxes gives, to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <boxbed/contact/Contact.hpp>
#include <boxbed/contender.h>
#include <boxbed/math/Math.hpp>

namespace boxbed {

struct Body;

// The instruction sets the batch generator can work on, narrowest first.
// Scalar is one pair at a time; the others evaluate 2, 4 or 16 pairs at once.
enum class SimdLevel : std::int32_t { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// The widest level this processor and this build support.
SimdLevel SimdLevelSupported();

// "scalar", "sse2", "avx2" or "avx512".
const char* SimdLevelName(SimdLevel level);

// The level a name from SimdLevelName stands for; nothing for any other text.
// (Programs and benchmarks read BOXBED_SIMD with it; the library reads no
// environment.)
std::optional<SimdLevel> SimdLevelNamed(std::string_view name);

// Pair i is (a[i], b[i]). counts[i] is what CollideBoxes(…, a[i], b[i]) returns,
// and its contacts are contacts[2*i] and contacts[2*i + 1], bit for bit the ones
// CollideBoxes writes; entries past a pair's count hold unspecified values
// (their reserved words, like those of every contact, are never written).
// Returns the number of pairs done. `level` is worked on, or the widest level
// below it that the processor has; the results are the same on every level.
//
// a and b of different lengths, or counts or contacts too short for them, are
// a caller error: an assertion in debug builds; otherwise only the pairs that
// fit are done.
std::size_t CollideBoxPairs(std::span<const Body> a, std::span<const Body> b, std::span<Contact> contacts,
                            std::span<std::int32_t> counts, SimdLevel level = SimdLevelSupported());

// What the generator derives from one body: its centre, its half-extents and
// its rotation's sine and cosine, all as CollideBoxes makes them. A physics
// step makes these once per body and then collides many pairs of them.
struct BoxPose {
    Vec2 position;
    Vec2 half;  // half the width, rounded to single
    float sine;
    float cosine;
};
static_assert(sizeof(BoxPose) == 24);

// Two bodies by their index into a list of poses.
struct BodyPair {
    std::int32_t a, b;
};

// poses[i] is bodies[i]'s pose, for as many bodies as both lists hold (a
// shorter `poses` is a caller error: an assertion in debug builds).
void MakeBoxPoses(std::span<const Body> bodies, std::span<BoxPose> poses, SimdLevel level = SimdLevelSupported());

// Pair i is (poses[pairs[i].a], poses[pairs[i].b]): counts[i] and contacts
// [2*i], [2*i + 1] are exactly what CollideBoxes gives the bodies the poses
// were made from, on every level. Returns the number of pairs done, as
// CollideBoxPairs does. An index outside the poses is a caller error: an
// assertion in debug builds; otherwise that pair is skipped with the count 0.
std::size_t CollideIndexedPairs(std::span<const BoxPose> poses, std::span<const BodyPair> pairs,
                                std::span<Contact> contacts, std::span<std::int32_t> counts,
                                SimdLevel level = SimdLevelSupported());

// The same pairs as CollideBoxPairs and CollideIndexedPairs, each pair's
// result as one manifold, out[i]: what ContactsToManifold makes of the count
// and contacts CollideBoxes gives, bit for bit, on every level (the normal
// and the points past the count zero). For bulk callers that need no tangent
// and no reserved words: 44 bytes a pair against 136. Returns the number of
// pairs done; lists of different lengths, a short `out` and an index outside
// the poses are caller errors, as there (an assertion in debug builds;
// otherwise the pairs that fit are done and such a pair gets the count 0).
std::size_t CollideBoxPairManifolds(std::span<const Body> a, std::span<const Body> b,
                                    std::span<boxbed_manifold> out, SimdLevel level = SimdLevelSupported());
std::size_t CollideIndexedManifolds(std::span<const BoxPose> poses, std::span<const BodyPair> pairs,
                                    std::span<boxbed_manifold> out, SimdLevel level = SimdLevelSupported());

}  // namespace boxbed
