// The rasteriser against the rules worked out independently, a pixel at a
// time in exact arithmetic (RasterRule); rectangles and short lines also by
// hand.
#include <boxbed/platform/d3d8/Rasterizer.hpp>

#include "RasterRule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace boxbed {
namespace {

// ---------------------------------------------------------------- a canvas

constexpr std::uint32_t kBackground = 0xFF000000u;

struct Canvas {
    int width, height;
    RasterFormat format;
    std::ptrdiff_t pitch;  // rows padded, so that the pitch is really used
    std::vector<std::uint8_t> bytes;

    Canvas(int w, int h, RasterFormat f = RasterFormat::X8R8G8B8)
        : width(w), height(h), format(f), pitch(std::ptrdiff_t(w) * RasterBytesPerPixel(f) + 12),
          bytes(std::size_t(pitch) * std::size_t(h), 0) {
        RasterFill(Target(), kBackground);
    }
    RasterTarget Target() { return RasterTarget{bytes.data(), width, height, pitch, format}; }
    std::uint32_t Raw(int x, int y) const {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + pitch * y + std::ptrdiff_t(x) * RasterBytesPerPixel(format),
                    std::size_t(RasterBytesPerPixel(format)));
        return v;
    }
    std::uint32_t At(int x, int y) const { return RasterUnpack(format, Raw(x, y)); }
};

PixelSet Drawn(const Canvas& c) {
    PixelSet s(c.width, c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.At(x, y) != kBackground) s.Set(x, y);
    return s;
}

// ---------------------------------------------------------------- triangles

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

RasterVertex V(float x, float y, std::uint32_t color = kWhite) { return RasterVertex{x, y, color}; }

struct TriangleCase {
    const char* name;
    std::vector<RasterVertex> fan;  // triangles (0, k, k+1), as a device draws a fan
    std::optional<PixelSet> byHand{};  // the pixels worked out by hand
    int handCount = -1;                // or only how many
};

constexpr int kTriangleWidth = 64, kTriangleHeight = 72;

PixelSet Rect(int x0, int x1, int y0, int y1) { return Rectangle(kTriangleWidth, kTriangleHeight, x0, x1, y0, y1); }
PixelSet None() { return PixelSet(kTriangleWidth, kTriangleHeight); }

std::ostream& operator<<(std::ostream& o, const TriangleCase& c) { return o << c.name; }

std::vector<RulePoint> Points(const std::vector<RasterVertex>& v) {
    std::vector<RulePoint> p;
    for (const RasterVertex& r : v) p.push_back({r.x, r.y});
    return p;
}

PixelSet DrawFan(Canvas& c, const std::vector<RasterVertex>& fan) {
    for (std::size_t k = 1; k + 1 < fan.size(); ++k) RasterTriangle(c.Target(), fan[0], fan[k], fan[k + 1]);
    return Drawn(c);
}

class TriangleRule : public testing::TestWithParam<TriangleCase> {};

TEST_P(TriangleRule, DrawsExactlyThePixelsTheRuleGives) {
    const TriangleCase& t = GetParam();
    Canvas c(kTriangleWidth, kTriangleHeight);
    const PixelSet got = DrawFan(c, t.fan);
    EXPECT_TRUE(SameSet(got, FanByRule(c.width, c.height, Points(t.fan))));
    if (t.byHand) {
        EXPECT_TRUE(SameSet(got, *t.byHand)) << "by hand";
    }
    if (t.handCount >= 0) {
        EXPECT_EQ(got.Count(), t.handCount) << "by hand";
    }
}

