// The three D3DX maths routines: identity, rotation about Z, colour pack.
#include <boxbed/platform/d3d8/D3D8.hpp>

#include <algorithm>
#include <cmath>

namespace boxbed {

void D3DXMatrixIdentity(D3DMATRIX& out) {
    out = D3DMATRIX{};
    out.m11 = out.m22 = out.m33 = out.m44 = 1.0f;
}

void D3DXMatrixRotationZ(D3DMATRIX& out, float angle) {
    const double c = std::cos(double(angle)), s = std::sin(double(angle));
    out = D3DMATRIX{};
    out.m11 = float(c);
    out.m12 = float(s);
    out.m21 = float(-s);
    out.m22 = float(c);
    out.m33 = out.m44 = 1.0f;
}

std::int32_t D3DColorRGBA(std::int16_t r, std::int16_t g, std::int16_t b, std::int16_t a) {
    // Out-of-range components are held to 0..255 rather than bleeding into
    // their neighbours.
    auto c = [](std::int16_t v) { return std::uint32_t(std::clamp<int>(v, 0, 255)); };
    return static_cast<std::int32_t>((c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b));
}

}  // namespace boxbed
