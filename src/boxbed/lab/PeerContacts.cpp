/*
 * Bridges boxbed bodies to Chipmunk2D. PeerRefusal screens out boxes with values Chipmunk2D would
 * assert on. ComputePeerContacts builds two throwaway world-space polygons, collides them once and
 * copies the contact set out. PeerShapes keeps unit-square shapes alive, so PeerSetShape and
 * PeerPoseShapes can resize and repose them in place and the PeerTouching functions can count
 * touching pairs without building shapes. Without BOXBED_HAVE_CHIPMUNK, the functions between the
 * #if and the #endif become stubs that return nothing, false or zero.
 */
#include <boxbed/lab/PeerContacts.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#if BOXBED_HAVE_CHIPMUNK
#include <chipmunk/chipmunk.h>
#include <chipmunk/chipmunk_unsafe.h>
#endif

namespace boxbed {

namespace {

// Chipmunk asserts (and aborts) on degenerate shapes; it is given only boxes
// with a real size within this range.
constexpr double kMaxMagnitude = 1e12;

}  // namespace

// The finiteness check must run first: a NaN compares false against 1e12 and would pass the
// magnitude check. A negative width passes every check, e.g. width.x = -2, and is made positive
// later; a position of 1e13 is refused.
const char* PeerRefusal(const Body& b) {
    for (float v : {b.position.x, b.position.y, b.rotation, b.width.x, b.width.y})
        if (!std::isfinite(v)) return "a value that is not finite";
    for (float v : {b.position.x, b.position.y, b.rotation, b.width.x, b.width.y})
        if (std::fabs(double(v)) > kMaxMagnitude) return "a value beyond 1e12";
    if (b.width.x == 0 || b.width.y == 0) return "a size of zero";
    return nullptr;
}

#if BOXBED_HAVE_CHIPMUNK

namespace {

// Takes a copy of the box with its width made positive, so a negative size yields the same
// corners.
Body Positive(Body b) {
    b.width = Vec2{std::fabs(b.width.x), std::fabs(b.width.y)};
    return b;
}

// The box's corners in world coordinates, as the canvas and the referees
// have them, anticlockwise in Chipmunk's sense (positive area).
cpShape* NewWorldBoxShape(cpBody* body, const Body& b) {
    // The corners are already in world space, so the identity transform places the shape.
    // cpShapeUpdate fills Chipmunk2D's cached vertices and bounding box, which the collision
    // reads.
    const auto c = BoxCorners(Positive(b));
    const cpVect v[4] = {cpv(c[0].x, c[0].y), cpv(c[1].x, c[1].y), cpv(c[2].x, c[2].y), cpv(c[3].x, c[3].y)};
    cpShape* s = cpPolyShapeNewRaw(body, 4, v, 0.0);
    cpShapeUpdate(s, cpTransformIdentity);
    return s;
}

// A rigid transform from the position and the rotation, taken as radians.
cpTransform Pose(const Body& b) { return cpTransformRigid(cpv(b.position.x, b.position.y), b.rotation); }

}  // namespace

bool PeerAvailable() { return true; }

std::optional<PeerResult> ComputePeerContacts(const std::array<Body, 2>& pair, std::string* skipped) {
    // A refused body returns before any Chipmunk2D object is created, so nothing needs freeing on
    // that path.
    for (const Body& b : pair)
        if (const char* why = PeerRefusal(b)) {
            if (skipped) *skipped = why;
            return std::nullopt;
        }
    cpBody* body = cpBodyNewStatic();
    cpShape* a = NewWorldBoxShape(body, pair[0]);
    cpShape* b = NewWorldBoxShape(body, pair[1]);
    const cpContactPointSet set = cpShapesCollide(a, b);
    // The shapes and the body can be freed at once, because cpShapesCollide returns the contact
    // set by value.
    cpShapeFree(a);
    cpShapeFree(b);
    cpBodyFree(body);
    PeerResult out;
    out.count = set.count;
    out.normal = {set.normal.x, set.normal.y};
    // The loop is also bounded by CP_MAX_CONTACTS_PER_ARBITER, so it never reads past the set's
    // array; count is copied unchanged. Only pointA, the point on A, is kept with its distance.
    for (int i = 0; i < set.count && i < CP_MAX_CONTACTS_PER_ARBITER; ++i)
        out.points.push_back({{set.points[i].pointA.x, set.points[i].pointA.y}, set.points[i].distance});
    return out;
}

// Every shape starts as a unit square about the origin, and all of them share one static body.
PeerShapes::PeerShapes(std::size_t count) : body(cpBodyNewStatic()), shapes(count) {
    const cpVect unit[4] = {cpv(-0.5, -0.5), cpv(0.5, -0.5), cpv(0.5, 0.5), cpv(-0.5, 0.5)};
    for (cpShape*& s : shapes) {
        s = cpPolyShapeNewRaw(body, 4, unit, 0.0);
        cpShapeUpdate(s, cpTransformIdentity);
    }
}

// The null check covers a moved-from object, whose body is null and whose shapes are empty.
PeerShapes::~PeerShapes() {
    for (cpShape* s : shapes) cpShapeFree(s);
    if (body) cpBodyFree(body);
}

void PeerSetShape(PeerShapes& shapes, std::size_t i, const Body& box) {
    // Corners about the box's centre, anticlockwise; the pose turns them.
    const cpFloat hx = 0.5 * std::fabs(double(box.width.x)), hy = 0.5 * std::fabs(double(box.width.y));
    cpVect corners[4] = {cpv(-hx, -hy), cpv(hx, -hy), cpv(hx, hy), cpv(-hx, hy)};
    // The raw setter keeps the vertices as given; the update with Pose then turns and places them
    // in the world.
    cpPolyShapeSetVertsRaw(shapes.shapes[i], 4, corners);
    cpShapeUpdate(shapes.shapes[i], Pose(box));
}

// Any extra bodies or extra shapes are ignored; only the transform changes, and the vertices keep
// their size.
void PeerPoseShapes(PeerShapes& shapes, std::span<const Body> bodies) {
    for (std::size_t i = 0; i < bodies.size() && i < shapes.shapes.size(); ++i)
        cpShapeUpdate(shapes.shapes[i], Pose(bodies[i]));
}

std::int32_t PeerTouchingInTwos(const PeerShapes& shapes, std::size_t pairs) {
    // The clamp keeps 2*i+1 in range. With 5 shapes and pairs = 10, only (0,1) and (2,3) are
    // tested.
    pairs = std::min(pairs, shapes.shapes.size() / 2);
    std::int32_t touching = 0;
    for (std::size_t i = 0; i < pairs; ++i)
        touching += cpShapesCollide(shapes.shapes[2 * i], shapes.shapes[2 * i + 1]).count > 0;
    return touching;
}

std::int32_t PeerTouchingPairs(const PeerShapes& shapes, std::span<const BodyPair> pairs) {
    std::int32_t touching = 0;
    for (const BodyPair& p : pairs)
        touching += cpShapesCollide(shapes.shapes[std::size_t(p.a)], shapes.shapes[std::size_t(p.b)]).count > 0;
    return touching;
}

// Shapes 0 and 1 are reused for every pair, and the last pair stays set afterwards. Elements of
// the longer span are ignored past the shorter one's size.
std::int32_t PeerTouchingSetEach(PeerShapes& two, std::span<const Body> a, std::span<const Body> b) {
    std::int32_t touching = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        PeerSetShape(two, 0, a[i]);
        PeerSetShape(two, 1, b[i]);
        touching += cpShapesCollide(two.shapes[0], two.shapes[1]).count > 0;
    }
    return touching;
}

