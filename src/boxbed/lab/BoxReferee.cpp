#include <boxbed/lab/BoxReferee.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace boxbed {

namespace {

DPoint Minus(DPoint a, DPoint b) { return {a.x - b.x, a.y - b.y}; }
double Dot(DPoint a, DPoint b) { return a.x * b.x + a.y * b.y; }
double Cross(DPoint a, DPoint b) { return a.x * b.y - a.y * b.x; }

struct Ring {
    std::array<DPoint, BoxOverlap::kMostCorners> p;
    std::size_t n = 0;
};

// A box's corners relative to the origin, and its edges (edge i runs from
// corner i to corner i + 1), coordinate by coordinate, which the compiler
// takes two at a time.
struct Quad {
    std::array<double, 4> x, y, ex, ey;
    DPoint Corner(std::size_t i) const { return {x[i], y[i]}; }
    DPoint Edge(std::size_t i) const { return {ex[i], ey[i]}; }
};

Quad MakeQuad(const std::array<DPoint, 4>& world, DPoint origin) {
    Quad q;
    for (std::size_t i = 0; i < 4; ++i) q.x[i] = world[i].x - origin.x, q.y[i] = world[i].y - origin.y;
    for (std::size_t i = 0; i < 4; ++i) q.ex[i] = q.x[(i + 1) % 4] - q.x[i], q.ey[i] = q.y[(i + 1) % 4] - q.y[i];
    return q;
}

// Counter-clockwise with every turn to the left: an outline that encloses
// an area. Four corners of a box whose sides vanish beside its position
// round onto a line or a point, and clipping against those would keep
// everything.
bool EnclosesArea(const Quad& q) {
    for (std::size_t i = 0; i < 4; ++i)
        if (!(Cross(q.Edge(i), q.Edge((i + 1) % 4)) > 0)) return false;
    return true;
}

// [i][j]: where corner j of the other box lies against edge i of this one,
// times the edge's length: positive on its left (inside), negative outside,
// 0 on its line.
using Sides = std::array<std::array<double, 4>, 4>;

Sides SidesOf(const Quad& q, const Quad& other) {
    Sides s;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = 0; j < 4; ++j) s[i][j] = q.ex[i] * (other.y[j] - q.y[i]) - q.ey[i] * (other.x[j] - q.x[i]);
    return s;
}

// An edge with every corner of the other box strictly outside: a line
// parts them. Two convex outlines apart always have one.
bool Parted(const Sides& s) {
    for (std::size_t i = 0; i < 4; ++i)
        if (s[i][0] < 0 && s[i][1] < 0 && s[i][2] < 0 && s[i][3] < 0) return true;
    return false;
}

// Some corner of the other box on or inside this one (which encloses an area).
bool AnyInside(const Sides& s) {
    for (std::size_t j = 0; j < 4; ++j)
        if (s[0][j] >= 0 && s[1][j] >= 0 && s[2][j] >= 0 && s[3][j] >= 0) return true;
    return false;
}

bool Same(DPoint a, DPoint b) { return a.x == b.x && a.y == b.y; }

// Whether p0-p1 and q0-q1 cross at a point inside both. Touching at an end,
// or running along each other, is left to the distances, which give 0.
bool SegmentsCross(DPoint p0, DPoint p1, DPoint q0, DPoint q1) {
    const auto apart = [](double u, double v) { return (u < 0 && v > 0) || (u > 0 && v < 0); };
    const DPoint p = Minus(p1, p0), q = Minus(q1, q0);
    return apart(Cross(p, Minus(q0, p0)), Cross(p, Minus(q1, p0))) &&
           apart(Cross(q, Minus(p0, q0)), Cross(q, Minus(p1, q0)));
}

