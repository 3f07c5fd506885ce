// libFuzzer target: CollideBoxes on two boxes decoded from raw bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzInput.hpp"

using namespace boxbed;
using namespace boxbed::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const Body a = in.Box();
    const Body b = in.Box();

    // More room than the generator may use, so that a stray write shows.
    constexpr std::size_t kRoom = 4;
    Contact list[kRoom];
    Poison(list, kRoom);
    const std::int32_t n = CollideBoxes(list, a, b);

    FUZZ_CHECK(n >= 0 && n <= 2);
    FUZZ_CHECK(Untouched(list + n, kRoom - n));

    const bool finite = Finite(a.position) && Finite(a.width) && Finite(a.rotation) &&
                        Finite(b.position) && Finite(b.width) && Finite(b.rotation);
    for (std::int32_t i = 0; i < n; ++i) {
        const Contact& c = list[i];
        FUZZ_CHECK(c.separation <= 0.0f);
        FUZZ_CHECK(SameValue(c.tangent.x, c.normal.y));
        FUZZ_CHECK(SameValue(c.tangent.y, -c.normal.x));
        FUZZ_CHECK(Untouched(c.reserved, 5));  // not the generator's to write
        FUZZ_CHECK(SameBytes(&c.normal, &list[0].normal, sizeof c.normal));
        const ContactFeature& f = c.feature;
        FUZZ_CHECK(IsEdge(f.inEdgeA) && IsEdge(f.outEdgeA) && IsEdge(f.inEdgeB) &&
                   IsEdge(f.outEdgeB));
        FUZZ_CHECK(f.extra == 0);
        if (finite) {
            const double len = std::hypot(double(c.normal.x), double(c.normal.y));
            FUZZ_CHECK(std::fabs(len - 1.0) <= 1e-6);
        }
    }

    // The same input gives the same bytes: no state, no uninitialised reads.
    Contact again[kRoom];
    Poison(again, kRoom);
    FUZZ_CHECK(CollideBoxes(again, a, b) == n);
    FUZZ_CHECK(SameBytes(again, list, sizeof list));
    return 0;
}
