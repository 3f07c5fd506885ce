#include <boxbed/lab/LabReferee.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

#include <boxbed/lab/BoxReferee.hpp>
#include <boxbed/lab/ExactOverlap.hpp>

namespace boxbed {

namespace {

double Dot(DPoint a, DPoint b) { return a.x * b.x + a.y * b.y; }

// The boxes' shadows on the four face normals: the least and the most of
// the corners' dot products on each. Laid out normal by normal, so that the
// compiler does two normals at once; each dot product and each comparison is
// the one a corner-by-corner loop would make.
struct Shadows {
    std::array<double, 4> low, high;
};

Shadows Project(const std::array<DPoint, 4>& corners, const std::array<double, 4>& nx,
                const std::array<double, 4>& ny) {
    Shadows s;
    for (std::size_t k = 0; k < 4; ++k) s.low[k] = s.high[k] = corners[0].x * nx[k] + corners[0].y * ny[k];
    for (std::size_t i = 1; i < 4; ++i)
        for (std::size_t k = 0; k < 4; ++k) {
            const double d = corners[i].x * nx[k] + corners[i].y * ny[k];
            s.low[k] = d < s.low[k] ? d : s.low[k];
            s.high[k] = s.high[k] < d ? d : s.high[k];
        }
    return s;
}

double SegmentDistance(DPoint p, DPoint a, DPoint b) {
    const DPoint ab{b.x - a.x, b.y - a.y}, ap{p.x - a.x, p.y - a.y};
    const double len2 = Dot(ab, ab);
    const double t = len2 > 0 ? std::clamp(Dot(ap, ab) / len2, 0.0, 1.0) : 0.0;
    return std::hypot(ap.x - t * ab.x, ap.y - t * ab.y);
}

}  // namespace

const char* LabRefereeName(LabRefereeKind kind) {
    switch (kind) {
        case LabRefereeKind::Boxes: return "boxes";
        case LabRefereeKind::Geos: return "geos";
    }
    return "?";
}

std::optional<LabRefereeKind> LabRefereeFromName(std::string_view name) {
    for (const LabRefereeKind k : {LabRefereeKind::Boxes, LabRefereeKind::Geos})
        if (name == LabRefereeName(k)) return k;
    return std::nullopt;
}

bool RefereeAvailable(LabRefereeKind kind) { return kind == LabRefereeKind::Boxes || ExactOverlapAvailable(); }

RefereeVerdict JudgePair(const std::array<Body, 2>& pair, LabRefereeKind kind) {
    RefereeVerdict v;
    JudgePair(pair, kind, v);
    return v;
}

void JudgePair(const std::array<Body, 2>& pair, LabRefereeKind kind, RefereeVerdict& v) {
    v.judged = false;
    v.skipped.clear();
    v.size = 0;
    v.polygon.clear();
    v.area = 0;
    v.distance = 0;
    v.depth = 0;
    v.axis = {};
    for (const Body& b : pair)
        for (float x : {b.position.x, b.position.y, b.rotation, b.width.x, b.width.y})
            if (!std::isfinite(x)) {
                v.skipped = "a value that is not finite";
                return;
            }
    for (const Body& b : pair)
        if (!(b.width.x > 0 && b.width.y > 0)) {
            v.skipped = "a size that is zero or negative";
            return;
        }
    // The corners and the face normals from one cosine and sine a box.
    const BoxFrame frameA = BoxFrameOf(pair[0]), frameB = BoxFrameOf(pair[1]);
    const std::array<DPoint, 4>& cornersA = frameA.corners;
    const std::array<DPoint, 4>& cornersB = frameB.corners;
    if (kind == LabRefereeKind::Geos) {
        std::string why;
        const std::optional<ExactOverlap> exact = ComputeExactOverlap(pair, &why);
        if (!exact) {
            v.skipped = why.empty() ? "no exact geometry in this build (GEOS)" : why;
            return;
        }
        v.polygon = exact->polygon;
        v.area = exact->area;
        v.distance = exact->distance;
    } else {
        const BoxOverlap overlap = ComputeBoxOverlap(cornersA, cornersB);
        v.polygon.assign(overlap.outline.begin(), overlap.outline.begin() + std::ptrdiff_t(overlap.corners));
        v.area = overlap.area;
        v.distance = overlap.distance;
    }
    v.size = std::min({double(pair[0].width.x), double(pair[0].width.y), double(pair[1].width.x),
                       double(pair[1].width.y)});

    // Least penetration over the four face normals (A's x, y, then B's): on
    // each, the shorter of the two pushes that part the shadows, B along +n
    // or along -n; the normal is turned to point the way B must go, which is
    // from A towards B. A gap comes out negative. A tie keeps the earlier.
    const std::array<double, 4> nx{frameA.xAxis.x, frameA.yAxis.x, frameB.xAxis.x, frameB.yAxis.x},
        ny{frameA.xAxis.y, frameA.yAxis.y, frameB.xAxis.y, frameB.yAxis.y};
    const Shadows sa = Project(cornersA, nx, ny), sb = Project(cornersB, nx, ny);
    for (std::size_t k = 0; k < 4; ++k) {
        const double forward = sa.high[k] - sb.low[k];   // B moved along +n by this parts them
        const double backward = sb.high[k] - sa.low[k];  // or along -n by this
        const double depth = std::min(forward, backward);
        if (k == 0 || depth < v.depth) {
            v.depth = depth;
            v.axis = forward <= backward ? DPoint{nx[k], ny[k]} : DPoint{-nx[k], -ny[k]};
        }
    }
    v.judged = true;
}

double DistanceToPolygon(DPoint p, const std::vector<DPoint>& polygon) {
    const std::size_t n = polygon.size();
    if (n == 0) return std::numeric_limits<double>::infinity();
    if (n == 1) return std::hypot(p.x - polygon[0].x, p.y - polygon[0].y);
    // Inside by the crossing rule (any simple polygon, either winding); on the
    // outline the edge distance below is 0 anyway.
    bool inside = false;
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const DPoint a = polygon[j], b = polygon[i];
        if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
        nearest = std::min(nearest, SegmentDistance(p, a, b));
    }
    return inside ? 0.0 : nearest;
}

}  // namespace boxbed
