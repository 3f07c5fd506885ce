/*
 * Out-of-line bodies of Math.hpp's operations. Most forward to the inline detail versions, so the
 * arithmetic is compiled in this one place. Length, the angle matrices, inversion, the degree
 * rotations and the 4x4 transforms are written out here; each widens to double and rounds to
 * single once per stored result. Angle matrices take their sine and cosine from SinCosSingle,
 * while the degree rotations use this file's constant and the C library's double sin and cos.
 */
#include <boxbed/math/Math.hpp>

#include <cmath>

#include <boxbed/math/detail/FastTrig.hpp>
#include <boxbed/math/detail/MathInline.hpp>

namespace boxbed {

namespace {
// The single 3.1415927 divided by the integer 180, quotient first, in double.
const double kDegreesToRadians = double(3.1415927f) / 180;

// The product is rounded to single, and the callers widen that single again, so the angle carries
// one single rounding before sin and cos.
float DegreesToRadians(float degrees) { return ToSingle(double(degrees) * kDegreesToRadians); }
}  // namespace

Vec2 Vec2Add(const Vec2& a, const Vec2& b) { return detail::Vec2Add(a, b); }
Vec2 Vec2Sub(const Vec2& a, const Vec2& b) { return detail::Vec2Sub(a, b); }
Vec2 Vec2Scale(const Vec2& a, float s) { return detail::Vec2Scale(a, s); }
Vec2 Vec2AddScalar(const Vec2& a, float s) { return detail::Vec2AddScalar(a, s); }
Vec2 Vec2SubScalar(const Vec2& a, float s) { return detail::Vec2SubScalar(a, s); }
Vec2 Vec2MulComponents(const Vec2& a, const Vec2& b) { return detail::Vec2MulComponents(a, b); }
Vec2 Vec2Abs(const Vec2& a) { return detail::Vec2Abs(a); }
float Vec2Dot(const Vec2& a, const Vec2& b) { return detail::Vec2Dot(a, b); }
float Vec2Cross(const Vec2& a, const Vec2& b) { return detail::Vec2Cross(a, b); }
Vec2 Vec2CrossScalar(const Vec2& a, float s) { return detail::Vec2CrossScalar(a, s); }
Vec2 ScalarCrossVec2(float s, const Vec2& a) { return detail::ScalarCrossVec2(s, a); }

float Vec2Length(const Vec2& a) {
    // The sum is rounded to single before the square root, giving two roundings, as if it were
    // stored. (3, 4) gives 25, then 5.
    const float squared = ToSingle(double(a.x) * double(a.x) + double(a.y) * double(a.y));
    return ToSingle(std::sqrt(double(squared)));
}

// The sine and cosine through the fast kernel: the same singles as the C
// library's double sine and cosine rounded, bit for bit.
Mat2 Mat2FromAngle(float theta) {
    const SinCos sc = SinCosSingle(theta);
    // The columns are (cos, sin) and (-sin, cos). For theta near pi/2, col1 is near (0, 1): the x
    // axis is turned onto y.
    return Mat2{0, {sc.cosine, sc.sine}, {-sc.sine, sc.cosine}};
}

Mat2 Mat2Add(const Mat2& a, const Mat2& b) { return detail::Mat2Add(a, b); }
Mat2 Mat2Abs(const Mat2& a) { return detail::Mat2Abs(a); }
Vec2 Mat2MulVec2(const Mat2& a, const Vec2& v) { return detail::Mat2MulVec2(a, v); }
Mat2 Mat2Mul(const Mat2& a, const Mat2& b) { return detail::Mat2Mul(a, b); }

Mat2 Mat2Invert(const Mat2& m) {
    const double a = m.col1.x, b = m.col2.x, c = m.col1.y, d = m.col2.y;
    // The determinant and then its reciprocal are each rounded to single before use. Trace for
    // columns (2,0) and (0,4): det 8, k 0.125, and the result has columns (0.5, 0) and (0, 0.25).
    const float det = ToSingle(a * d - b * c);
    const double k = ToSingle(1.0 / double(det));
    return Mat2{0, {ToSingle(k * d), ToSingle(-k * c)}, {ToSingle(-k * b), ToSingle(k * a)}};
}

void Mat2Rotate(Mat2& m, float theta) {
    const SinCos sc = SinCosSingle(theta);
    // R is the transpose of Mat2FromAngle(theta), the turn the other way.
    const Mat2 r{0, {sc.cosine, -sc.sine}, {sc.sine, sc.cosine}};
    m = detail::Mat2Mul(m, r);
}

float RotatePointX(float x, float y, float degrees) {
    // Zero degrees returns x exactly, skipping the trig and its rounding; -0.0f also compares
    // equal here.
    if (degrees == 0.0f) return x;
    const double r = DegreesToRadians(degrees);
    return ToSingle(double(x) * std::cos(r) - double(y) * std::sin(r));
}

float RotatePointY(float x, float y, float degrees) {
    if (degrees == 0.0f) return y;
    const double r = DegreesToRadians(degrees);
    return ToSingle(double(x) * std::sin(r) + double(y) * std::cos(r));
}

void TransformCoord2(Vec2& out, const D3DMATRIX& m, const Vec2& v) {
    const double x = v.x, y = v.y;
    // The row vector (x, y) times rows 1 and 2 of the row-major matrix. The translation row m41
    // and m42 is ignored.
    out = Vec2{ToSingle(x * m.m11 + y * m.m21), ToSingle(x * m.m12 + y * m.m22)};
}

void TransformVec4(Vec4& out, const D3DMATRIX& m, const Vec4& v) {
    const double x = v.x, y = v.y, z = v.z, w = v.w;
    // Read everything before writing: `out` may be `v` itself.
    const float ox = ToSingle(x * m.m11 + y * m.m21 + z * m.m31 + w * m.m41);
    const float oy = ToSingle(x * m.m12 + y * m.m22 + z * m.m32 + w * m.m42);
    const float oz = ToSingle(x * m.m13 + y * m.m23 + z * m.m33 + w * m.m43);
    const float ow = ToSingle(x * m.m14 + y * m.m24 + z * m.m34 + w * m.m44);
    out = Vec4{ox, oy, oz, ow};
}

}  // namespace boxbed
