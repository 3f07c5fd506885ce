// Cross-checks CollideBoxes against exact geometry computed by GEOS, over
// fixed-seed random box pairs and pairs made to graze corner to corner.
//
// Each pair is made of singles; the reference geometry is computed in double
// from the same singles (cos and sin of the single angle in double, half
// extents 0.5 × width in double). A disagreement beyond the tolerances below
// is a fault: the program prints it with the pair's exact values and exits 1.
//
//   geos_crosscheck [--pairs N] [--grazing N] [--seed S] [--verbose]
#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modBody.hpp>

#include "PairSamples.hpp"

namespace boxbed {
namespace {

// ---- tolerances ----
// Distances: the generator works in single precision on coordinates of size
// up to `scale`, so its answers move by a few units in the last place of
// that; 1e-5 × (1 + scale) is some 40 of them.
double DistanceTolerance(double scale) { return 1e-5 * (1.0 + scale); }
constexpr double kAreaTolerance = 1e-8;
constexpr double kDepthRelative = 1e-4;
constexpr double kUnitTolerance = 1e-6;

// ---- exact boxes ----
struct V {
    double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(double s, V a) { return {s * a.x, s * a.y}; }
double Dot(V a, V b) { return a.x * b.x + a.y * b.y; }

struct ExactBox {
    V c;        // centre
    V ux, uy;   // unit axes
    double hx, hy;
    V At(double lx, double ly) const { return c + lx * ux + ly * uy; }
    std::array<V, 4> Corners() const {
        return {At(hx, -hy), At(hx, hy), At(-hx, hy), At(-hx, -hy)};
    }
};

ExactBox Exact(const Body& b) {
    const double cs = std::cos(double(b.rotation)), sn = std::sin(double(b.rotation));
    return {{b.position.x, b.position.y}, {cs, sn}, {-sn, cs}, 0.5 * double(b.width.x),
            0.5 * double(b.width.y)};
}

// ---- GEOS ----
GEOSContextHandle_t gGeos;

void GeosMessage(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

struct Geom {
    GEOSGeometry* g = nullptr;
    explicit Geom(GEOSGeometry* p) : g(p) {}
    Geom(const Geom&) = delete;
    Geom& operator=(const Geom&) = delete;
    ~Geom() {
        if (g) GEOSGeom_destroy_r(gGeos, g);
    }
};

GEOSGeometry* Polygon(const std::array<V, 4>& p) {
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(gGeos, 5, 2);
    for (unsigned i = 0; i < 5; ++i) GEOSCoordSeq_setXY_r(gGeos, seq, i, p[i % 4].x, p[i % 4].y);
    GEOSGeometry* ring = GEOSGeom_createLinearRing_r(gGeos, seq);
    return GEOSGeom_createPolygon_r(gGeos, ring, nullptr, 0);
}

// Every vertex of a (multi)polygon result.
void Vertices(const GEOSGeometry* g, std::vector<V>& out) {
    const int parts = GEOSGetNumGeometries_r(gGeos, g);
    for (int k = 0; k < parts; ++k) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(gGeos, g, k);
        if (GEOSGeomTypeId_r(gGeos, part) != GEOS_POLYGON) {
            if (GEOSGeomTypeId_r(gGeos, part) == GEOS_GEOMETRYCOLLECTION) Vertices(part, out);
            continue;
        }
        const GEOSCoordSequence* seq =
            GEOSGeom_getCoordSeq_r(gGeos, GEOSGetExteriorRing_r(gGeos, part));
        unsigned n = 0;
        GEOSCoordSeq_getSize_r(gGeos, seq, &n);
        for (unsigned i = 0; i < n; ++i) {
            V v;
            GEOSCoordSeq_getXY_r(gGeos, seq, i, &v.x, &v.y);
            out.push_back(v);
        }
    }
}

// ---- the reference face the biased comparison may keep ----
// The generator decides in single precision; the exact values can fall on
// the other side of a near tie, so every branch within `eps` of its
// threshold is followed.
struct Face {
    const ExactBox* ref;  // box holding the reference face
    const ExactBox* inc;  // the other box
    V frontNormal;        // outward normal of the reference face
    V sideNormal;
    double front, sideCentre, sideHalf;
};

Face MakeFace(const ExactBox& ref, const ExactBox& inc, V frontNormal, bool xFace) {
    Face f{&ref, &inc, frontNormal, xFace ? ref.uy : ref.ux, 0, 0, 0};
    f.front = Dot(ref.c, frontNormal) + (xFace ? ref.hx : ref.hy);
    f.sideCentre = Dot(ref.c, f.sideNormal);
    f.sideHalf = xFace ? ref.hy : ref.hx;
    return f;
}

std::vector<Face> BiasedFaces(const ExactBox& a, const ExactBox& b, double eps) {
    const V dp = b.c - a.c;
    const V dA{Dot(a.ux, dp), Dot(a.uy, dp)}, dB{Dot(b.ux, dp), Dot(b.uy, dp)};
    const double c11 = std::fabs(Dot(a.ux, b.ux)), c12 = std::fabs(Dot(a.ux, b.uy));
    const double c21 = std::fabs(Dot(a.uy, b.ux)), c22 = std::fabs(Dot(a.uy, b.uy));
    const double face[4] = {
        std::fabs(dA.x) - a.hx - (c11 * b.hx + c12 * b.hy),
        std::fabs(dA.y) - a.hy - (c21 * b.hx + c22 * b.hy),
        std::fabs(dB.x) - (c11 * a.hx + c21 * a.hy) - b.hx,
        std::fabs(dB.y) - (c12 * a.hx + c22 * a.hy) - b.hy,
    };
    const double half[4] = {a.hx, a.hy, b.hx, b.hy};

    std::vector<int> axes;
    const auto walk = [&](auto&& self, int next, int axis) -> void {
        if (next == 4) {
            if (std::find(axes.begin(), axes.end(), axis) == axes.end()) axes.push_back(axis);
            return;
        }
        const double margin = face[next] - (1.02 * face[axis] + 0.01 * half[next]);
        if (margin > -eps) self(self, next + 1, next);
        if (margin < eps) self(self, next + 1, axis);
    };
    walk(walk, 1, 0);

    std::vector<Face> faces;
    for (int axis : axes) {
        const V unit = axis == 0 ? a.ux : axis == 1 ? a.uy : axis == 2 ? b.ux : b.uy;
        const double d = axis == 0 ? dA.x : axis == 1 ? dA.y : axis == 2 ? dB.x : dB.y;
        for (double sign : {1.0, -1.0}) {
            if ((sign > 0 && d < -eps) || (sign < 0 && d > eps)) continue;
            const V normal = sign * unit;  // from A towards B
            faces.push_back(axis < 2 ? MakeFace(a, b, normal, axis == 0)
                                     : MakeFace(b, a, -1.0 * normal, axis == 2));
        }
    }
    return faces;
}

// The incident box's side(s) facing most against the reference face.
std::vector<std::array<V, 2>> IncidentEdges(const Face& f, double eps) {
    const ExactBox& b = *f.inc;
    const V n{-Dot(b.ux, f.frontNormal), -Dot(b.uy, f.frontNormal)};
    std::vector<std::array<V, 2>> edges;
    const double ax = std::fabs(n.x), ay = std::fabs(n.y);
    if (ax > ay - eps)
        edges.push_back(n.x > 0 ? std::array<V, 2>{b.At(b.hx, -b.hy), b.At(b.hx, b.hy)}
                                : std::array<V, 2>{b.At(-b.hx, b.hy), b.At(-b.hx, -b.hy)});
    if (ax < ay + eps)
        edges.push_back(n.y > 0 ? std::array<V, 2>{b.At(b.hx, b.hy), b.At(-b.hx, b.hy)}
                                : std::array<V, 2>{b.At(-b.hx, -b.hy), b.At(b.hx, -b.hy)});
    return edges;
}

// Depth behind the reference face of the part of the other box that lies
// between the face's side lines; -inf when no part lies there.
double SlabDepth(const Face& f, const GEOSGeometry* other, double far) {
    const V mid = f.ref->c;
    const std::array<V, 4> slab = {
        mid + far * f.frontNormal + f.sideHalf * f.sideNormal,
        mid - far * f.frontNormal + f.sideHalf * f.sideNormal,
        mid - far * f.frontNormal - f.sideHalf * f.sideNormal,
        mid + far * f.frontNormal - f.sideHalf * f.sideNormal,
    };
    Geom s(Polygon(slab));
    Geom part(GEOSIntersection_r(gGeos, s.g, other));
    std::vector<V> vs;
    if (part.g) Vertices(part.g, vs);
    double depth = -std::numeric_limits<double>::infinity();
    for (V v : vs) depth = std::max(depth, f.front - Dot(f.frontNormal, v));
    return depth;
}

// Distance from p to the nearest point of the box's outline.
double OutlineDistance(const ExactBox& b, V p) {
    const auto corners = b.Corners();
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i) {
        const V s = corners[i], e = corners[(i + 1) % 4], d = e - s;
        const double len2 = Dot(d, d);
        const double t = len2 > 0 ? std::clamp(Dot(p - s, d) / len2, 0.0, 1.0) : 0.0;
        const V q = s + t * d;
        best = std::min(best, std::hypot(p.x - q.x, p.y - q.y));
    }
    return best;
}

// ---- pairs ----
struct Rng {
    std::mt19937_64 gen;
    double Unit() { return double(gen() >> 11) * 0x1.0p-53; }  // [0, 1), same on every platform
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
    float Size() { return float(0.2 * std::pow(50.0, Unit())); }  // 0.2 .. 10, log-uniform
    float Angle() {
        const double u = Unit();
        if (u < 0.1) return float(std::floor(Range(-4, 4)) * 1.5707963267948966);  // axis-aligned
        return float(Range(-3.141592653589793, 3.141592653589793));
    }
};

// A box anywhere in a 10 x 10 area. The draws are made one a statement, in
// the order the pairs were first drawn in (the order in which a call's
// arguments are evaluated differs between compilers).
Body RandomBox(Rng& r) {
    const float h = r.Size();
    const float w = r.Size();
    const float angle = r.Angle();
    const float y = float(r.Range(-5, 5));
    const float x = float(r.Range(-5, 5));
    return SampleBox({x, y}, angle, {w, h});
}

void RandomPair(Rng& r, Body& a, Body& b) {
    a = RandomBox(r);
    const float w = r.Size(), h = r.Size();
    const float angle = r.Unit() < 0.05 ? a.rotation : r.Angle();
    const double reach = 0.45 * (std::hypot(a.width.x, a.width.y) + std::hypot(w, h));
    const float y = float(a.position.y + r.Range(-reach, reach));
    const float x = float(a.position.x + r.Range(-reach, reach));
    b = SampleBox({x, y}, angle, {w, h});
}

// A corner of B brought close to a corner of A, B lying outward.
void GrazingPair(Rng& r, Body& a, Body& b) {
    a = RandomBox(r);
    const float h = r.Size();
    const float w = r.Size();
    b = SampleBox({0, 0}, r.Angle(), {w, h});
    const ExactBox ea = Exact(a), eb = Exact(b);
    const auto cornersA = ea.Corners();
    const V corner = cornersA[r.gen() % 4];
    const V outward = corner - ea.c;
    // B's corner whose way to B's centre points most outward.
    V best{};
    double bestDot = -std::numeric_limits<double>::infinity();
    for (V cb : eb.Corners()) {  // eb is centred at the origin
        const double d = Dot(-1.0 * cb, outward);
        if (d > bestDot) bestDot = d, best = cb;
    }
    const double size = std::pow(10.0, -double(1 + r.gen() % 6));  // 1e-1 .. 1e-6
    const double turn = r.Range(0, 6.283185307179586);
    const V delta = r.Unit() < 0.1 ? V{0, 0} : size * V{std::cos(turn), std::sin(turn)};
    const V centre = corner + delta - best;
    b.position = {float(centre.x), float(centre.y)};
}

// ---- statistics ----
struct Stats {
    long pairs = 0, geosFailed = 0;
    long byCount[3] = {};
    long apart = 0, overlap = 0, between = 0;
    long shallow = 0;
    double shallowMaxDepth = 0, shallowMaxRatio = 0, shallowMaxArea = 0;
    double worstDepthError = 0;  // relative to the allowed error
    long faults = 0;
};

std::string Describe(const Body& a, const Body& b) {
    char s[512];
    std::snprintf(s, sizeof s,
                  "A pos (%a, %a) angle %a width (%a, %a); B pos (%a, %a) angle %a width (%a, %a)",
                  a.position.x, a.position.y, a.rotation, a.width.x, a.width.y, b.position.x,
                  b.position.y, b.rotation, b.width.x, b.width.y);
    return s;
}

void Fault(Stats& st, const Body& a, const Body& b, const char* what, double x = 0, double y = 0) {
    if (++st.faults <= 20)
        std::printf("FAULT %s (%.9g, %.9g)\n  %s\n", what, x, y, Describe(a, b).c_str());
}

void CheckPair(const Body& a, const Body& b, Stats& st, bool verbose) {
    ++st.pairs;
    Contact list[4];
    std::memset(static_cast<void*>(list), 0xA5, sizeof list);
    const std::int32_t n = CollideBoxes(list, a, b);
    if (n < 0 || n > 2) return Fault(st, a, b, "count out of range", n);
    ++st.byCount[n];

    const ExactBox ea = Exact(a), eb = Exact(b);
    double scale = 0;
    for (const ExactBox* e : {&ea, &eb})
        scale = std::max({scale, std::fabs(e->c.x) + e->hx + e->hy, std::fabs(e->c.y) + e->hx + e->hy});
    const double tol = DistanceTolerance(scale);

    Geom pa(Polygon(ea.Corners())), pb(Polygon(eb.Corners()));
    double dist = 0, area = 0;
    Geom inter(GEOSIntersection_r(gGeos, pa.g, pb.g));
    if (GEOSDistance_r(gGeos, pa.g, pb.g, &dist) != 1 || !inter.g ||
        GEOSArea_r(gGeos, inter.g, &area) != 1) {
        ++st.geosFailed;
        return;
    }

    if (dist > tol) {
        ++st.apart;
        if (n != 0) Fault(st, a, b, "contacts for boxes apart by", dist);
        return;
    }
    if (area > kAreaTolerance) ++st.overlap;
    else ++st.between;

    const std::vector<Face> biased = BiasedFaces(ea, eb, tol);
    if (n == 0) {
        if (area <= kAreaTolerance) return;
        // Allowed only when the kept reference face has the incident edge
        // wholly beyond one of its side lines.
        for (const Face& f : biased) {
            for (const auto& edge : IncidentEdges(f, 1e-6)) {
                bool beyond = false;
                for (double s : {1.0, -1.0}) {
                    const double d0 = s * (Dot(f.sideNormal, edge[0]) - f.sideCentre) - f.sideHalf;
                    const double d1 = s * (Dot(f.sideNormal, edge[1]) - f.sideCentre) - f.sideHalf;
                    beyond = beyond || (d0 > -tol && d1 > -tol);
                }
                if (!beyond) continue;
                ++st.shallow;
                std::vector<V> vs;
                Vertices(inter.g, vs);
                double depth = 0;
                for (V v : vs) depth = std::max(depth, f.front - Dot(f.frontNormal, v));
                const double smallest = 2 * std::min({ea.hx, ea.hy, eb.hx, eb.hy});
                st.shallowMaxDepth = std::max(st.shallowMaxDepth, depth);
                st.shallowMaxRatio = std::max(st.shallowMaxRatio, depth / smallest);
                st.shallowMaxArea = std::max(st.shallowMaxArea, area);
                if (verbose)
                    std::printf("shallow: depth %.3g area %.3g  %s\n", depth, area, Describe(a, b).c_str());
                return;
            }
        }
        return Fault(st, a, b, "no contact for an overlap of area", area);
    }

    // Every contact: one unit normal along a box axis, from A towards B.
    const Vec2 normal = list[0].normal;
    const V nv{normal.x, normal.y};
    for (std::int32_t i = 0; i < n; ++i)
        if (std::memcmp(&list[i].normal, &normal, sizeof normal) != 0)
            return Fault(st, a, b, "contacts with different normals");
    if (std::fabs(std::hypot(nv.x, nv.y) - 1) > kUnitTolerance)
        return Fault(st, a, b, "normal not of unit length", std::hypot(nv.x, nv.y));
    if (Dot(nv, eb.c - ea.c) < -tol) return Fault(st, a, b, "normal points from B towards A");
    for (std::int32_t i = 0; i < n; ++i) {
        const Contact& c = list[i];
        if (!(c.separation <= 0)) return Fault(st, a, b, "positive separation", c.separation);
        if (c.tangent.x != normal.y || c.tangent.y != -normal.x)
            return Fault(st, a, b, "tangent is not (normal.y, -normal.x)");
    }

    // The reference face: a face of A with outward normal `normal`, or of B
    // with outward normal -normal (boxes with parallel axes offer several).
    std::vector<Face> faces;
    for (int box = 0; box < 2; ++box) {
        const ExactBox& ref = box == 0 ? ea : eb;
        const ExactBox& inc = box == 0 ? eb : ea;
        const V out = box == 0 ? nv : -1.0 * nv;
        for (bool xFace : {true, false})
            for (double s : {1.0, -1.0}) {
                const V axis = s * (xFace ? ref.ux : ref.uy);
                if (Dot(axis, out) > 1 - kUnitTolerance) faces.push_back(MakeFace(ref, inc, axis, xFace));
            }
    }
    if (faces.empty()) return Fault(st, a, b, "normal along no box axis", nv.x, nv.y);

    float deepest = list[0].separation;
    for (std::int32_t i = 1; i < n; ++i) deepest = std::min(deepest, list[i].separation);
    const char* why = "";
    double whyX = 0, whyY = 0;
    for (const Face& f : faces) {
        bool ok = true;
        for (std::int32_t i = 0; i < n && ok; ++i) {
            const V p{list[i].position.x, list[i].position.y};
            const double off = Dot(f.frontNormal, p) - f.front;
            const double side = std::fabs(Dot(f.sideNormal, p) - f.sideCentre) - f.sideHalf;
            if (std::fabs(off) > tol) why = "contact off the reference face's line", whyX = off, ok = false;
            else if (side > tol) why = "contact beyond a side line", whyX = side, ok = false;
        }
        // Each contact came from a point of the other box's outline, `sep`
        // behind the face: moved back there, it lies on that outline.
        for (std::int32_t i = 0; i < n && ok; ++i) {
            const V p = V{list[i].position.x, list[i].position.y} +
                        double(list[i].separation) * f.frontNormal;
            const double off = OutlineDistance(*f.inc, p);
            if (off > tol) why = "contact point not from the other box's outline", whyX = off, ok = false;
        }
        if (!ok) continue;
        const double depth = SlabDepth(f, f.ref == &ea ? pb.g : pa.g, 4 * (1 + scale));
        const double allowed = kDepthRelative * std::fabs(depth) + tol;
        const double err = std::fabs(double(deepest) + depth);
        if (err > allowed) {
            why = "deepest separation is not minus the depth between the side lines";
            whyX = deepest, whyY = -depth;
            continue;
        }
        st.worstDepthError = std::max(st.worstDepthError, err / allowed);
        return;
    }
    Fault(st, a, b, why, whyX, whyY);
}

}  // namespace
}  // namespace boxbed

