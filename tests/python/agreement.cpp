// The C++ side of the Python module's agreement test, apart from the module:
// reads pairs from standard input as ten little-endian float32 each (A's row
// x y angle width height, then B's) and writes for each what CollideBoxes
// gives: its count (int32) and two contacts, each position (2 f4), normal
// (2 f4), separation (f4) and feature (4 i4), slots past the count zero.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modBody.hpp>

namespace {

boxbed::Body Box(const float* r) {
    boxbed::Body b;
    std::memset(&b, 0, sizeof b);
    b.position.x = r[0];
    b.position.y = r[1];
    b.rotation = r[2];
    b.width.x = r[3];
    b.width.y = r[4];
    return b;
}

}  // namespace

int main() {
    std::array<float, 10> in{};
    std::vector<unsigned char> out;
    while (std::fread(in.data(), sizeof(float), in.size(), stdin) == in.size()) {
        std::array<boxbed::Contact, 2> cs{};
        const std::int32_t n = boxbed::CollideBoxes(cs, Box(in.data()), Box(in.data() + 5));
        unsigned char rec[4 + 2 * 36] = {};
        std::memcpy(rec, &n, 4);
        for (std::int32_t k = 0; k < n; ++k) {
            const boxbed::Contact& c = cs[std::size_t(k)];
            const float f[5] = {c.position.x, c.position.y, c.normal.x, c.normal.y, c.separation};
            const std::int32_t e[4] = {c.feature.inEdgeA, c.feature.outEdgeA, c.feature.inEdgeB, c.feature.outEdgeB};
            std::memcpy(rec + 4 + 36 * k, f, sizeof f);
            std::memcpy(rec + 4 + 36 * k + 20, e, sizeof e);
        }
        if (std::fwrite(rec, sizeof rec, 1, stdout) != 1) return 1;
    }
    return std::ferror(stdin) ? 1 : 0;
}
