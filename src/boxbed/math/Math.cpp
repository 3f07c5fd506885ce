#include <boxbed/math/Math.hpp>

#include <cmath>

namespace boxbed {

namespace {
// The single 3.1415927 divided by the integer 180, quotient first, in double.
const double kDegreesToRadians = double(3.1415927f) / 180;

float DegreesToRadians(float degrees) { return ToSingle(double(degrees) * kDegreesToRadians); }
}  // namespace

float Vec2Length(const Vec2& a) {
    const float squared = ToSingle(double(a.x) * double(a.x) + double(a.y) * double(a.y));
    return ToSingle(std::sqrt(double(squared)));
}

Mat2 Mat2Invert(const Mat2& m) {
    const double a = m.col1.x, b = m.col2.x, c = m.col1.y, d = m.col2.y;
    const float det = ToSingle(a * d - b * c);
    const double k = ToSingle(1.0 / double(det));
    return Mat2{0, {ToSingle(k * d), ToSingle(-k * c)}, {ToSingle(-k * b), ToSingle(k * a)}};
}

void Mat2Rotate(Mat2& m, float theta) {
    const SinCos sc = SinCosSingle(theta);
    const Mat2 r{0, {sc.cosine, -sc.sine}, {sc.sine, sc.cosine}};
    m = Mat2Mul(m, r);
}

float RotatePointX(float x, float y, float degrees) {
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