int main(int argc, char** argv) {
    using namespace boxbed;
    long pairs = 100000, grazing = 20000;
    std::uint64_t seed = 20240611;
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto next = [&]() { return i + 1 < argc ? argv[++i] : (std::exit(2), ""); };
        if (arg == "--pairs") pairs = std::atol(next());
        else if (arg == "--grazing") grazing = std::atol(next());
        else if (arg == "--seed") seed = std::strtoull(next(), nullptr, 10);
        else if (arg == "--verbose") verbose = true;
        else {
            std::fprintf(stderr, "usage: %s [--pairs N] [--grazing N] [--seed S] [--verbose]\n", argv[0]);
            return 2;
        }
    }
    gGeos = GEOS_init_r();
    GEOSContext_setNoticeHandler_r(gGeos, GeosMessage);
    GEOSContext_setErrorHandler_r(gGeos, GeosMessage);

    Stats random, graze;
    Rng rng{std::mt19937_64(seed)};
    Body a, b;
    for (long i = 0; i < pairs; ++i) RandomPair(rng, a, b), CheckPair(a, b, random, verbose);
    for (long i = 0; i < grazing; ++i) GrazingPair(rng, a, b), CheckPair(a, b, graze, verbose);
    GEOS_finish_r(gGeos);

    for (const auto& [name, st] : {std::pair<const char*, const Stats&>{"random", random},
                                   std::pair<const char*, const Stats&>{"grazing", graze}}) {
        std::printf("%s pairs: %ld (GEOS failed on %ld)\n", name, st.pairs, st.geosFailed);
        std::printf("  GEOS: apart %ld, overlapping %ld, touching within tolerance %ld\n", st.apart,
                    st.overlap, st.between);
        std::printf("  CollideBoxes: 0 contacts %ld, 1 contact %ld, 2 contacts %ld\n", st.byCount[0],
                    st.byCount[1], st.byCount[2]);
        std::printf("  shallow corner overlaps without contacts: %ld; deepest %.3g (%.3g of the smallest"
                    " box side), largest area %.3g\n",
                    st.shallow, st.shallowMaxDepth, st.shallowMaxRatio, st.shallowMaxArea);
        std::printf("  worst deepest-separation error: %.3g of the allowed\n", st.worstDepthError);
        std::printf("  faults: %ld\n", st.faults);
    }
    return random.faults + graze.faults == 0 ? 0 : 1;
}
