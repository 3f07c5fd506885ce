#include "PairSamples.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>

#include <boxbed/cases/CaseLine.hpp>

namespace boxbed {

namespace {

using Limits = std::numeric_limits<float>;

std::vector<float> MakeHostileSingles() {
    const float inf = Limits::infinity();
    std::vector<float> v = {
        Limits::quiet_NaN(), -Limits::quiet_NaN(), inf, -inf, 0.0f, -0.0f,
        Limits::denorm_min(), -Limits::denorm_min(), 0x1p-140f, -0x1.8p-133f, Limits::min(), -Limits::min(),
        Limits::max(), Limits::lowest(), 1e30f, -1e30f, 1e-30f, 3e-38f, 1e19f, -1e19f,
        1.0f, -1.0f, 0.5f, 2.0f, 1e-7f, 16777216.0f, 16777217.0f * 2, 1000.0f,
    };
    return v;
}

std::vector<float> MakeHostileAngles() {
    const float inf = Limits::infinity();
    std::vector<float> v = {Limits::quiet_NaN(), inf, -inf, 0.0f, -0.0f, Limits::denorm_min(),
                            -Limits::denorm_min(), Limits::min(), Limits::max(), Limits::lowest(),
                            1e6f, -1e6f, 1e38f, 45.0f, 3.1415927f, 1.5707964f, 0.78539819f, -0.78539819f};
    // The edge of the fast trig range (65536 is inside, the next single is
    // not) and a little beyond, both signs.
    float up = 65536.0f, down = 65536.0f;
    for (int i = 0; i < 6; ++i) {
        v.push_back(up);
        v.push_back(-up);
        v.push_back(down);
        v.push_back(-down);
        up = std::nextafter(up, inf);
        down = std::nextafter(down, 0.0f);
    }
    for (const float far : {65537.0f, 65540.5f, 70000.0f, 131072.0f, 8388608.0f}) {
        v.push_back(far);
        v.push_back(-far);
    }
    return v;
}

std::vector<BoxPair> MakeHostilePairs() {
    return {
        // Tiny boxes whose second clip's product of distances underflows.
        {SampleBox({0, 0}, 0, {4e-23f, 4e-23f}), SampleBox({3e-23f, 3e-23f}, 0, {4e-23f, 4e-23f})},
    };
}

// B turned from A by an odd multiple of pi/4, give or take two singles: the
// relative rotation's sine and cosine (nearly) tie, so which face is the
// reference and which edge meets it hang on the last bits of each box's sine
// and cosine. B sits across one of A's faces, its centre inside or outside,
// sometimes clear of it.
BoxPair NearOddQuarterTurnPair(std::mt19937& rng, std::size_t n) {
    if (n == 0)  // found by hand: A's y face, B's two lower sides tied
        return {SampleBox({0, 0}, -0x1.61035p-2f, {20, 2}),
                SampleBox({0x1.2c4a68p-1f, 0x1.7dc766p-1f}, 0x1.c33c1ep-2f, {1, 1})};
    constexpr double kQuarterTurn = 0.78539816339744830962;
    std::uniform_real_distribution<float> turn(-3.2f, 3.2f), longSide(2, 30), shortSide(0.5f, 4), along(-1, 1),
        depth(-0.9f, 1.2f);
    BoxPair p{};
    p.a.rotation = turn(rng);
    const int odd = 2 * int(rng() % 4) + 1;
    const double exact = double(p.a.rotation) + (rng() % 2 ? odd : -odd) * kQuarterTurn;
    const int steps = int(rng() % 5) - 2;
    float b = ToSingle(exact);
    for (int i = 0; i < std::abs(steps); ++i) b = std::nextafter(b, steps > 0 ? 1e9f : -1e9f);
    // Two steps from the nearest single can land two and a half ulps away.
    if (std::fabs(double(b) - exact) > 2 * double(std::nextafter(std::fabs(b), 1e9f) - std::fabs(b)))
        b = std::nextafter(b, steps > 0 ? -1e9f : 1e9f);
    p.b.rotation = b;
    p.a.width.x = longSide(rng);
    p.a.width.y = shortSide(rng);
    p.b.width.x = shortSide(rng);
    p.b.width.y = rng() % 2 ? p.b.width.x : shortSide(rng);  // squares tie their two sides too
    // B's centre in A's frame: along A's long side, across it by A's half
    // height plus some of B's half diagonal, either side.
    const double reach = 0.5 * std::hypot(double(p.b.width.x), double(p.b.width.y));
    const double x = 0.5 * double(p.a.width.x) * double(along(rng));
    const double across = 0.5 * double(p.a.width.y) + reach * double(depth(rng));
    const double y = rng() % 2 ? across : -across;
    const double c = std::cos(double(p.a.rotation)), s = std::sin(double(p.a.rotation));
    p.b.position = {ToSingle(c * x - s * y), ToSingle(s * x + c * y)};
    if (rng() % 2) std::swap(p.a, p.b);  // and the other way round: B's faces as the reference
    return p;
}

}  // namespace

const std::vector<BoxPair>& HostilePairs() {
    static const std::vector<BoxPair> v = MakeHostilePairs();
    return v;
}

std::vector<BoxPair> NearOddQuarterTurnPairs(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<BoxPair> pairs;
    pairs.reserve(count);
    for (std::size_t n = 0; n < count; ++n) pairs.push_back(NearOddQuarterTurnPair(rng, n));
    return pairs;
}

Body SampleBox(Vec2 position, float rotation, Vec2 width) {
    Body b{};
    b.position = position;
    b.rotation = rotation;
    b.width = width;
    return b;
}

const std::vector<float>& HostileSingles() {
    static const std::vector<float> v = MakeHostileSingles();
    return v;
}

const std::vector<float>& HostileAngles() {
    static const std::vector<float> v = MakeHostileAngles();
    return v;
}

std::vector<BoxPair> SamplePairs(std::size_t count, std::uint32_t seed) {
    std::mt19937 rng(seed);
    // The near quarter turns draw from a generator of their own, so that the
    // other pairs stay what they were before these were added.
    std::mt19937 quarterRng(seed ^ 0x5bd1e995u);
    std::uniform_real_distribution<float> pos(-120, 120), size(1, 160), angle(-7, 7), unit(0.5f, 1.5f);
    std::uniform_real_distribution<float> near(-1.2f, 1.2f), wideAngle(-70000, 70000);
    std::uniform_int_distribution<int> coin(0, 1);
    const auto pick = [&](const std::vector<float>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    // One draw a statement: the order in which a call's arguments are
    // evaluated differs between compilers, and the pairs must not.
    const auto randomBox = [&] {
        Body b{};
        b.position.x = pos(rng);
        b.position.y = pos(rng);
        b.rotation = angle(rng);
        b.width.x = size(rng);
        b.width.y = size(rng);
        return b;
    };

    std::vector<BoxPair> pairs;
    pairs.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        BoxPair p;
        p.a = randomBox();
        p.b = randomBox();
        switch (k % 10) {
            case 0:  // every other one: a near odd quarter turn, the hand-found one first
                if (k / 10 % 2 == 1) p = NearOddQuarterTurnPair(quarterRng, k / 20);
                break;
            case 1: p.b.rotation = p.a.rotation; break;  // parallel faces: ties and the bias decide
            case 2: p.b.position = p.a.position; break;  // coincident centres
            case 3:  // the same box a quarter turn on: every face separation equal
                p.b.width = p.a.width;
                p.b.rotation = ToSingle(double(p.a.rotation) + double(1.5707964f));
                break;
            case 4: {  // unit-sized boxes in shallow overlap
                p.a = SampleBox({0, 0}, 0, {0, 0});
                p.a.rotation = angle(rng);
                p.a.width.x = unit(rng);
                p.a.width.y = unit(rng);
                p.b.position.x = near(rng);
                p.b.position.y = near(rng);
                p.b.rotation = angle(rng);
                p.b.width.x = unit(rng);
                p.b.width.y = unit(rng);
                break;
            }
            case 5: {  // unturned boxes on a grid of halves: exact touching and exact ties
                p.a = SampleBox({0, 0}, coin(rng) ? 0.0f : -0.0f, {2, 2});
                const float x = std::round(near(rng) * 4) / 2;
                const float y = std::round(near(rng) * 4) / 2;
                const float turn = coin(rng) ? 0.0f : 1.5707964f;
                p.b = SampleBox({x, y}, turn, {float(1 + coin(rng)), 2});
                break;
            }
            case 6:  // angles anywhere in and just beyond the fast trig range
                p.a.rotation = wideAngle(rng);
                p.b.rotation = coin(rng) ? wideAngle(rng) : pick(HostileAngles());
                break;
            default: {  // one to four hostile fields
                const int fields = 1 + int(rng() % 4);
                for (int f = 0; f < fields; ++f) {
                    Body& box = coin(rng) ? p.a : p.b;
                    switch (rng() % 5) {
                        case 0: box.position.x = pick(HostileSingles()); break;
                        case 1: box.position.y = pick(HostileSingles()); break;
                        case 2: box.width.x = pick(HostileSingles()); break;
                        case 3: box.width.y = pick(HostileSingles()); break;
                        default: box.rotation = pick(HostileAngles()); break;
                    }
                }
                break;
            }
        }
        // The hostile pairs once each, in place of the first hostile draws.
        if (k % 10 == 9 && k / 10 < HostilePairs().size()) p = HostilePairs()[k / 10];
        pairs.push_back(p);
    }
    return pairs;
}

std::string DescribePair(const Body& a, const Body& b) { return FormatCasePair(a, b); }

}  // namespace boxbed