// The quads are DrawQuad's fans: corners (x1, y1), (x2, y1), (x2, y2), (x1, y2).
std::vector<RasterVertex> Quad(float x1, float y1, float x2, float y2) {
    return {V(x1, y1), V(x2, y1), V(x2, y2), V(x1, y2)};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriangleRule,
    testing::Values(
        // Whole pixels: x 10..29, y 20..59; the half-pixel flag's quad covers the same.
        TriangleCase{"WholeQuad", Quad(10, 20, 30, 60), Rect(10, 29, 20, 59)},
        TriangleCase{"HalfPixelQuad", Quad(9.5f, 19.5f, 29.5f, 59.5f), Rect(10, 29, 20, 59)},
        TriangleCase{"QuadFromTenAndAHalf", Quad(10.5f, 2, 20.5f, 5), Rect(11, 20, 2, 4)},
        TriangleCase{"FractionalQuad", Quad(3.3f, 4.7f, 17.6f, 9.2f), Rect(4, 17, 5, 9)},
        // Half a grid step from x = 10 snaps to the even neighbour: 10 (the
        // centre, on a left edge: drawn) for 1/512, 10 + 2/256 for 3/512.
        TriangleCase{"SnapTieToEvenOnTheCentre", Quad(10 + 1.0f / 512, 2, 20, 5), Rect(10, 19, 2, 4)},
        TriangleCase{"SnapTieToEvenPastTheCentre", Quad(10 + 3.0f / 512, 2, 20, 5), Rect(11, 19, 2, 4)},
        // Counter-clockwise on the screen: culled, whatever its size.
        TriangleCase{"CounterClockwiseQuad", Quad(30, 20, 10, 60), None()},
        TriangleCase{"CounterClockwiseTriangle", {V(5, 5), V(5, 40), V(40, 5)}, None()},
        // x + y < 45 from (5, 5), with the hypotenuse (a right edge) left out: 35 + 34 + ... + 1.
        TriangleCase{"ClockwiseTriangle", {V(5, 5), V(40, 5), V(5, 40)}, std::nullopt, 35 * 36 / 2},
        TriangleCase{"ClockwiseFractional", {V(2.25f, 7.75f), V(50.125f, 3.5f), V(31.0625f, 61.9f)}},
        // Thin and small.
        TriangleCase{"SliverAcrossCentres", {V(1.5f, 9.9f), V(60.5f, 10.1f), V(1.5f, 10.1f)}},
        TriangleCase{"SliverBetweenCentres", {V(1.5f, 10.2f), V(60.5f, 10.3f), V(1.5f, 10.4f)}, None()},
        TriangleCase{"SubPixelAroundACentre", {V(6.9f, 7.9f), V(7.2f, 7.9f), V(7.1f, 8.2f)}, Rect(7, 7, 8, 8)},
        TriangleCase{"SubPixelBesideACentre", {V(7.1f, 8.1f), V(7.4f, 8.1f), V(7.3f, 8.4f)}, None()},
        TriangleCase{"DegenerateOnALine", {V(2, 2), V(20, 20), V(40, 40)}, None()},
        // Edges through pixel centres, in every direction.
        // |dx| + |dy| < 20 about (30, 30): 761 centres; on the outline only the
        // left edges' 39 (the top and bottom corners lie on right edges too).
        TriangleCase{"DiamondThroughCentres", {V(30, 10), V(50, 30), V(30, 50), V(10, 30)}, std::nullopt, 800},
        TriangleCase{"SteepEdges", {V(20, 0), V(23, 70), V(17, 70)}},
        // Partly outside the target, and far beyond it.
        TriangleCase{"ClippedAtEveryBorder", {V(-10, -12), V(80, -5), V(70, 90), V(-20, 80)}},
        TriangleCase{"HugeButExact", {V(-1000000, -999999.5f), V(2000000, 30.5f), V(-1000000, 2000000)}},
        // Beyond the exact range, or not numbers: nothing, never a wild write.
        TriangleCase{"BeyondTheExactRange", {V(-3e6f, 0), V(3e6f, 0), V(0, 3e6f)}, None()},
        TriangleCase{"NotANumber", {V(std::nanf(""), 0), V(40, 0), V(0, 40)}, None()},
        TriangleCase{"Infinite", {V(0, 0), V(INFINITY, 0), V(0, 40)}, None()}),
    [](const testing::TestParamInfo<TriangleCase>& info) { return std::string(info.param.name); });

