#include <boxbed/math/Math.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <boxbed/math/detail/MathInline.hpp>

namespace boxbed {
namespace {

// Bit-exact equality: the numerics are meant to be reproducible to the bit.
void ExpectSame(const Vec2& got, const Vec2& want) {
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
        << "got (" << got.x << ", " << got.y << ") want (" << want.x << ", " << want.y << ")";
}

void ExpectNear(const Mat2& got, const Mat2& want, float tol) {
    EXPECT_NEAR(got.col1.x, want.col1.x, tol);
    EXPECT_NEAR(got.col1.y, want.col1.y, tol);
    EXPECT_NEAR(got.col2.x, want.col2.x, tol);
    EXPECT_NEAR(got.col2.y, want.col2.y, tol);
}

TEST(Vec2Ops, ElementaryResults) {
    struct Case {
        const char* what;
        Vec2 got, want;
    } cases[] = {
        {"Scale by -1", Vec2Scale({3, 4}, -1), {-3, -4}},
        {"Sub", Vec2Sub({1, 2}, {3, 5}), {-2, -3}},
        {"AddScalar", Vec2AddScalar({1, 2}, 0.5f), {1.5f, 2.5f}},
        {"SubScalar", Vec2SubScalar({1, 2}, 0.5f), {0.5f, 1.5f}},
        {"Add", Vec2Add({1, 2}, {3, 5}), {4, 7}},
        {"MulComponents", Vec2MulComponents({2, 3}, {4, -5}), {8, -15}},
        {"Abs", Vec2Abs({-2, 3}), {2, 3}},
        {"CrossScalar", Vec2CrossScalar({1, 0}, 1), {0, -1}},
        {"ScalarCross", ScalarCrossVec2(1, {1, 0}), {0, 1}},
        {"Make", Vec2Make(1, 2), {1, 2}},
        {"Set", Vec2Set(1, 2), {1, 2}},
        {"Zero", Vec2Zero(), {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(c.got.x, c.want.x);
        EXPECT_FLOAT_EQ(c.got.y, c.want.y);
    }
    EXPECT_EQ(Vec2Length({3, 4}), 5.0f);
    EXPECT_EQ(Vec2Dot({1, 2}, {3, 4}), 11.0f);
    EXPECT_EQ(Vec2Cross({1, 2}, {3, 4}), -2.0f);
    const Vec2Pair p = Vec2PairMake({1, 2}, {3, 4});
    EXPECT_EQ(p.first.x, 1);
    EXPECT_EQ(p.second.y, 4);
}

TEST(Vec2Ops, ExpressionsAreEvaluatedInDoubleThenRounded) {
    // 1 + 2^-24 is not a single; in single arithmetic the dot below would be
    // rounded after each product and lose the small term entirely.
    const float big = 16777216.0f;  // 2^24
    EXPECT_EQ(Vec2Dot({big, 1.0f}, {1.0f, 1.0f}), ToSingle(double(big) + 1.0));
    // a.x*b.y - a.y*b.x where both products round to the same single.
    const float a = 1.0f + 0x1p-12f;
    const float b = 1.0f - 0x1p-12f;
    EXPECT_EQ(Vec2Cross({a, b}, {a, b}), 0.0f);
    EXPECT_EQ(Vec2Cross({a, a}, {b, a}), ToSingle(double(a) * a - double(a) * b));
    EXPECT_NE(Vec2Cross({a, a}, {b, a}), 0.0f);
}

// Inputs for which evaluating in single precision (rounding each product
// and sum on the way) gives another single than the rule's double
// evaluation; each row names what single arithmetic would give instead.
TEST(Vec2Ops, EveryOperationWhereRoundingOrderMatters) {
    const float a = 1.0f + 0x1p-12f;  // a * a = 1 + 2^-11 + 2^-24: not a single
    const Mat2 m = Mat2FromColumns({a, -1}, {-1, a});
    const Mat2 inv = Mat2Invert(Mat2FromColumns({-0x1.ffcp+0f, -0x1.8008p+1f}, {0x1.7fep+2f, 0x1.fffff8p+1f}));
    Mat2 turned = Mat2FromColumns({0x1.fff8p+0f, 0x1.cp+2f}, {0, 0});
    Mat2Rotate(turned, 4.25f);
    D3DMATRIX t{};
    t.m11 = a, t.m21 = -1, t.m12 = -1, t.m22 = a;
    Vec2 transformed{};
    TransformCoord2(transformed, t, {a, a});
    // The same column in all four: each component is the same long sum.
    const float col[4] = {0x1.8p+1f, -0x1.bfffp+2f, 0x1.000008p+2f, -0x1.8p+2f};
    const D3DMATRIX four{col[0], col[0], col[0], col[0], col[1], col[1], col[1], col[1],
                         col[2], col[2], col[2], col[2], col[3], col[3], col[3], col[3]};
    Vec4 v4{};
    TransformVec4(v4, four, {0x1.3ffcp+2f, 0x1.7ffep+2f, -0x1.bffff8p+2f, -0x1.c00002p+2f});
    const struct {
        const char* what;
        float got, want, single;
    } rows[] = {
        {"Vec2Dot", Vec2Dot({a, 1}, {a, -1}), 0x1.0008p-11f, 0x1p-11f},
        {"Vec2Cross", Vec2Cross({a, 1}, {1, a}), 0x1.0008p-11f, 0x1p-11f},
        {"Vec2Length", Vec2Length({0x1.7ffffcp+1f, -0x1.8p+1f}), 0x1.0f876cp+2f, 0x1.0f876ap+2f},
        {"Mat2MulVec2 x", Mat2MulVec2(m, {a, a}).x, 0x1.001p-12f, 0x1p-12f},
        {"Mat2MulVec2 y", Mat2MulVec2(m, {a, a}).y, 0x1.001p-12f, 0x1p-12f},
        {"Mat2Mul col1.x", Mat2Mul(Mat2FromColumns({a, a}, {a, a}), m).col1.x, 0x1.001p-12f, 0x1p-12f},
        {"Mat2Mul col2.y", Mat2Mul(Mat2FromColumns({a, a}, {a, a}), m).col2.y, 0x1.001p-12f, 0x1p-12f},
        // The determinant a*d - b*c, then each entry from 1/det rounded.
        {"Mat2Invert col1.x", inv.col1.x, 0x1.999ebp-2f, 0x1.999eaep-2f},
        // 1/det is rounded to single before it scales: 5 * (single 1/3).
        {"Mat2Invert 1/det", Mat2Invert(Mat2FromColumns({1, 1}, {2, 5})).col1.x, 0x1.aaaaacp+0f, 0x1.aaaaaap+0f},
        {"Mat2Rotate col1.x", turned.col1.x, -0x1.ca0d0cp+2f, -0x1.ca0d0ap+2f},
        {"Mat2Rotate col1.y", turned.col1.y, -0x1.552ea2p+0f, -0x1.552ea4p+0f},
        {"RotatePointX", RotatePointX(0x1.804p+1f, -0x1.00001p+2f, 222), -0x1.3a1306p+2f, -0x1.3a1308p+2f},
        {"RotatePointY", RotatePointY(6, -5, 44), 0x1.247b0ap-1f, 0x1.247b18p-1f},
        {"TransformCoord2 x", transformed.x, 0x1.001p-12f, 0x1p-12f},
        {"TransformCoord2 y", transformed.y, 0x1.001p-12f, 0x1p-12f},
        {"TransformVec4 x", v4.x, -0x1.9ffc06p+3f, -0x1.9ffc08p+3f},
        {"TransformVec4 y", v4.y, -0x1.9ffc06p+3f, -0x1.9ffc08p+3f},
        {"TransformVec4 z", v4.z, -0x1.9ffc06p+3f, -0x1.9ffc08p+3f},
        {"TransformVec4 w", v4.w, -0x1.9ffc06p+3f, -0x1.9ffc08p+3f},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.got, r.want) << std::hexfloat << r.what << " gave " << r.got << "; single arithmetic gives "
                                 << r.single;
}

TEST(AbsoluteValues, ClearTheSignBitAndNothingElse) {
    // Bit patterns in and out: -0 gives +0, and a negative NaN the positive
    // NaN with its payload kept. A comparison of values would pass either way.
    struct Case {
        const char* what;
        std::uint32_t in, out;
    } cases[] = {
        {"-0", 0x80000000u, 0x00000000u},
        {"+0", 0x00000000u, 0x00000000u},
        {"-NaN", 0xFFC00000u, 0x7FC00000u},
        {"-NaN with a payload", 0xFFC0BEEFu, 0x7FC0BEEFu},
        {"+NaN with a payload", 0x7FD00001u, 0x7FD00001u},
        {"-inf", 0xFF800000u, 0x7F800000u},
        {"-denorm_min", 0x80000001u, 0x00000001u},
        {"-1.5", 0xBFC00000u, 0x3FC00000u},
    };
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const float in = std::bit_cast<float>(c.in);
        const float other = -2.0f;  // a plain value beside it, in each place in turn
        for (const Vec2 v : {Vec2{in, other}, Vec2{other, in}}) {
            const bool first = bits(v.x) == c.in;
            for (const Vec2 got : {Vec2Abs(v), detail::Vec2Abs(v)}) {
                EXPECT_EQ(bits(first ? got.x : got.y), c.out);
                EXPECT_EQ(bits(first ? got.y : got.x), bits(2.0f));
            }
        }
        const Mat2 m = Mat2FromColumns({in, other}, {other, in});
        for (const Mat2 got : {Mat2Abs(m), detail::Mat2Abs(m)}) {
            EXPECT_EQ(got.lead, 0);
            EXPECT_EQ(bits(got.col1.x), c.out);
            EXPECT_EQ(bits(got.col1.y), bits(2.0f));
            EXPECT_EQ(bits(got.col2.x), bits(2.0f));
            EXPECT_EQ(bits(got.col2.y), c.out);
        }
    }
}

TEST(Mat2Ops, Construction) {
    const Mat2 id = Mat2Identity();
    EXPECT_EQ(id.lead, 0);
    ExpectSame(id.col1, {1, 0});
    ExpectSame(id.col2, {0, 1});
    const Mat2 r = Mat2FromAngle(0.5f);
    EXPECT_EQ(r.lead, 0);
    ExpectSame(r.col1, {ToSingle(std::cos(0.5)), ToSingle(std::sin(0.5))});
    ExpectSame(r.col2, {-ToSingle(std::sin(0.5)), ToSingle(std::cos(0.5))});
    // Rotating the x axis by a positive angle turns it towards y.
    const Vec2 v = Mat2MulVec2(Mat2FromAngle(1.5707964f), {1, 0});
    EXPECT_NEAR(v.x, 0, 1e-7);
    EXPECT_NEAR(v.y, 1, 1e-7);
}

TEST(Mat2Ops, AlgebraicIdentities) {
    for (float a : {0.3f, -1.2f, 2.9f, 45.0f}) {
        for (float b : {0.7f, -0.4f, 10.0f}) {
            SCOPED_TRACE(testing::Message() << a << " " << b);
            ExpectNear(Mat2Transpose(Mat2FromAngle(a)), Mat2FromAngle(-a), 1e-7f);
            ExpectNear(Mat2Mul(Mat2FromAngle(a), Mat2FromAngle(b)), Mat2FromAngle(a + b), 2e-6f);
            ExpectNear(Mat2Mul(Mat2FromAngle(a), Mat2Invert(Mat2FromAngle(a))), Mat2Identity(), 2e-7f);
            Mat2 m = Mat2FromAngle(a);
            Mat2Rotate(m, b);  // R of Mat2Rotate turns the other way
            ExpectNear(m, Mat2FromAngle(a - b), 2e-6f);
        }
    }
}

TEST(Mat2Ops, MulAppliesSecondArgumentToFirstsColumns) {
    // Non-commuting pair: shear then scale.
    const Mat2 shear = Mat2FromColumns({1, 0}, {1, 1});
    const Mat2 scale = Mat2FromColumns({2, 0}, {0, 3});
    const Mat2 m = Mat2Mul(shear, scale);  // scale · shear
    ExpectSame(m.col1, {2, 0});
    ExpectSame(m.col2, {2, 3});
    const Mat2 sum = Mat2Add(shear, scale);
    ExpectSame(sum.col1, {3, 0});
    ExpectSame(sum.col2, {1, 4});
    const Mat2 abs = Mat2Abs(Mat2FromColumns({-1, 2}, {3, -4}));
    ExpectSame(abs.col1, {1, 2});
    ExpectSame(abs.col2, {3, 4});
}

TEST(Mat2Ops, InvertFollowsTheStatedRounding) {
    const Mat2 m = Mat2FromColumns({4, 2}, {7, 6});  // a=4 c=2 b=7 d=6, det 10
    const Mat2 inv = Mat2Invert(m);
    const double k = ToSingle(1.0 / 10.0);
    ExpectSame(inv.col1, {ToSingle(k * 6), ToSingle(-k * 2)});
    ExpectSame(inv.col2, {ToSingle(-k * 7), ToSingle(k * 4)});
    // A singular matrix gives non-finite values, not a trap.
    const Mat2 sing = Mat2Invert(Mat2FromColumns({1, 2}, {2, 4}));
    EXPECT_FALSE(std::isfinite(sing.col1.x));
}

TEST(PointRotation, DegreesAndTheZeroShortCut) {
    EXPECT_EQ(RotatePointX(3, 4, 0), 3.0f);
    EXPECT_EQ(RotatePointY(3, 4, 0), 4.0f);
    EXPECT_NEAR(RotatePointX(1, 0, 90), 0.0f, 1e-7f);
    EXPECT_EQ(RotatePointY(1, 0, 90), 1.0f);
    // The angle goes through the single 3.1415927 / 180, rounded to single.
    const double r = ToSingle(30.0f * (double(3.1415927f) / 180));
    EXPECT_EQ(RotatePointX(2, 5, 30), ToSingle(2 * std::cos(r) - 5 * std::sin(r)));
    EXPECT_EQ(RotatePointY(2, 5, 30), ToSingle(2 * std::sin(r) + 5 * std::cos(r)));
    // NaN inputs pass through the short cut untouched.
    EXPECT_TRUE(std::isnan(RotatePointX(NAN, 1, 0)));
}

TEST(Transforms, RowVectorConvention) {
    D3DMATRIX m{};
    m.m11 = m.m22 = m.m33 = m.m44 = 1;
    m.m41 = 100;
    m.m42 = 200;  // translation row: TransformCoord2 ignores it
    Vec2 out{};
    TransformCoord2(out, m, {3, 4});
    ExpectSame(out, {3, 4});

    D3DMATRIX r{};
    r.m11 = 1; r.m12 = 2; r.m21 = 3; r.m22 = 4;
    TransformCoord2(out, r, {1, 10});
    ExpectSame(out, {31, 42});

    Vec4 v{1, 2, 3, 1}, o{};
    TransformVec4(o, m, v);
    EXPECT_EQ(o.x, 101);
    EXPECT_EQ(o.y, 202);
    EXPECT_EQ(o.z, 3);
    EXPECT_EQ(o.w, 1);
    TransformVec4(v, m, v);  // in place
    EXPECT_EQ(v.x, 101);
    EXPECT_EQ(v.w, 1);
    Vec2 p{1, 10};
    TransformCoord2(p, r, p);  // in place: y must come from the old x
    ExpectSame(p, {31, 42});
}

}  // namespace
}  // namespace boxbed
