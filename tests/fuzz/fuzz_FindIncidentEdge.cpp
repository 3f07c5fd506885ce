// libFuzzer target: FindIncidentEdge on a box and a normal decoded from raw
// bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzInput.hpp"

using namespace boxbed;
using namespace boxbed::fuzz;

namespace {

// The edge numbers of each side's end points, in the order they are written.
struct EdgeEnds {
    std::int32_t in0, out0, in1, out1;
    Vec2 localNormal;  // the side's outward normal in the box's frame
};
constexpr EdgeEnds kSides[] = {
    {4, 1, 1, 2, {0, 1}},   // edge 1, +y
    {1, 2, 2, 3, {-1, 0}},  // edge 2, -x
    {2, 3, 3, 4, {0, -1}},  // edge 3, -y
    {3, 4, 4, 1, {1, 0}},   // edge 4, +x
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const Vec2 h = in.Vector();
    const Vec2 pos = in.Vector();
    const float angle = in.Float();
    const bool isRotation = in.Byte() & 1;
    const Mat2 rot = isRotation ? Mat2FromAngle(angle) : in.Matrix();
    const Vec2 normal = in.Vector();

    ClipPoint list[3];
    Poison(list, 3);
    FindIncidentEdge(list, h, pos, rot, normal);

    // Entry 2 and the A fields and extra word of entries 0 and 1 stay as they were.
    FUZZ_CHECK(Untouched(list + 2, 1));
    for (int i = 0; i < 2; ++i) {
        FUZZ_CHECK(Untouched(&list[i].feature.inEdgeA, 2));
        FUZZ_CHECK(Untouched(&list[i].feature.extra, 1));
    }

    // The two entries are the ends of one side, in the box's winding order.
    const EdgeEnds* side = nullptr;
    for (const EdgeEnds& s : kSides)
        if (list[0].feature.inEdgeB == s.in0 && list[0].feature.outEdgeB == s.out0 &&
            list[1].feature.inEdgeB == s.in1 && list[1].feature.outEdgeB == s.out1)
            side = &s;
    FUZZ_CHECK(side != nullptr);

    // For a real rotation and finite, well-scaled input: the side faces most
    // against the normal, and its ends are the box's corners moved into place.
    // (A subnormal normal keeps too few bits for the comparison to mean much.)
    const auto scaled = [](const Vec2& v, float limit) {
        return Finite(v) && std::fabs(v.x) <= limit && std::fabs(v.y) <= limit;
    };
    if (isRotation && std::fabs(angle) < 1e6f && scaled(h, 1e6f) && scaled(pos, 1e6f) &&
        scaled(normal, 1e6f) && std::hypot(double(normal.x), double(normal.y)) > 1e-20) {
        const double c = rot.col1.x, s = rot.col1.y;
        const auto facing = [&](const Vec2& local) {  // world normal · normal
            const double wx = c * local.x - s * local.y, wy = s * local.x + c * local.y;
            return wx * normal.x + wy * normal.y;
        };
        const double chosen = facing(side->localNormal);
        const double scale = std::hypot(double(normal.x), double(normal.y));
        for (const EdgeEnds& s2 : kSides) FUZZ_CHECK(chosen <= facing(s2.localNormal) + 1e-6 * scale);

        const double tol = 1e-5 * (std::fabs(h.x) + std::fabs(h.y) + std::fabs(pos.x) +
                                   std::fabs(pos.y)) + 1e-30;
        for (int i = 0; i < 2; ++i) {
            const double dx = double(list[i].v.x) - pos.x, dy = double(list[i].v.y) - pos.y;
            const double lx = c * dx + s * dy, ly = -s * dx + c * dy;  // back to the box's frame
            FUZZ_CHECK(std::fabs(std::fabs(lx) - std::fabs(h.x)) <= tol);
            FUZZ_CHECK(std::fabs(std::fabs(ly) - std::fabs(h.y)) <= tol);
        }
    }
    return 0;
}
