#include <boxbed/lab/LabFamilies.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include <boxbed/physics/BoxCorners.hpp>

namespace boxbed {

namespace {

constexpr double kPi = std::numbers::pi;

// SplitMix64: a counter-based generator, so that a pair depends on nothing
// but (family, seed, index) and any thread or shard can make any pair.
constexpr std::uint64_t kGolden = 0x9e3779b97f4a7c15ull;

constexpr std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

class Draws {
public:
    Draws(LabFamily family, std::uint64_t seed, std::uint64_t index)
        : state_(Mix(Mix(seed + kGolden * (std::uint64_t(family) + 1)) + index * kGolden)) {}

    std::uint64_t Next() { return Mix(state_ += kGolden); }
    // Uniform in [0, 1).
    double Unit() { return double(Next() >> 11) * 0x1p-53; }
    double Uniform(double low, double high) { return low + (high - low) * Unit(); }
    // Uniform in the logarithm: as many between 10 and 100 as between 100 and 1000.
    double LogUniform(double low, double high) { return std::exp(Uniform(std::log(low), std::log(high))); }
    bool Coin() { return (Next() >> 63) != 0; }
    // 0 .. n-1.
    int Pick(int n) { return int((Next() >> 33) % std::uint64_t(n)); }

private:
    std::uint64_t state_;
};

// A box worked out in double: centre, angle and full sides.
struct Box {
    double x = 0, y = 0, angle = 0, w = 1, h = 1;
};

// Half the box's shadow on the world x and y axes.
double ExtentX(const Box& b) { return 0.5 * (b.w * std::fabs(std::cos(b.angle)) + b.h * std::fabs(std::sin(b.angle))); }
double ExtentY(const Box& b) { return 0.5 * (b.w * std::fabs(std::sin(b.angle)) + b.h * std::fabs(std::cos(b.angle))); }

// Angles kept within [-pi, pi], where singles are finest.
double Wrap(double angle) { return std::remainder(angle, 2 * kPi); }

// The whole pose turned by phi about the origin, then moved by (tx, ty).
void Place(Box& b, double phi, double tx, double ty) {
    const double c = std::cos(phi), s = std::sin(phi);
    const double x = c * b.x - s * b.y, y = s * b.x + c * b.y;
    b.x = x + tx;
    b.y = y + ty;
    b.angle = Wrap(b.angle + phi);
}

void PlaceAnywhere(Draws& d, Box& a, Box& b) {
    const double phi = d.Uniform(-kPi, kPi), tx = d.Uniform(-10, 10), ty = d.Uniform(-10, 10);
    Place(a, phi, tx, ty);
    Place(b, phi, tx, ty);
}

Body ToBody(const Box& b) {
    Body body{};
    body.position = Vec2{ToSingle(b.x), ToSingle(b.y)};
    body.rotation = ToSingle(b.angle);
    body.width = Vec2{ToSingle(b.w), ToSingle(b.h)};
    return body;
}

// Which box is A is drawn too, so that no generator's order is favoured.
std::array<Body, 2> Finish(Draws& d, const Box& a, const Box& b) {
    if (d.Coin()) return {ToBody(b), ToBody(a)};
    return {ToBody(a), ToBody(b)};
}

std::array<Body, 2> RandomPair(Draws& d) {
    Box a{d.Uniform(-10, 10), d.Uniform(-10, 10), d.Uniform(-kPi, kPi), d.Uniform(0.2, 2), d.Uniform(0.2, 2)};
    Box b{a.x + d.Uniform(-2, 2), a.y + d.Uniform(-2, 2), d.Uniform(-kPi, kPi), d.Uniform(0.2, 2), d.Uniform(0.2, 2)};
    return Finish(d, a, b);
}

// `top` on the face y = surface of the box below, its lowest point `depth` under it.
void SetOn(Box& top, double surface, double depth) { top.y = surface + ExtentY(top) - depth; }

std::array<Body, 2> RestingPair(Draws& d) {
    Box ground{0, 0, 0, d.Uniform(10, 40), d.Uniform(0.5, 2)};
    Box box{0, 0, d.Uniform(-0.1, 0.1) + d.Pick(4) * (kPi / 2), d.Uniform(0.3, 2), d.Uniform(0.3, 2)};
    const double reach = 0.5 * ground.w - ExtentX(box);
    box.x = d.Uniform(-reach, reach);
    SetOn(box, 0.5 * ground.h, d.Uniform(0, 0.05) * std::min(box.w, box.h));
    PlaceAnywhere(d, ground, box);
    return Finish(d, ground, box);
}

// The lowest point of the box's outline over x in [-reach, reach], relative
// to its centre: its lowest corner when that lies within, else where one of
// the corner's two edges crosses the nearer end.
double LowestOver(const Box& b, double reach) {
    const double c = std::cos(b.angle), s = std::sin(b.angle);
    std::array<DPoint, 4> corners{};
    std::size_t lowest = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        const double sx = (k == 0 || k == 3) ? 0.5 : -0.5, sy = k < 2 ? 0.5 : -0.5;
        corners[k] = {b.x + c * sx * b.w - s * sy * b.h, s * sx * b.w + c * sy * b.h};
        if (corners[k].y < corners[lowest].y) lowest = k;
    }
    const DPoint low = corners[lowest];
    if (std::fabs(low.x) <= reach) return low.y;
    const double end = low.x > 0 ? reach : -reach;
    double best = INFINITY;
    for (const std::size_t k : {(lowest + 1) % 4, (lowest + 3) % 4}) {
        const DPoint other = corners[k];
        if ((other.x - end) * (low.x - end) <= 0 && other.x != low.x)
            best = std::min(best, low.y + (other.y - low.y) * (end - low.x) / (other.x - low.x));
    }
    return best;
}

// The upper box may overhang: its depth is taken where it lies over the
// lower box's face, so that a tilted overhang still rests on the lower's
// corner rather than hanging beside it.
std::array<Body, 2> StackedPair(Draws& d) {
    Box below{0, 0, 0, d.Uniform(0.5, 2), d.Uniform(0.5, 2)};
    Box above{0, 0, d.Uniform(-0.05, 0.05), below.w * d.Uniform(0.8, 1.25), below.h * d.Uniform(0.8, 1.25)};
    above.x = d.Uniform(-0.25, 0.25) * std::min(below.w, above.w);
    const double size = std::min({below.w, below.h, above.w, above.h});
    above.y = 0.5 * below.h - d.Uniform(0, 0.05) * size - LowestOver(above, 0.5 * below.w);
    PlaceAnywhere(d, below, above);
    return Finish(d, below, above);
}

// B beside one of A's faces (the +y one, before the whole pose turns), its
// nearest point `depth` into A (a gap when negative), slid along the face by
// up to 0.9 of what keeps them side by side.
void SetBeside(Draws& d, const Box& a, Box& b, double depth) {
    SetOn(b, 0.5 * a.h, depth);
    const double reach = 0.9 * (0.5 * a.w + ExtentX(b));
    b.x = d.Uniform(-reach, reach);
}

std::array<Body, 2> NearParallelPair(Draws& d) {
    Box a{0, 0, 0, d.Uniform(0.2, 2), d.Uniform(0.2, 2)};
    Box b{0, 0, d.Pick(4) * (kPi / 2) + d.Uniform(-1e-3, 1e-3), d.Uniform(0.2, 2), d.Uniform(0.2, 2)};
    const double size = std::min({a.w, a.h, b.w, b.h});
    SetBeside(d, a, b, d.Uniform(-0.05, 0.2) * size);
    PlaceAnywhere(d, a, b);
    return Finish(d, a, b);
}

// One corner of B into A's +y face, by 0-5% of the size, B turned at least
// 0.3 rad from A's faces so that nothing else of either box reaches in.
std::array<Body, 2> CornerPair(Draws& d) {
    Box a{0, 0, 0, d.Uniform(0.3, 2), d.Uniform(0.3, 2)};
    Box b{0, 0, d.Pick(4) * (kPi / 2) + d.Uniform(0.3, kPi / 2 - 0.3), d.Uniform(0.3, 2), d.Uniform(0.3, 2)};
    const double size = std::min({a.w, a.h, b.w, b.h});
    SetOn(b, 0.5 * a.h, d.Uniform(0, 0.05) * size);
    // The lowest corner lies below the centre; it goes within the face's middle half.
    const double c = std::cos(b.angle), s = std::sin(b.angle);
    double lowestX = 0, lowestY = 0;
    for (const double sx : {-0.5, 0.5})
        for (const double sy : {-0.5, 0.5}) {
            const double x = c * sx * b.w - s * sy * b.h, y = s * sx * b.w + c * sy * b.h;
            if (y < lowestY) lowestX = x, lowestY = y;
        }
    b.x = d.Uniform(-0.25, 0.25) * a.w - lowestX;
    PlaceAnywhere(d, a, b);
    return Finish(d, a, b);
}

// The singles of 0, +-pi/2, +-pi/4 and pi.
const double kExactAngles[] = {0.0,
                               double(ToSingle(kPi / 2)),
                               double(ToSingle(-kPi / 2)),
                               double(ToSingle(kPi / 4)),
                               double(ToSingle(-kPi / 4)),
                               double(ToSingle(kPi))};

std::array<Body, 2> ExactAnglesPair(Draws& d) {
    Box a{d.Uniform(-10, 10), d.Uniform(-10, 10), kExactAngles[d.Pick(6)], d.Uniform(0.2, 2), d.Uniform(0.2, 2)};
    Box b{0, 0, kExactAngles[d.Pick(6)], d.Uniform(0.2, 2), d.Uniform(0.2, 2)};
    const double reachX = ExtentX(a) + ExtentX(b), reachY = ExtentY(a) + ExtentY(b);
    b.x = a.x + d.Uniform(-reachX, reachX);
    b.y = a.y + d.Uniform(-reachY, reachY);
    return Finish(d, a, b);
}

// Unturned boxes on a grid of 1/128 (sides of 1/64), so that centres and
// faces are exact in singles and the faces meet with no gap and no overlap:
// side by side or end to end, corners meeting at the limit of the slide.
std::array<Body, 2> TouchingPair(Draws& d) {
    Box a{d.Pick(128 * 64 * 2 + 1) / 128.0 - 64, d.Pick(128 * 64 * 2 + 1) / 128.0 - 64, 0, (16 + d.Pick(241)) / 64.0,
          (16 + d.Pick(241)) / 64.0};
    Box b{0, 0, 0, (16 + d.Pick(241)) / 64.0, (16 + d.Pick(241)) / 64.0};
    const double sign = d.Coin() ? 1 : -1;
    if (d.Coin()) {
        b.x = a.x + sign * 0.5 * (a.w + b.w);
        const int reach = int(64 * (a.h + b.h));  // in 1/128
        b.y = a.y + (d.Pick(2 * reach + 1) - reach) / 128.0;
    } else {
        b.y = a.y + sign * 0.5 * (a.h + b.h);
        const int reach = int(64 * (a.w + b.w));
        b.x = a.x + (d.Pick(2 * reach + 1) - reach) / 128.0;
    }
    return Finish(d, a, b);
}

// A small box across the outline of a large one: the large box's shorter
// side is 10-1000 times the small box's longer side.
std::array<Body, 2> SmallLargePair(Draws& d) {
    Box large{0, 0, 0, d.Uniform(2, 8), d.Uniform(2, 8)};
    const double longer = std::min(large.w, large.h) / d.LogUniform(10, 1000);
    Box small{0, 0, d.Uniform(-kPi, kPi), longer, longer * d.Uniform(0.8, 1)};
    if (d.Coin()) std::swap(small.w, small.h);
    const double across = 1.5 * std::hypot(0.5 * small.w, 0.5 * small.h) * d.Uniform(-1, 1);
    // A point on one side of the large box, then out (or in) across it.
    switch (d.Pick(4)) {
        case 0: small.x = 0.5 * large.w + across, small.y = 0.5 * large.h * d.Uniform(-1, 1); break;
        case 1: small.x = -0.5 * large.w - across, small.y = 0.5 * large.h * d.Uniform(-1, 1); break;
        case 2: small.y = 0.5 * large.h + across, small.x = 0.5 * large.w * d.Uniform(-1, 1); break;
        default: small.y = -0.5 * large.h - across, small.x = 0.5 * large.w * d.Uniform(-1, 1); break;
    }
    PlaceAnywhere(d, large, small);
    return Finish(d, large, small);
}

// Unit boxes 1e3-1e5 from the origin in any direction, within 1.5 of each other.
std::array<Body, 2> FarPair(Draws& d) {
    const double distance = d.LogUniform(1e3, 1e5), direction = d.Uniform(-kPi, kPi);
    Box a{distance * std::cos(direction), distance * std::sin(direction), d.Uniform(-kPi, kPi), 1, 1};
    Box b{a.x + d.Uniform(-1.5, 1.5), a.y + d.Uniform(-1.5, 1.5), d.Uniform(-kPi, kPi), 1, 1};
    return Finish(d, a, b);
}

}  // namespace

