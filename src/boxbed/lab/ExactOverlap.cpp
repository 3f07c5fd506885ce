#include <boxbed/lab/ExactOverlap.hpp>

#include <cmath>

#if BOXBED_HAVE_GEOS
#include <geos_c.h>
#endif

namespace boxbed {

#if BOXBED_HAVE_GEOS

namespace {

// One GEOS context per thread, made on first use and finished with the
// thread: making one costs more than a pair's whole overlap, and the lab asks
// for hundreds of thousands. Contexts are not shared between threads.
struct GeosContext {
    GEOSContextHandle_t h = GEOS_init_r();
    GeosContext() = default;
    GeosContext(const GeosContext&) = delete;
    GeosContext& operator=(const GeosContext&) = delete;
    ~GeosContext() { GEOS_finish_r(h); }
};

GEOSContextHandle_t ThreadGeos() {
    thread_local GeosContext context;
    return context.h;
}

// The thread's GEOS context for one call: every object made in the call goes
// with it.
class Geos {
public:
    Geos() : h_(ThreadGeos()) {}
    ~Geos() {
        for (GEOSGeometry* g : owned_) GEOSGeom_destroy_r(h_, g);
    }
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;

    GEOSContextHandle_t h() const { return h_; }
    GEOSGeometry* Keep(GEOSGeometry* g) {
        if (g) owned_.push_back(g);
        return g;
    }
    // The box as a closed ring of its four corners.
    GEOSGeometry* Box(const Body& b) {
        const auto corners = BoxCorners(b);
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h_, 5, 2);
        if (!seq) return nullptr;
        for (unsigned i = 0; i < 5; ++i) {
            const DPoint& p = corners[i % 4];
            GEOSCoordSeq_setXY_r(h_, seq, i, p.x, p.y);
        }
        GEOSGeometry* ring = GEOSGeom_createLinearRing_r(h_, seq);
        if (!ring) return nullptr;
        return Keep(GEOSGeom_createPolygon_r(h_, ring, nullptr, 0));
    }

private:
    GEOSContextHandle_t h_;
    std::vector<GEOSGeometry*> owned_;
};

// The outer ring of the (convex) intersection; empty when it has no area.
std::vector<DPoint> Outline(Geos& g, const GEOSGeometry* shape) {
    std::vector<DPoint> out;
    if (GEOSGeomTypeId_r(g.h(), shape) != GEOS_POLYGON) return out;
    const GEOSGeometry* ring = GEOSGetExteriorRing_r(g.h(), shape);
    const GEOSCoordSequence* seq = ring ? GEOSGeom_getCoordSeq_r(g.h(), ring) : nullptr;
    unsigned n = 0;
    if (!seq || !GEOSCoordSeq_getSize_r(g.h(), seq, &n)) return out;
    for (unsigned i = 0; i + 1 < n; ++i) {  // the last repeats the first
        DPoint p{};
        if (GEOSCoordSeq_getXY_r(g.h(), seq, i, &p.x, &p.y)) out.push_back(p);
    }
    return out;
}

}  // namespace

bool ExactOverlapAvailable() { return true; }

std::optional<ExactOverlap> ComputeExactOverlap(const std::array<Body, 2>& pair, std::string* skipped) {
    const auto decline = [&](const char* why) -> std::optional<ExactOverlap> {
        if (skipped) *skipped = why;
        return std::nullopt;
    };
    for (const Body& b : pair)
        for (float v : {b.position.x, b.position.y, b.rotation, b.width.x, b.width.y})
            if (!std::isfinite(v)) return decline("a value that is not finite");
    Geos g;
    GEOSGeometry* a = g.Box(pair[0]);
    GEOSGeometry* b = g.Box(pair[1]);
    if (!a || !b) return decline("GEOS could not make the boxes");
    ExactOverlap out;
    if (GEOSDistance_r(g.h(), a, b, &out.distance) != 1) return decline("GEOS could not measure the distance");
    if (out.distance > 0) return out;
    GEOSGeometry* both = g.Keep(GEOSIntersection_r(g.h(), a, b));
    if (!both || GEOSArea_r(g.h(), both, &out.area) != 1) return decline("GEOS could not intersect the boxes");
    out.polygon = Outline(g, both);
    return out;
}

#else

bool ExactOverlapAvailable() { return false; }
std::optional<ExactOverlap> ComputeExactOverlap(const std::array<Body, 2>&, std::string*) { return std::nullopt; }

#endif

}  // namespace boxbed
