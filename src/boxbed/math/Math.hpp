// Math: the value types of the whole system and every operation on them.
//
// Precision: every operation widens its single-precision inputs to double,
// evaluates the whole expression in double and rounds to single only where a
// result is stored. The arithmetic is compiled once, in Math.cpp, under the
// library's own options (no fused multiply-add, no fast-math), so that a
// program using these headers gets the same bits whatever it is compiled
// with; only the records and the operations that merely move values are
// defined here.
#pragma once

// Every result of the library is meant to be the same to the bit on every
// build; fast-math would let the compiler reorder and approximate our
// arithmetic in ways no caller could see.
#ifdef __FAST_MATH__
#error "boxbed: do not build with -ffast-math; its results are defined to the bit"
#endif

#include <cstdint>
#include <type_traits>

namespace boxbed {

struct Vec2 {
    float x;
    float y;
};

// 2x2 matrix held as two columns: M·v = col1·v.x + col2·v.y.
// `lead` has no meaning of its own; it is zero in every matrix built here and
// is carried along by whole-record copies.
struct Mat2 {
    std::int32_t lead;
    Vec2 col1;
    Vec2 col2;
};

struct Vec2Pair {
    Vec2 first;
    Vec2 second;
};

struct Vec4 {
    float x, y, z, w;
};

// The renderer's 4x4 matrix: row-major, points are row vectors on the left.
struct D3DMATRIX {
    float m11, m12, m13, m14;
    float m21, m22, m23, m24;
    float m31, m32, m33, m34;
    float m41, m42, m43, m44;
};

static_assert(sizeof(Vec2) == 8 && std::is_standard_layout_v<Vec2>);
static_assert(sizeof(Mat2) == 20 && std::is_standard_layout_v<Mat2>);
static_assert(sizeof(Vec2Pair) == 16 && sizeof(Vec4) == 16);
static_assert(sizeof(D3DMATRIX) == 64 && std::is_standard_layout_v<D3DMATRIX>);

// Round a double-precision result to the single that is stored.
constexpr float ToSingle(double v) { return static_cast<float>(v); }

// ---- vectors ----
inline Vec2 Vec2Make(float x, float y) { return Vec2{x, y}; }
inline Vec2 Vec2Set(float x, float y) { return Vec2{x, y}; }
inline Vec2 Vec2Zero() { return Vec2{0.0f, 0.0f}; }
Vec2 Vec2Add(const Vec2& a, const Vec2& b);
Vec2 Vec2Sub(const Vec2& a, const Vec2& b);
Vec2 Vec2Scale(const Vec2& a, float s);
Vec2 Vec2AddScalar(const Vec2& a, float s);
Vec2 Vec2SubScalar(const Vec2& a, float s);
Vec2 Vec2MulComponents(const Vec2& a, const Vec2& b);
Vec2 Vec2Abs(const Vec2& a);
float Vec2Dot(const Vec2& a, const Vec2& b);
float Vec2Cross(const Vec2& a, const Vec2& b);
// v × s: the vector turned a quarter towards -y, scaled.
Vec2 Vec2CrossScalar(const Vec2& a, float s);
// s × v: the vector turned a quarter towards +y, scaled.
Vec2 ScalarCrossVec2(float s, const Vec2& a);
float Vec2Length(const Vec2& a);
inline Vec2Pair Vec2PairMake(const Vec2& a, const Vec2& b) { return Vec2Pair{a, b}; }

// ---- matrices ----
inline Mat2 Mat2FromColumns(const Vec2& c1, const Vec2& c2) { return Mat2{0, c1, c2}; }
inline Mat2 Mat2Identity() { return Mat2{0, {1.0f, 0.0f}, {0.0f, 1.0f}}; }
// Rotation by theta radians: turns the x axis towards the y axis.
Mat2 Mat2FromAngle(float theta);
inline Mat2 Mat2Transpose(const Mat2& a) { return Mat2{0, {a.col1.x, a.col2.x}, {a.col1.y, a.col2.y}}; }
Mat2 Mat2Add(const Mat2& a, const Mat2& b);
Mat2 Mat2Abs(const Mat2& a);
Vec2 Mat2MulVec2(const Mat2& a, const Vec2& v);
// Each column of `a` mapped through `b`: the product b·a.
Mat2 Mat2Mul(const Mat2& a, const Mat2& b);
// No guard against a zero determinant: the result is then infinite or NaN.
Mat2 Mat2Invert(const Mat2& a);
// In place: m becomes Mat2Mul(m, R) with R = (cos, -sin | sin, cos) of theta.
void Mat2Rotate(Mat2& m, float theta);

// ---- points in degrees, 4x4 transforms ----
float RotatePointX(float x, float y, float degrees);
float RotatePointY(float x, float y, float degrees);
// x and y of v through m, without the translation row and without dividing by w.
void TransformCoord2(Vec2& out, const D3DMATRIX& m, const Vec2& v);
void TransformVec4(Vec4& out, const D3DMATRIX& m, const Vec4& v);

}  // namespace boxbed
