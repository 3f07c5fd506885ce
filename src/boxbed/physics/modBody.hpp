// modBody: the box body, an oriented rectangle with mass properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include <boxbed/math/Math.hpp>

namespace boxbed {

// Field order and widths are part of the record: bodies are zero-filled,
// copied whole and stored by value in arbiters.
struct Body {
    Vec2 position;              // world position of the box centre
    float rotation;             // radians
    std::uint32_t reservedA[6]; // kept, never read or written
    Vec2 width;                 // full extents along the box's own axes
    float friction;
    float mass;
    float invMass;              // 0 for an immovable body
    float inertia;
    float invInertia;           // 0 for an immovable body
    float massPerArea;
    float invMassPerArea;       // 0 for an immovable body
    std::uint32_t reservedB;    // kept, never read or written
    Vec2 texOffset;             // texture origin when drawn
};

static_assert(sizeof(Body) == 84 && std::is_standard_layout_v<Body> && std::is_trivial_v<Body>);
static_assert(offsetof(Body, width) == 36 && offsetof(Body, texOffset) == 76);

inline constexpr float kDefaultFriction = 0.2f;
// Masses at or above this are immovable.
inline constexpr std::int32_t kImmovableMass = 1000000;
inline constexpr float kTexOffsetRange = 1024.0f;

// Default set-up: immovable unit box with a fresh random texture offset.
// Reseeds the shared random generator from the clock every time.
void BodyInit(Body& b);
void BodySet(Body& b, const Vec2& size, float mass);
// Recomputes the mass properties from `mass` and the current `width`.
void BodySetMass(Body& b, float mass);

}  // namespace boxbed
