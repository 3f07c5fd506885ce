// PeerContacts: the one place that speaks to another engine, Chipmunk2D.
// What it makes of a pair (its contact normal and points, each point on A's
// surface with its depth, negative when overlapping), for the lab and the
// inspector; and its own shapes kept from call to call, posed and collided
// as an engine that keeps them between steps does, for the benchmarks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <boxbed/collision/CollideBoxPairs.hpp>
#include <boxbed/physics/BoxCorners.hpp>
#include <boxbed/physics/modBody.hpp>

// Chipmunk2D's own types, declared as its header declares them, so that
// nothing that includes this one needs Chipmunk2D.
struct cpBody;
struct cpShape;

namespace boxbed {

struct PeerPoint {
    DPoint position;  // world, on A's surface
    double distance;  // negative when overlapping
};

struct PeerResult {
    int count = 0;
    DPoint normal{};  // from A towards B
    std::vector<PeerPoint> points;
};

// Whether this build has Chipmunk2D.
bool PeerAvailable();

// Why Chipmunk2D is not given this box, in a few words (a value not finite, a
// zero size, or beyond the range it works in: it asserts and aborts on
// those); null when it may be. A negative size is the same box to the core,
// and is given as its magnitude.
const char* PeerRefusal(const Body& box);

// Nothing without Chipmunk2D, or for a pair it cannot take; then, with
// Chipmunk2D, `skipped` (when given) says which in a few words.
std::optional<PeerResult> ComputePeerContacts(const std::array<Body, 2>& pair, std::string* skipped = nullptr);

// Chipmunk2D box shapes on one static body, made once and posed again and
// again. Without Chipmunk2D it holds none. Every box given to a shape must be
// one PeerRefusal takes: they are not checked on the way, as an engine's
// step does not check them.
struct PeerShapes {
    cpBody* body = nullptr;
    std::vector<cpShape*> shapes;  // unit boxes at the origin until set

    explicit PeerShapes(std::size_t count);
    ~PeerShapes();
    PeerShapes(PeerShapes&& other) noexcept;
    PeerShapes& operator=(PeerShapes&& other) noexcept;
    PeerShapes(const PeerShapes&) = delete;
    PeerShapes& operator=(const PeerShapes&) = delete;
};

// Shape i takes the box's size and pose.
void PeerSetShape(PeerShapes& shapes, std::size_t i, const Body& box);

// Shape i takes bodies[i]'s pose and keeps its size: a step's update.
void PeerPoseShapes(PeerShapes& shapes, std::span<const Body> bodies);

// The first `pairs` pairs of shapes (0, 1), (2, 3), ... as they stand (as
// many as there are): how many touch.
std::int32_t PeerTouchingInTwos(const PeerShapes& shapes, std::size_t pairs);

// The pairs of shapes by index as they stand: how many touch.
std::int32_t PeerTouchingPairs(const PeerShapes& shapes, std::span<const BodyPair> pairs);

// Each pair (a[i], b[i]) set into shapes 0 and 1 (size and pose) and
// collided there: how many touch. `two` holds at least two shapes.
std::int32_t PeerTouchingSetEach(PeerShapes& two, std::span<const Body> a, std::span<const Body> b);

}  // namespace boxbed
