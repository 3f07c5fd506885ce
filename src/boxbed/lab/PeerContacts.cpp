#include <boxbed/lab/PeerContacts.hpp>

#include <cmath>

#if BOXBED_HAVE_CHIPMUNK
#include <chipmunk/chipmunk.h>
#endif

namespace boxbed {

#if BOXBED_HAVE_CHIPMUNK

namespace {

// Chipmunk asserts (and aborts) on degenerate shapes; it is given only boxes
// with a real size within this range. A negative size is the same box to the
// core, so it is given as its magnitude.
constexpr double kMaxMagnitude = 1e12;

// Why Chipmunk is not given the box; nothing when it may be.
const char* Unacceptable(const Body& b) {
    for (float v : {b.position.x, b.position.y, b.rotation, b.width.x, b.width.y})
        if (!std::isfinite(v)) return "a value that is not finite";
    for (float v : {b.position.x, b.position.y, b.rotation, b.width.x, b.width.y})
        if (std::fabs(double(v)) > kMaxMagnitude) return "a value beyond 1e12";
    if (b.width.x == 0 || b.width.y == 0) return "a size of zero";
    return nullptr;
}

Body Positive(Body b) {
    b.width = Vec2{std::fabs(b.width.x), std::fabs(b.width.y)};
    return b;
}

// The box's corners, anticlockwise in Chipmunk's sense (positive area).
cpShape* NewBoxShape(cpBody* body, const Body& b) {
    const auto c = BoxCorners(Positive(b));
    const cpVect v[4] = {cpv(c[0].x, c[0].y), cpv(c[1].x, c[1].y), cpv(c[2].x, c[2].y), cpv(c[3].x, c[3].y)};
    cpShape* s = cpPolyShapeNewRaw(body, 4, v, 0.0);
    cpShapeUpdate(s, cpTransformIdentity);
    return s;
}

}  // namespace

bool PeerAvailable() { return true; }

std::optional<PeerResult> ComputePeerContacts(const std::array<Body, 2>& pair, std::string* skipped) {
    for (const Body& b : pair)
        if (const char* why = Unacceptable(b)) {
            if (skipped) *skipped = why;
            return std::nullopt;
        }
    cpBody* body = cpBodyNewStatic();
    cpShape* a = NewBoxShape(body, pair[0]);
    cpShape* b = NewBoxShape(body, pair[1]);
    const cpContactPointSet set = cpShapesCollide(a, b);
    cpShapeFree(a);
    cpShapeFree(b);
    cpBodyFree(body);
    PeerResult out;
    out.count = set.count;
    out.normal = {set.normal.x, set.normal.y};
    for (int i = 0; i < set.count && i < CP_MAX_CONTACTS_PER_ARBITER; ++i)
        out.points.push_back({{set.points[i].pointA.x, set.points[i].pointA.y}, set.points[i].distance});
    return out;
}

#else

bool PeerAvailable() { return false; }
std::optional<PeerResult> ComputePeerContacts(const std::array<Body, 2>&, std::string*) { return std::nullopt; }

#endif

}  // namespace boxbed
