// A program outside the project that uses the installed core. It is built
// twice: once in the project's own build, and once against the installed
// package with the consumer's own flags (FMA allowed, the compiler's default
// contraction). Both print a digest of the contacts and vector results of a
// fixed set of pairs, hostile ones included; the two digests must agree.
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modArbiter.hpp>
#include <boxbed/physics/modBody.hpp>

#include <array>
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

using namespace boxbed;

// A fixed generator: the same values under every compiler and library.
struct Lcg {
    std::uint64_t state;
    std::uint32_t Next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(state >> 32);
    }
    // A multiple of 1/64 in [lo, hi): made without a multiply-add of our
    // own, which a consumer's compiler may fuse.
    float Uniform(int lo, int hi) {
        const int steps = (hi - lo) * 64;
        return float(int(Next() % std::uint32_t(steps)) + lo * 64) * 0x1p-6f;
    }
};

// Values no well-behaved caller passes, mixed into some of the pairs.
constexpr std::array<float, 12> kHostile = {
    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, 0x1p-149f, -0x1p-130f, 3e38f, 1e-30f,
    65536.0f, -65536.5f, 1e7f};

// FNV-1a over the bits of everything fed to it.
struct Digest {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void Add(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 0x100000001b3ull;
        }
    }
    // Every NaN alike: which operand's payload a NaN result carries is the
    // compiler's choice for commutative operations, not a difference in value.
    void Add(float f) { Add(f != f ? 0x7FC00000u : std::bit_cast<std::uint32_t>(f)); }
    void Add(const Vec2& v) {
        Add(v.x);
        Add(v.y);
    }
};

float Pick(Lcg& rng, int lo, int hi) {
    // About one value in sixteen is hostile.
    if ((rng.Next() & 15) == 0) return kHostile[rng.Next() % kHostile.size()];
    return rng.Uniform(lo, hi);
}

// One statement per draw: the order in which a call's arguments are
// evaluated differs between compilers.
Body RandomBox(Lcg& rng) {
    Body b{};
    b.position.x = Pick(rng, -40, 40);
    b.position.y = Pick(rng, -40, 40);
    b.rotation = Pick(rng, -7, 7);
    b.width.x = Pick(rng, 1, 60);
    b.width.y = Pick(rng, 1, 60);
    return b;
}

}  // namespace

int main() {
    // The frame loop's pair: a 50 x 50 box turned by 45 radians against an
    // all-zero body.
    Body a{}, b{};
    BodyInit(a);
    BodySet(a, Vec2Make(50, 50), 10);
    a.rotation = 45;
    Arbiter arbiter{};
    const int n = CollideBoxes(arbiter.contacts, a, b);
    std::printf("contacts %d\n", n);

    Lcg rng{12345};
    Digest d;
    std::array<Contact, 2> contacts{};
    for (int i = 0; i < 4000; ++i) {
        const Body p = RandomBox(rng);
        const Body q = RandomBox(rng);
        const std::int32_t count = CollideBoxes(contacts, p, q);
        d.Add(std::uint32_t(count));
        for (std::int32_t k = 0; k < count; ++k) {
            const Contact& c = contacts[k];
            d.Add(c.position);
            d.Add(c.normal);
            d.Add(c.tangent);
            d.Add(c.separation);
            d.Add(std::uint32_t(c.feature.inEdgeA) | std::uint32_t(c.feature.outEdgeA) << 8 |
                  std::uint32_t(c.feature.inEdgeB) << 16 | std::uint32_t(c.feature.outEdgeB) << 24);
        }
        // The operations a caller writes itself, where a fused multiply-add
        // would change the bits.
        const Vec2 s = Vec2Sub(p.position, Vec2Scale(q.width, q.rotation));
        d.Add(s);
        d.Add(Vec2Dot(p.position, q.width));
        d.Add(Vec2Cross(p.width, q.position));
        d.Add(Mat2MulVec2(Mat2FromAngle(p.rotation), q.position));
        d.Add(Vec2Length(p.position));
    }
    std::printf("digest %016" PRIx64 "\n", d.h);
    return n == 2 ? 0 : 1;
}