// Keeps the part of `in` left of the line through a along e (on the line
// counts as inside). Only a strict crossing makes a new corner, so a corner
// on the line is not repeated.
void Clip(const Ring& in, DPoint a, DPoint e, Ring& out) {
    out.n = 0;
    if (in.n == 0) return;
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

// The least squared distance from a corner of `from` to an edge of `to`
// that faces it (the corner on the edge's line or outside it): the edges
// behind a corner are never its nearest. The perpendicular case comes from
// the cross product, which loses nothing to cancellation.
double NearestCornerToEdge(const Quad& to, const Quad& from, const Sides& sides, double nearest) {
    for (std::size_t i = 0; i < 4; ++i) {
        const double ex = to.ex[i], ey = to.ey[i];
        const double len2 = ex * ex + ey * ey;
        for (std::size_t j = 0; j < 4; ++j) {
            const double side = sides[i][j];
            if (side > 0) continue;
            const double px = from.x[j] - to.x[i], py = from.y[j] - to.y[i];
            const double along = px * ex + py * ey;
            double d2;
            if (along <= 0) {
                d2 = px * px + py * py;
            } else if (along >= len2) {
                const double fx = px - ex, fy = py - ey;
                d2 = fx * fx + fy * fy;
            } else {
                d2 = side * side / len2;
            }
            nearest = std::min(nearest, d2);
        }
    }
    return nearest;
}

// The same when `to` encloses an area, as a box: a corner beyond one edge
// alone is its distance from that edge's line away; beyond two, the corner
// they share. Nearly without branches, which the random pairs of a lab
// would mispredict.
double NearestCornerToBox(const Quad& to, const Quad& from, const Sides& sides, double nearest) {
    std::array<double, 4> inverse2;  // 1 / squared edge length
    for (std::size_t i = 0; i < 4; ++i) inverse2[i] = 1 / (to.ex[i] * to.ex[i] + to.ey[i] * to.ey[i]);
    for (std::size_t j = 0; j < 4; ++j) {
        std::array<double, 4> beyond2;  // squared distance outside edge i's line, 0 inside
        for (std::size_t i = 0; i < 4; ++i) {
            const double out = sides[i][j] < 0 ? -sides[i][j] : 0;
            beyond2[i] = out * out * inverse2[i];
        }
        // Edges 0 and 2 are opposite, as are 1 and 3; edges i and i + 1
        // meet at corner i + 1.
        const double across = std::max(beyond2[0], beyond2[2]), along = std::max(beyond2[1], beyond2[3]);
        const std::size_t c = beyond2[0] > 0 ? (beyond2[1] > 0 ? 1 : 0) : (beyond2[1] > 0 ? 2 : 3);
        const double cx = from.x[j] - to.x[c], cy = from.y[j] - to.y[c];
        const double d2 = across > 0 && along > 0 ? cx * cx + cy * cy : across + along;
        nearest = std::min(nearest, d2);
    }
    return nearest;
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
    const Quad a = MakeQuad(worldA, origin), b = MakeQuad(worldB, origin);
    const bool areaA = EnclosesArea(a), areaB = EnclosesArea(b);
    const Sides bOnA = SidesOf(a, b), aOnB = SidesOf(b, a);

    BoxOverlap out;
    if (areaA && areaB) {
        if (!Parted(bOnA) && !Parted(aOnB)) {
            Ring rings[2];
            Ring* ring = &rings[0];
            Ring* next = &rings[1];
            for (std::size_t i = 0; i < 4; ++i) ring->p[i] = b.Corner(i);
            ring->n = 4;
            for (std::size_t i = 0; i < 4 && ring->n > 0; ++i) {
                Clip(*ring, a.Corner(i), a.Edge(i), *next);
                std::swap(ring, next);
            }
            const Ring& r = *ring;
            double twice = 0;
            for (std::size_t i = 1; i + 1 < r.n; ++i) twice += Cross(Minus(r.p[i], r.p[0]), Minus(r.p[i + 1], r.p[0]));
            if (r.n >= 3 && twice > 0) {
                out.area = 0.5 * twice;
                for (std::size_t i = 0; i < r.n; ++i) {
                    const DPoint w{r.p[i].x + origin.x, r.p[i].y + origin.y};
                    if (out.corners > 0 && Same(w, out.outline[out.corners - 1])) continue;
                    out.outline[out.corners++] = w;
                }
                while (out.corners > 1 && Same(out.outline[0], out.outline[out.corners - 1])) --out.corners;
                return out;
            }
        }
    } else {
        // A box whose sides vanish beside its position: its corners are a
        // line or a point, with no area to share. It may still lie in the
        // other box or cross it, where no corner is near an edge.
        if ((areaA && AnyInside(bOnA)) || (areaB && AnyInside(aOnB))) return out;
        for (std::size_t i = 0; i < 4; ++i)
            for (std::size_t j = 0; j < 4; ++j)
                if (SegmentsCross(a.Corner(i), a.Corner((i + 1) % 4), b.Corner(j), b.Corner((j + 1) % 4))) return out;
    }

    // No area between them: apart, or touching along an edge or at a point.
    // Disjoint convex outlines are nearest at a corner of one against the
    // other; touching ones give 0 there. Every corner strictly inside the
    // other, yet no area, could only be rounding: touching.
    constexpr double kNone = std::numeric_limits<double>::infinity();
    const double nearest = areaA && areaB
                               ? NearestCornerToBox(b, a, aOnB, NearestCornerToBox(a, b, bOnA, kNone))
                               : NearestCornerToEdge(b, a, aOnB, NearestCornerToEdge(a, b, bOnA, kNone));
    out.distance = std::isinf(nearest) ? 0 : std::sqrt(nearest);
    return out;
}

}  // namespace boxbed
