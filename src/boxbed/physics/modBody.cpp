#include <boxbed/physics/modBody.hpp>

#include <chrono>
#include <cstdint>

namespace boxbed {

namespace {

// The shared pseudo-random generator: a 64-bit linear congruential generator
// whose top 24 bits make a single in [0, 1). Small, allocation-free and good
// enough for texture offsets.
std::uint64_t gRandomState = 0x853c49e6748fea9bULL;

void RandomReseedFromClock() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    gRandomState = static_cast<std::uint64_t>(now) * 0x9E3779B97F4A7C15ULL + 1;
}

float RandomSingle() {
    gRandomState = gRandomState * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto bits = static_cast<std::uint32_t>(gRandomState >> 40);  // 24 bits
    return static_cast<float>(bits) * (1.0f / 16777216.0f);
}

}  // namespace

void BodyInit(Body& b) {
    RandomReseedFromClock();
    b.friction = kDefaultFriction;
    b.width = Vec2Make(1.0f, 1.0f);
    BodySetMass(b, static_cast<float>(kImmovableMass));
    const float r1 = RandomSingle();
    const float r2 = RandomSingle();
    b.texOffset = Vec2{ToSingle(double(r1) * kTexOffsetRange), ToSingle(double(r2) * kTexOffsetRange)};
}

void BodySet(Body& b, const Vec2& size, float mass) {
    b.friction = kDefaultFriction;
    b.width = size;
    BodySetMass(b, mass);
}

// Divisions are unguarded on purpose: a movable mass of 0 or a zero width
// gives infinities or NaN, never a trap (IEEE arithmetic, no FP exceptions).
void BodySetMass(Body& b, float mass) {
    b.mass = mass;
    if (double(b.mass) < double(kImmovableMass)) {
        const double wx = b.width.x, wy = b.width.y;
        b.invMass = ToSingle(1.0 / double(b.mass));
        b.inertia = ToSingle(double(b.mass) * (wx * wx + wy * wy) / 12);
        b.invInertia = ToSingle(1.0 / double(b.inertia));
        b.massPerArea = ToSingle(double(b.mass) / (wx * wy));
        b.invMassPerArea = ToSingle(1.0 / double(b.massPerArea));
    } else {
        b.invMass = 0.0f;
        b.inertia = static_cast<float>(kImmovableMass);
        b.invInertia = 0.0f;
        b.massPerArea = static_cast<float>(kImmovableMass);
        b.invMassPerArea = 0.0f;
    }
}

}  // namespace boxbed