// Triangles sharing edges, a fan around an inner point whose spokes run at
// every slope, several through pixel centres: each pixel of the polygon
// drawn exactly once, none missing, none outside.
TEST(TriangleRuleShared, NeighboursShareEdgesWithoutOverlapOrGap) {
    const std::vector<RasterVertex> outline = {V(4, 4),     V(32, 2),     V(55.5f, 6.25f), V(60, 32),
                                               V(58, 50.75f), V(32, 61), V(8.25f, 55),    V(3, 32)};
    const RasterVertex hub = V(32, 32);
    std::vector<int> times(64 * 64, 0);
    for (std::size_t k = 0; k < outline.size(); ++k) {
        Canvas one(64, 64);
        RasterTriangle(one.Target(), hub, outline[k], outline[(k + 1) % outline.size()]);
        const PixelSet s = Drawn(one);
        for (std::size_t i = 0; i < times.size(); ++i) times[i] += s.on[i] ? 1 : 0;
    }
    const PixelSet polygon = ConvexByRule(64, 64, Points(outline));
    int wrong = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int n = times[std::size_t(y) * 64 + std::size_t(x)];
            if (n != (polygon.Has(x, y) ? 1 : 0) && wrong++ < 10)
                ADD_FAILURE() << "pixel (" << x << "," << y << ") drawn " << n << " times";
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(polygon.Count(), 2000);
}

// ---------------------------------------------------------------- lines

struct LineCase {
    std::string name;
    RasterVertex from, to;
    std::optional<std::vector<std::pair<int, int>>> byHand{};  // with the last pixel
};

std::ostream& operator<<(std::ostream& o, const LineCase& c) { return o << c.name; }

class LineRule : public testing::TestWithParam<LineCase> {};

