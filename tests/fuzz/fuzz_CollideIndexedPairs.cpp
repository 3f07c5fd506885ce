// libFuzzer target: CollideIndexedPairs on a short list of boxes and pairs of
// indices decoded from raw bytes, on the instruction set the first byte
// picks, against CollideBoxes pair by pair. Where assertions are off, indices
// outside the boxes are fuzzed too: those pairs must come back with 0. And
// CollideIndexedManifolds on the same pairs, against CollideBoxes' contacts
// as a manifold (an empty one for a pair outside).
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boxbed/collision/CollideBoxPairs.hpp>
#include <boxbed/contact/ContactManifold.hpp>

#include "FuzzInput.hpp"

using namespace boxbed;
using namespace boxbed::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const auto level = SimdLevel(in.Byte() % 4);
    const std::size_t m = in.Byte() % 24;
    std::vector<Body> bodies(m);
    for (Body& b : bodies) b = in.Box();
    std::vector<BoxPose> poses(m);
    MakeBoxPoses(bodies, poses, level);

    // Up to 39 pairs: every lane count's whole groups and leftovers.
    const std::size_t n = in.Byte() % 40;
    std::vector<BodyPair> pairs(n);
    for (BodyPair& p : pairs) {
        const auto index = [&]() -> std::int32_t {
            const std::uint8_t raw = in.Byte();
#ifdef NDEBUG
            // One in eight outside: past the end, negative, or far out.
            if ((raw & 7) == 7) {
                static constexpr std::int32_t kOutside[] = {-1, INT32_MIN, INT32_MAX, 24, 1 << 20};
                return raw % 2 == 0 ? std::int32_t(m) : kOutside[(raw >> 3) % 5];
            }
#endif
            return m == 0 ? 0 : std::int32_t(raw % m);
        };
        p.a = index();
        p.b = index();
    }
#ifndef NDEBUG
    if (m == 0) pairs.clear();  // every index would be outside
#endif

    constexpr std::size_t kSpare = 2;
    const std::size_t k = pairs.size();
    std::vector<Contact> contacts(2 * (k + kSpare));
    std::vector<std::int32_t> counts(k + kSpare);
    Poison(contacts.data(), contacts.size());
    Poison(counts.data(), counts.size());
    const std::size_t done =
        CollideIndexedPairs(poses, pairs, std::span(contacts).first(2 * k), std::span(counts).first(k), level);
    FUZZ_CHECK(done == k);
    FUZZ_CHECK(Untouched(contacts.data() + 2 * k, 2 * kSpare));
    FUZZ_CHECK(Untouched(counts.data() + k, kSpare));

    std::vector<boxbed_manifold> manifolds(k + kSpare);
    Poison(manifolds.data(), manifolds.size());
    FUZZ_CHECK(CollideIndexedManifolds(poses, pairs, std::span(manifolds).first(k), level) == k);
    FUZZ_CHECK(Untouched(manifolds.data() + k, kSpare));

    for (std::size_t i = 0; i < k; ++i) {
        const auto a = std::size_t(std::uint32_t(pairs[i].a)), b = std::size_t(std::uint32_t(pairs[i].b));
        if (a >= m || b >= m) {
            FUZZ_CHECK(counts[i] == 0);
            const boxbed_manifold empty{};
            FUZZ_CHECK(SameBytes(&empty, &manifolds[i], sizeof empty));
            continue;
        }
        Contact one[2];
        Poison(one, 2);
        const std::int32_t expected = CollideBoxes(one, bodies[a], bodies[b]);
        FUZZ_CHECK(counts[i] == expected);
        FUZZ_CHECK(SameBytes(one, &contacts[2 * i], std::size_t(expected) * sizeof(Contact)));
        for (std::size_t c = 0; c < 2; ++c) FUZZ_CHECK(Untouched(contacts[2 * i + c].reserved, 5));
        const boxbed_manifold manifold = ContactsToManifold(one, expected);
        FUZZ_CHECK(SameBytes(&manifold, &manifolds[i], sizeof manifold));
    }
    return 0;
}
