// libFuzzer target: ClipSegment on a segment and a line decoded from raw
// bytes, into a separate list or in place.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "FuzzInput.hpp"

using namespace boxbed;
using namespace boxbed::fuzz;

namespace {

// Distance of a point past the line, as the routine defines it.
float Past(const Vec2& n, const Vec2& v, float offset) {
    return ToSingle(double(Vec2Dot(n, v)) - double(offset));
}

bool Within(float x, float lo, float hi) {
    const float lo2 = std::min(lo, hi), hi2 = std::max(lo, hi);
    // A few units in the last place of slack for the rounded crossing.
    const double slack = 4.0 * std::ldexp(1.0, std::ilogb(std::max(std::fabs(lo), std::fabs(hi)) + 1e-30f) - 23);
    return x >= lo2 - slack && x <= hi2 + slack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const bool inPlace = in.Byte() & 1;
    ClipPoint seg[2];
    for (ClipPoint& p : seg) {
        p.feature = in.Feature();
        p.v = in.Vector();
    }
    const Vec2 n = in.Vector();
    const float offset = in.Float();
    const std::int32_t clipEdge = in.Int();

    ClipPoint list[3];
    Poison(list, 3);
    if (inPlace) std::memcpy(list, seg, sizeof seg);
    ClipPoint before[3];
    std::memcpy(before, list, sizeof list);

    const std::span<const ClipPoint> src =
        inPlace ? std::span<const ClipPoint>(list, 2) : std::span<const ClipPoint>(seg, 2);
    const std::int32_t count = ClipSegment(list, src, n, offset, clipEdge);

    FUZZ_CHECK(count >= 0 && count <= 2);
    // Nothing past the count is written.
    FUZZ_CHECK(SameBytes(list + count, before + count, (3 - count) * sizeof(ClipPoint)));

    const float d0 = Past(n, seg[0].v, offset);
    const float d1 = Past(n, seg[1].v, offset);
    const bool crosses = ToSingle(double(d0) * double(d1)) < 0.0f;
    FUZZ_CHECK(count == (d0 <= 0.0f) + (d1 <= 0.0f) + crosses);

    // Inside points are copied whole, in order; the crossing comes last and
    // carries the outside point's feature with the clip edge and no B edge.
    std::int32_t k = 0;
    if (d0 <= 0.0f) FUZZ_CHECK(SameBytes(&list[k++], &seg[0], sizeof(ClipPoint)));
    if (d1 <= 0.0f) FUZZ_CHECK(SameBytes(&list[k++], &seg[1], sizeof(ClipPoint)));
    if (crosses) {
        const ClipPoint& c = list[k];
        ContactFeature want = d0 > 0.0f ? seg[0].feature : seg[1].feature;
        want.inEdgeA = clipEdge;
        want.inEdgeB = NoEdge;
        FUZZ_CHECK(SameBytes(&c.feature, &want, sizeof want));
        // For finite, well-scaled input the crossing lies on the segment.
        const auto scaled = [](const Vec2& v) {
            return Finite(v) && std::fabs(v.x) < 1e18f && std::fabs(v.y) < 1e18f;
        };
        // Past 1e18 the dot products overflow single precision.
        if (scaled(seg[0].v) && scaled(seg[1].v) && scaled(n) && std::fabs(offset) < 1e18f) {
            FUZZ_CHECK(Within(c.v.x, seg[0].v.x, seg[1].v.x));
            FUZZ_CHECK(Within(c.v.y, seg[0].v.y, seg[1].v.y));
        }
    }
    return 0;
}