TEST_P(LineRule, DrawsExactlyThePixelsTheRuleGives) {
    const LineCase& l = GetParam();
    for (const bool last : {true, false}) {
        SCOPED_TRACE(last ? "with the last pixel" : "without the last pixel");
        Canvas c(40, 40);
        RasterLine(c.Target(), l.from, l.to, last);
        const PixelSet got = Drawn(c);
        EXPECT_TRUE(SameSet(got, LineByRule(c.width, c.height, {l.from.x, l.from.y}, {l.to.x, l.to.y}, last)));
        if (last && l.byHand) {
            PixelSet want(c.width, c.height);
            for (const auto& [x, y] : *l.byHand) want.Set(x, y);
            EXPECT_TRUE(SameSet(got, want)) << "by hand";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    ByHand, LineRule,
    testing::Values(
        // From centre to centre: the end's diamond is the last pixel.
        LineCase{"RightFromCentre", V(2, 3), V(6, 3), {{{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}}},
        LineCase{"LeftFromCentre", V(6, 3), V(2, 3), {{{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}}},
        // Between two rows, the line touches diamonds only at their corners,
        // at whole x: the upper row's for a level line.
        LineCase{"LevelBetweenRows", V(2.2f, 3.5f), V(5.2f, 3.5f), {{{3, 3}, {4, 3}, {5, 3}}}},
        // Between two columns, at whole y: the left column's.
        LineCase{"DownBetweenColumns", V(4.5f, 1.2f), V(4.5f, 4.2f), {{{4, 2}, {4, 3}, {4, 4}}}},
        LineCase{"UpBetweenColumns", V(4.5f, 4.2f), V(4.5f, 1.2f), {{{4, 2}, {4, 3}, {4, 4}}}},
        // Starting on a diamond's corner outside it, ending inside one.
        LineCase{"DiagonalCentreToCentre", V(1, 1), V(4, 4), {{{1, 1}, {2, 2}, {3, 3}, {4, 4}}}},
        // Short lines inside one diamond: only the last pixel.
        LineCase{"InsideOneDiamond", V(3.1f, 3.1f), V(3.2f, 2.9f), {{{3, 3}}}},
        // No length: the last pixel alone, where the point lies in a diamond.
        LineCase{"PointAtACentre", V(5, 6), V(5, 6), {{{5, 6}}}},
        LineCase{"PointOnARightEdge", V(5.25f, 6.25f), V(5.25f, 6.25f), {{{5, 6}}}},
        LineCase{"PointOnALeftEdge", V(4.75f, 6.25f), V(4.75f, 6.25f), std::vector<std::pair<int, int>>{}},
        // Between diamonds (a corner region of no pixel): nothing at all.
        LineCase{"BetweenDiamonds", V(3.45f, 3.45f), V(3.55f, 3.5f), std::vector<std::pair<int, int>>{}}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Every octant and the directions between them, from a centre, from a
// fractional point and from a diamond's edge, long and short.
std::vector<LineCase> Spokes() {
    std::vector<LineCase> cases;
    struct Start {
        const char* name;
        float x, y;
    };
    // Points where the rule's ties matter: a centre, a diamond's edge, its
    // lower and right corners (shared with the diamonds below and right).
    const Start points[] = {{"Centre", 20, 20},          {"Fractional", 19.37f, 20.81f},
                            {"DiamondEdge", 20.25f, 19.75f}, {"LowerCorner", 20, 20.5f},
                            {"RightCorner", 20.5f, 20}};
    const float lengths[] = {13.6f, 2.3f};
    for (const Start& p : points)
        for (const float len : lengths)
            for (int k = 0; k < 24; ++k) {
                const double a = k * 2 * 3.14159265358979 / 24;
                const RasterVertex far = V(float(p.x + len * std::cos(a)), float(p.y + len * std::sin(a)));
                const std::string name = std::string(p.name) + (len > 5 ? "Long" : "Short") + std::to_string(k * 15) + "Deg";
                cases.push_back(LineCase{"From" + name, V(p.x, p.y), far});
                cases.push_back(LineCase{"To" + name, far, V(p.x, p.y)});
            }
    // Slopes of exactly one and one half, through corners and edges of diamonds.
    for (const auto& [name, x0, y0, x1, y1] : std::vector<std::tuple<const char*, float, float, float, float>>{
             {"SlopeOneThroughCorners", 2.5f, 3, 12.5f, 13},
             {"SlopeOneBackwards", 12.5f, 13, 2.5f, 3},
             {"SlopeMinusOne", 2.5f, 13, 12.5f, 3},
             {"SlopeHalfOnEdges", 2, 2.5f, 22, 12.5f},
             {"SlopeMinusHalfOnEdges", 2, 12.5f, 22, 2.5f},
             {"SteepHalfOnEdges", 2.5f, 2, 12.5f, 22},
             {"SteepMinusHalfUp", 12.5f, 22, 2.5f, 2}})
        cases.push_back(LineCase{name, V(x0, y0), V(x1, y1)});
    // Clipped by the target, from far outside.
    cases.push_back(LineCase{"FarOutsideAcross", V(-900.3f, -400.1f), V(1000.6f, 500.4f)});
    cases.push_back(LineCase{"OutsideNeverIn", V(-5, -5), V(60, -3), std::vector<std::pair<int, int>>{}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Octants, LineRule, testing::ValuesIn(Spokes()),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Joined lines without the last pixel draw their shared point once: the
// first line ends in its diamond, the second leaves it.
TEST(LineRuleJoined, APolylineDrawsEachPixelOnce) {
    const RasterVertex points[] = {V(3, 3), V(17.2f, 6.1f), V(30, 30), V(12.4f, 33.3f), V(5, 20), V(5, 9)};
    std::vector<int> times(40 * 40, 0);
    for (std::size_t k = 0; k + 1 < std::size(points); ++k) {
        Canvas one(40, 40);
        RasterLine(one.Target(), points[k], points[k + 1], false);
        const PixelSet s = Drawn(one);
        for (std::size_t i = 0; i < times.size(); ++i) times[i] += s.on[i] ? 1 : 0;
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) EXPECT_LE(times[std::size_t(y) * 40 + std::size_t(x)], 1) << x << "," << y;
}

TEST(LineRuleLimits, NothingFromPointsBeyondTheExactRangeOrNotNumbers) {
    const RasterVertex bad[] = {V(std::nanf(""), 3), V(3, INFINITY), V(-3e6f, 5), V(5, 3e6f)};
    for (const RasterVertex& b : bad) {
        Canvas c(16, 16);
        RasterLine(c.Target(), V(4, 4), b);
        RasterLine(c.Target(), b, V(4, 4));
        EXPECT_EQ(Drawn(c).Count(), 0);
    }
}

// ---------------------------------------------------------------- colour and formats

TEST(RasterColour, FlatColoursAreStoredAsTheFormatHoldsThem) {
    struct Case {
        RasterFormat format;
        std::uint32_t argb, raw, readBack;
    } cases[] = {
        {RasterFormat::X8R8G8B8, 0x80123456u, 0x00123456u, 0xFF123456u},
        {RasterFormat::A8R8G8B8, 0x80123456u, 0x80123456u, 0x80123456u},
        // 5-6-5 keeps the top bits; white reads back white.
        {RasterFormat::R5G6B5, 0xFFFFFFFFu, 0xFFFFu, 0xFFFFFFFFu},
        {RasterFormat::R5G6B5, 0xFF0F8C47u, 0x0C68u, 0xFF088E42u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.argb);
        Canvas c(8, 8, k.format);
        RasterTriangle(c.Target(), V(0, 0, k.argb), V(8, 0, k.argb), V(0, 8, k.argb));
        RasterLine(c.Target(), V(0, 7, k.argb), V(7, 7, k.argb));
        EXPECT_EQ(c.Raw(1, 1), k.raw);
        EXPECT_EQ(c.Raw(6, 7), k.raw);
        EXPECT_EQ(c.At(1, 1), k.readBack);
        EXPECT_EQ(c.Raw(7, 6), RasterPack(k.format, kBackground)) << "outside the triangle";
    }
}

// Gouraud shading: each channel linear across the primitive.
TEST(RasterColour, VertexColoursBlendAcrossTheTriangleAndTheLine) {
    Canvas c(40, 40, RasterFormat::A8R8G8B8);
    // Red at (0,0), green at (32,0), blue at (0,32): at a pixel centre the
    // weights are 1 - x/32 - y/32, x/32, y/32.
    RasterTriangle(c.Target(), V(0, 0, 0xFFFF0000u), V(32, 0, 0xFF00FF00u), V(0, 32, 0xFF0000FFu));
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {8, 8}, {16, 4}, {3, 20}, {15, 15}}) {
        const double g = x / 32.0, b = y / 32.0, r = 1 - g - b;
        const std::uint32_t p = c.At(x, y);
        EXPECT_NEAR(double((p >> 16) & 0xFF), 255 * r, 0.51) << x << "," << y;
        EXPECT_NEAR(double((p >> 8) & 0xFF), 255 * g, 0.51) << x << "," << y;
        EXPECT_NEAR(double(p & 0xFF), 255 * b, 0.51) << x << "," << y;
        EXPECT_EQ(p >> 24, 0xFFu);
    }
    // A line from black to white along row 36: grey rising by 255/30 per pixel.
    RasterLine(c.Target(), V(2, 36, 0x00000000u), V(32, 36, 0xFFFFFFFFu));
    for (int x = 2; x <= 32; x += 5) EXPECT_NEAR(double(c.At(x, 36) & 0xFF), 255.0 * (x - 2) / 30, 0.51) << x;
}

}  // namespace
}  // namespace boxbed
