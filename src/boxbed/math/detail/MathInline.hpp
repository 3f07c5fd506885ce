// MathInline: the one definition of each vector and matrix operation of
// Math, inline, for the core's own hot paths (the contact generator). Math.cpp
// defines the installed, out-of-line operations through these same functions,
// so both give the same bits; and as only the core's sources include this
// header, the arithmetic is always compiled under the core's own options. Not
// installed.
#pragma once

#include <cmath>

#include <boxbed/math/Math.hpp>

namespace boxbed::detail {

// Calls inside this namespace name it explicitly: the out-of-line
// operations of the same name in boxbed would make a plain call ambiguous.

inline Vec2 Vec2Add(const Vec2& a, const Vec2& b) {
    return {ToSingle(double(a.x) + double(b.x)), ToSingle(double(a.y) + double(b.y))};
}
inline Vec2 Vec2Sub(const Vec2& a, const Vec2& b) {
    return {ToSingle(double(a.x) - double(b.x)), ToSingle(double(a.y) - double(b.y))};
}
inline Vec2 Vec2Scale(const Vec2& a, float s) {
    return {ToSingle(double(a.x) * double(s)), ToSingle(double(a.y) * double(s))};
}
inline Vec2 Vec2AddScalar(const Vec2& a, float s) {
    return {ToSingle(double(a.x) + double(s)), ToSingle(double(a.y) + double(s))};
}
inline Vec2 Vec2SubScalar(const Vec2& a, float s) {
    return {ToSingle(double(a.x) - double(s)), ToSingle(double(a.y) - double(s))};
}
inline Vec2 Vec2MulComponents(const Vec2& a, const Vec2& b) {
    return {ToSingle(double(a.x) * double(b.x)), ToSingle(double(a.y) * double(b.y))};
}
inline Vec2 Vec2Abs(const Vec2& a) { return {std::fabs(a.x), std::fabs(a.y)}; }
inline float Vec2Dot(const Vec2& a, const Vec2& b) {
    return ToSingle(double(a.x) * double(b.x) + double(a.y) * double(b.y));
}
inline float Vec2Cross(const Vec2& a, const Vec2& b) {
    return ToSingle(double(a.x) * double(b.y) - double(a.y) * double(b.x));
}
inline Vec2 Vec2CrossScalar(const Vec2& a, float s) {
    return {ToSingle(double(s) * double(a.y)), ToSingle(-double(s) * double(a.x))};
}
inline Vec2 ScalarCrossVec2(float s, const Vec2& a) {
    return {ToSingle(-double(s) * double(a.y)), ToSingle(double(s) * double(a.x))};
}

inline Mat2 Mat2Add(const Mat2& a, const Mat2& b) {
    return Mat2{0, detail::Vec2Add(a.col1, b.col1), detail::Vec2Add(a.col2, b.col2)};
}
inline Mat2 Mat2Abs(const Mat2& a) { return Mat2{0, detail::Vec2Abs(a.col1), detail::Vec2Abs(a.col2)}; }
inline Vec2 Mat2MulVec2(const Mat2& a, const Vec2& v) {
    return {ToSingle(double(a.col1.x) * double(v.x) + double(a.col2.x) * double(v.y)),
            ToSingle(double(a.col1.y) * double(v.x) + double(a.col2.y) * double(v.y))};
}
inline Mat2 Mat2Mul(const Mat2& a, const Mat2& b) {
    return Mat2{0, detail::Mat2MulVec2(b, a.col1), detail::Mat2MulVec2(b, a.col2)};
}

}  // namespace boxbed::detail
