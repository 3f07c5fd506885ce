#include <boxbed/lab/BoxReferee.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace boxbed {

namespace {

DPoint Minus(DPoint a, DPoint b) { return {a.x - b.x, a.y - b.y}; }
double Dot(DPoint a, DPoint b) { return a.x * b.x + a.y * b.y; }
double Cross(DPoint a, DPoint b) { return a.x * b.y - a.y * b.x; }

struct Ring {
    std::array<DPoint, BoxOverlap::kMostCorners> p;
    std::size_t n = 0;
};

// Counter-clockwise with every turn to the left: an outline that encloses
// an area. Four corners of a box whose sides vanish beside its position
// round onto a line or a point, and clipping against those would keep
// everything.
bool EnclosesArea(const std::array<DPoint, 4>& q) {
    for (std::size_t i = 0; i < 4; ++i) {
        const DPoint e0 = Minus(q[(i + 1) % 4], q[i]), e1 = Minus(q[(i + 2) % 4], q[(i + 1) % 4]);
        if (!(Cross(e0, e1) > 0)) return false;
    }
    return true;
}

bool Same(DPoint a, DPoint b) { return a.x == b.x && a.y == b.y; }

// On or inside q, a quadrilateral that encloses an area.
bool Inside(const std::array<DPoint, 4>& q, DPoint p) {
    for (std::size_t i = 0; i < 4; ++i)
        if (Cross(Minus(q[(i + 1) % 4], q[i]), Minus(p, q[i])) < 0) return false;
    return true;
}

// Whether p0-p1 and q0-q1 cross at a point inside both. Touching at an end,
// or running along each other, is left to the distances, which give 0.
bool SegmentsCross(DPoint p0, DPoint p1, DPoint q0, DPoint q1) {
    const auto apart = [](double u, double v) { return (u < 0 && v > 0) || (u > 0 && v < 0); };
    const DPoint p = Minus(p1, p0), q = Minus(q1, q0);
    return apart(Cross(p, Minus(q0, p0)), Cross(p, Minus(q1, p0))) &&
           apart(Cross(q, Minus(p0, q0)), Cross(q, Minus(p1, q0)));
}

// Keeps the part of `in` left of a -> b (on the line counts as inside).
// Only a strict crossing makes a new corner, so a corner on the line is
// not repeated.
void Clip(const Ring& in, DPoint a, DPoint b, Ring& out) {
    out.n = 0;
    if (in.n == 0) return;
    const DPoint e = Minus(b, a);
    DPoint p = in.p[in.n - 1];
    double dp = Cross(e, Minus(p, a));
    for (std::size_t i = 0; i < in.n; ++i) {
        const DPoint q = in.p[i];
        const double dq = Cross(e, Minus(q, a));
        if ((dp > 0 && dq < 0) || (dp < 0 && dq > 0)) {
            const double t = dp / (dp - dq);
            out.p[out.n++] = {p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)};
        }
        if (dq >= 0) out.p[out.n++] = q;
        p = q;
        dp = dq;
    }
}

// The squared distance from p to the segment a-b; the perpendicular case
// from the cross product, which loses nothing to cancellation.
double SegmentDistance2(DPoint p, DPoint a, DPoint b) {
    const DPoint ab = Minus(b, a), ap = Minus(p, a);
    const double along = Dot(ap, ab), len2 = Dot(ab, ab);
    if (along <= 0) return Dot(ap, ap);
    if (along >= len2) {
        const DPoint bp = Minus(p, b);
        return Dot(bp, bp);
    }
    const double c = Cross(ab, ap);
    return c * c / len2;
}

}  // namespace

BoxOverlap ComputeBoxOverlap(const std::array<DPoint, 4>& worldA, const std::array<DPoint, 4>& worldB) {
    // All the work is relative to a corner of the smaller box, which holds
    // the overlap: a pair far from the origin keeps its own scale's digits
    // (the corners' differences are exact there), and only the outline
    // handed back is rounded to world coordinates.
    const auto diagonal2 = [](const std::array<DPoint, 4>& q) {
        const DPoint d = Minus(q[2], q[0]);
        return Dot(d, d);
    };
    const DPoint origin = diagonal2(worldB) < diagonal2(worldA) ? worldB[0] : worldA[0];
    std::array<DPoint, 4> a, b;
    for (std::size_t i = 0; i < 4; ++i) a[i] = Minus(worldA[i], origin), b[i] = Minus(worldB[i], origin);
    const bool areaA = EnclosesArea(a), areaB = EnclosesArea(b);

    BoxOverlap out;
    if (areaA && areaB) {
        Ring ring, next;
        for (std::size_t i = 0; i < 4; ++i) ring.p[i] = b[i];
        ring.n = 4;
        for (std::size_t i = 0; i < 4 && ring.n > 0; ++i) {
            Clip(ring, a[i], a[(i + 1) % 4], next);
            std::swap(ring, next);
        }
        double twice = 0;
        for (std::size_t i = 1; i + 1 < ring.n; ++i)
            twice += Cross(Minus(ring.p[i], ring.p[0]), Minus(ring.p[i + 1], ring.p[0]));
        if (ring.n >= 3 && twice > 0) {
            out.area = 0.5 * twice;
            for (std::size_t i = 0; i < ring.n; ++i) {
                const DPoint w{ring.p[i].x + origin.x, ring.p[i].y + origin.y};
                if (out.corners > 0 && Same(w, out.outline[out.corners - 1])) continue;
                out.outline[out.corners++] = w;
            }
            while (out.corners > 1 && Same(out.outline[0], out.outline[out.corners - 1])) --out.corners;
            return out;
        }
    } else {
        // A box whose sides vanish beside its position: its corners are a
        // line or a point, with no area to share. It may still lie in the
        // other box or cross it, where no corner is near an edge.
        for (std::size_t i = 0; i < 4; ++i)
            if ((areaA && Inside(a, b[i])) || (areaB && Inside(b, a[i]))) return out;
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                if (SegmentsCross(a[i], a[(i + 1) % 4], b[j], b[(j + 1) % 4])) return out;
    }

    // No area between them: apart, or touching along an edge or at a point.
    // Disjoint convex outlines are nearest at a corner of one against an
    // edge of the other; touching ones give 0 there.
    double nearest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) {
            nearest = std::min(nearest, SegmentDistance2(a[i], b[j], b[(j + 1) % 4]));
            nearest = std::min(nearest, SegmentDistance2(b[i], a[j], a[(j + 1) % 4]));
        }
    out.distance = std::sqrt(nearest);
    return out;
}

}  // namespace boxbed