const char* LabFamilyName(LabFamily family) {
    switch (family) {
        case LabFamily::Random: return "random";
        case LabFamily::Resting: return "resting";
        case LabFamily::Stacked: return "stacked";
        case LabFamily::NearParallel: return "near-parallel";
        case LabFamily::Corner: return "corner";
        case LabFamily::ExactAngles: return "exact-angles";
        case LabFamily::Touching: return "touching";
        case LabFamily::SmallLarge: return "small-large";
        case LabFamily::Far: return "far";
    }
    return "?";
}

std::optional<LabFamily> LabFamilyFromName(std::string_view name) {
    for (const LabFamily f : kLabFamilies)
        if (name == LabFamilyName(f)) return f;
    return std::nullopt;
}

const char* LabFamilyDescription(LabFamily family) {
    switch (family) {
        case LabFamily::Random:
            return "two boxes of sides 0.2-2 at any angles, centres within 2 of each other on each axis";
        case LabFamily::Resting:
            return "a box of sides 0.3-2 lying on a flat box 10-40 wide, 0-5% of its size in, tilted within "
                   "+-0.1 rad";
        case LabFamily::Stacked:
            return "a box on another of similar size (sides within 0.8-1.25 of it), 0-5% in, tilted within "
                   "+-0.05 rad";
        case LabFamily::NearParallel:
            return "faces within 1e-3 rad of parallel, side by side from 5% of the size apart to 20% in";
        case LabFamily::Corner:
            return "one corner into the middle of a face, 0-5% of the size, turned at least 0.3 rad from it";
        case LabFamily::ExactAngles:
            return "both boxes at 0, +-pi/2, +-pi/4 or pi (as singles), near or overlapping";
        case LabFamily::Touching:
            return "unturned boxes exactly touching face to face (in singles), sliding up to corner to corner";
        case LabFamily::SmallLarge:
            return "a small box across the outline of a large one, size ratio 10-1000";
        case LabFamily::Far:
            return "unit boxes 1e3-1e5 from the origin, within 1.5 of each other on each axis";
    }
    return "";
}

std::array<Body, 2> LabFamilyPair(LabFamily family, std::uint64_t seed, std::uint64_t index) {
    Draws d(family, seed, index);
    switch (family) {
        case LabFamily::Random: return RandomPair(d);
        case LabFamily::Resting: return RestingPair(d);
        case LabFamily::Stacked: return StackedPair(d);
        case LabFamily::NearParallel: return NearParallelPair(d);
        case LabFamily::Corner: return CornerPair(d);
        case LabFamily::ExactAngles: return ExactAnglesPair(d);
        case LabFamily::Touching: return TouchingPair(d);
        case LabFamily::SmallLarge: return SmallLargePair(d);
        case LabFamily::Far: return FarPair(d);
    }
    return {};
}

}  // namespace boxbed
