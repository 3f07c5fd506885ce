// libFuzzer target: CollideBoxPairs on a short list of boxes decoded from raw
// bytes, on the instruction set the first byte picks, against CollideBoxes
// pair by pair; and CollideBoxPairManifolds on the same pairs, against
// CollideBoxes' contacts as a manifold.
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
    const std::uint8_t choice = in.Byte();
    const auto level = SimdLevel(choice % 4);
    // Up to 19 pairs: every lane count's whole groups and leftovers.
    const std::size_t n = in.Byte() % 20;
    std::vector<Body> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = in.Box();
        b[i] = in.Box();
    }

    // Room past the lists, so that a stray write shows.
    constexpr std::size_t kSpare = 2;
    std::vector<Contact> contacts(2 * (n + kSpare));
    std::vector<std::int32_t> counts(n + kSpare);
    Poison(contacts.data(), contacts.size());
    Poison(counts.data(), counts.size());
    const std::size_t done =
        CollideBoxPairs(a, b, std::span(contacts).first(2 * n), std::span(counts).first(n), level);
    FUZZ_CHECK(done == n);
    FUZZ_CHECK(Untouched(contacts.data() + 2 * n, 2 * kSpare));
    FUZZ_CHECK(Untouched(counts.data() + n, kSpare));

    std::vector<boxbed_manifold> manifolds(n + kSpare);
    Poison(manifolds.data(), manifolds.size());
    FUZZ_CHECK(CollideBoxPairManifolds(a, b, std::span(manifolds).first(n), level) == n);
    FUZZ_CHECK(Untouched(manifolds.data() + n, kSpare));

    for (std::size_t i = 0; i < n; ++i) {
        Contact one[2];
        Poison(one, 2);
        const std::int32_t expected = CollideBoxes(one, a[i], b[i]);
        FUZZ_CHECK(counts[i] == expected);
        FUZZ_CHECK(SameBytes(one, &contacts[2 * i], std::size_t(expected) * sizeof(Contact)));
        for (std::size_t k = 0; k < 2; ++k) FUZZ_CHECK(Untouched(contacts[2 * i + k].reserved, 5));
        const boxbed_manifold m = ContactsToManifold(one, expected);
        FUZZ_CHECK(SameBytes(&m, &manifolds[i], sizeof m));
    }
    return 0;
}