#else

bool PeerAvailable() { return false; }
std::optional<PeerResult> ComputePeerContacts(const std::array<Body, 2>&, std::string*) { return std::nullopt; }

PeerShapes::PeerShapes(std::size_t) {}
PeerShapes::~PeerShapes() = default;
void PeerSetShape(PeerShapes&, std::size_t, const Body&) {}
void PeerPoseShapes(PeerShapes&, std::span<const Body>) {}
std::int32_t PeerTouchingInTwos(const PeerShapes&, std::size_t) { return 0; }
std::int32_t PeerTouchingPairs(const PeerShapes&, std::span<const BodyPair>) { return 0; }
std::int32_t PeerTouchingSetEach(PeerShapes&, std::span<const Body>, std::span<const Body>) { return 0; }

#endif

// Leaves `other` with a null body and no shapes, so its destructor frees nothing.
PeerShapes::PeerShapes(PeerShapes&& other) noexcept
    : body(std::exchange(other.body, nullptr)), shapes(std::exchange(other.shapes, {})) {}

// Swapping hands this object's old body and shapes to `other`, which frees them when it is
// destroyed.
PeerShapes& PeerShapes::operator=(PeerShapes&& other) noexcept {
    std::swap(body, other.body);
    std::swap(shapes, other.shapes);
    return *this;
}

}  // namespace boxbed
