#include <boxbed/platform/d3d8/Rasterizer.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace boxbed {

namespace {

using i64 = std::int64_t;

constexpr i64 kUnit = i64(1) << kSubPixelBits;  // one pixel on the snapped grid
constexpr i64 kHalf = kUnit / 2;

// A coordinate on the snapped grid; false when it is beyond the exact range.
bool Snap(float v, i64& out) {
    if (!std::isfinite(v) || std::fabs(v) > kRasterLimit) return false;
    // Scaling by a power of two is exact; nearbyint rounds to nearest, ties to even.
    out = static_cast<i64>(std::nearbyint(double(v) * double(kUnit)));
    return true;
}

// Division rounding towards minus and plus infinity; b != 0.
i64 FloorDiv(i64 a, i64 b) {
    const i64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
i64 CeilDiv(i64 a, i64 b) { return -FloorDiv(-a, b); }

std::uint8_t* Row(const RasterTarget& t, int y) { return static_cast<std::uint8_t*>(t.pixels) + t.pitch * y; }

void Put(const RasterTarget& t, int x, int y, std::uint32_t packed) {
    std::uint8_t* p = Row(t, y);
    if (t.format == RasterFormat::R5G6B5) {
        const auto v = static_cast<std::uint16_t>(packed);
        std::memcpy(p + 2 * std::ptrdiff_t(x), &v, 2);
    } else {
        std::memcpy(p + 4 * std::ptrdiff_t(x), &packed, 4);
    }
}

// Pixels x0..x1 (inclusive) of row y in one packed value.
void Span(const RasterTarget& t, int y, int x0, int x1, std::uint32_t packed) {
    std::uint8_t* p = Row(t, y);
    if (t.format == RasterFormat::R5G6B5) {
        auto* px = reinterpret_cast<std::uint16_t*>(p) + x0;
        std::fill(px, px + (x1 - x0 + 1), static_cast<std::uint16_t>(packed));
    } else {
        auto* px = reinterpret_cast<std::uint32_t*>(p) + x0;
        std::fill(px, px + (x1 - x0 + 1), packed);
    }
}

// Colour channels as numbers, alpha first (shifts 24, 16, 8, 0).
struct Channels {
    double c[4];
};

Channels Split(std::uint32_t argb) {
    return Channels{{double(argb >> 24), double((argb >> 16) & 0xFF), double((argb >> 8) & 0xFF),
                     double(argb & 0xFF)}};
}

std::uint32_t Join(const Channels& ch) {
    std::uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const double v = std::clamp(ch.c[k], 0.0, 255.0);
        out = (out << 8) | static_cast<std::uint32_t>(v + 0.5);
    }
    return out;
}

// floor(c / den) for a c that grows by `step` at each call, walked by
// quotient and remainder: two divisions to start, none after.
struct EdgeWalk {
    i64 floor = 0, rem = 0, den = 1, stepQ = 0, stepR = 0;

    void Start(i64 c, i64 denominator, i64 step) {
        den = denominator;
        floor = FloorDiv(c, den);
        rem = c - floor * den;
        stepQ = FloorDiv(step, den);
        stepR = step - stepQ * den;
    }
    // The current floor; then on to the next c.
    i64 Next() {
        const i64 now = floor;
        floor += stepQ;
        rem += stepR;
        if (rem >= den) {
            rem -= den;
            ++floor;
        }
        return now;
    }
};

// The diamond test of a line's end point (a, b from the pixel centre, on
// the grid), with the end point moved by (-e, -e*e): on the diamond's edge
// it is inside exactly when it lies right of the centre.
bool InDiamond(i64 a, i64 b, i64 ax) {
    const i64 d = (a < 0 ? -a : a) + (b < 0 ? -b : b);
    return d < kHalf || (d == kHalf && ax > 0);
}

}  // namespace

std::uint32_t RasterPack(RasterFormat format, std::uint32_t argb) {
    switch (format) {
    case RasterFormat::R5G6B5:
        return ((argb >> 8) & 0xF800u) | ((argb >> 5) & 0x07E0u) | ((argb >> 3) & 0x001Fu);
    case RasterFormat::X8R8G8B8:
        return argb & 0x00FFFFFFu;
    case RasterFormat::A8R8G8B8:
        break;
    }
    return argb;
}

std::uint32_t RasterUnpack(RasterFormat format, std::uint32_t pixel) {
    switch (format) {
    case RasterFormat::R5G6B5: {
        const std::uint32_t r = (pixel >> 11) & 0x1F, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
        return 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
    }
    case RasterFormat::X8R8G8B8:
        return 0xFF000000u | pixel;
    case RasterFormat::A8R8G8B8:
        break;
    }
    return pixel;
}

std::uint32_t RasterGet(const RasterTarget& target, int x, int y) {
    std::uint32_t raw = 0;
    std::memcpy(&raw, Row(target, y) + std::ptrdiff_t(x) * RasterBytesPerPixel(target.format),
                std::size_t(RasterBytesPerPixel(target.format)));
    return RasterUnpack(target.format, raw);
}

void RasterFill(const RasterTarget& target, std::uint32_t argb) {
    if (target.width <= 0) return;
    const std::uint32_t packed = RasterPack(target.format, argb);
    for (int y = 0; y < target.height; ++y) Span(target, y, 0, target.width - 1, packed);
}

void RasterTriangle(const RasterTarget& target, const RasterVertex& v0, const RasterVertex& v1,
                    const RasterVertex& v2) {
    i64 x[3], y[3];
    const RasterVertex* v[3] = {&v0, &v1, &v2};
    for (int k = 0; k < 3; ++k)
        if (!Snap(v[k]->x, x[k]) || !Snap(v[k]->y, y[k])) return;

    // Twice the signed area; positive when the vertices run clockwise on the
    // screen (y grows downward). Counter-clockwise is culled.
    const i64 area = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
    if (area <= 0) return;

    // Edge k runs from vertex k to the next; a pixel centre P is inside when
    // dx*(P.y - A.y) - dy*(P.x - A.x) >= bias for all three, with bias 0 on a
    // top or left edge (centres on it are drawn) and 1 elsewhere. On row j
    // that bounds the column i by c_j / (dy*unit), with
    // c_j = dx*(j*unit - A.y) + dy*A.x - bias: from above when dy > 0
    // (i <= floor), from below when dy < 0 (i >= ceil = -floor(c_j / |dy|*unit)).
    // A horizontal edge (dy = 0) passes whole rows or none: it narrows the
    // rows instead. c_j grows by dx*unit a row, so each floor is walked row
    // by row without dividing.
    const i64 minY = std::min({y[0], y[1], y[2]}), maxY = std::max({y[0], y[1], y[2]});
    i64 firstRow = std::max<i64>(0, CeilDiv(minY, kUnit));
    i64 lastRow = std::min<i64>(target.height - 1, FloorDiv(maxY, kUnit));
    struct Edge {
        i64 ax, ay, dx, dy, bias;
    } edges[3];
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        Edge& e = edges[k];
        e = Edge{x[k], y[k], x[n] - x[k], y[n] - y[k], 0};
        const bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
        e.bias = topLeft ? 0 : 1;
        if (e.dy != 0) continue;
        // dx*(j*unit - ay) >= bias: a first row when dx > 0, a last one when dx < 0.
        const i64 bound = e.ay * e.dx + e.bias, den = e.dx * kUnit;
        if (e.dx > 0)
            firstRow = std::max(firstRow, CeilDiv(bound, den));
        else
            lastRow = std::min(lastRow, FloorDiv(bound, den));
    }
    if (firstRow > lastRow) return;
    EdgeWalk upper[2], lower[2];
    int uppers = 0, lowers = 0;
    for (const Edge& e : edges) {
        if (e.dy == 0) continue;
        EdgeWalk& w = e.dy > 0 ? upper[uppers++] : lower[lowers++];
        w.Start(e.dx * (firstRow * kUnit - e.ay) + e.dy * e.ax - e.bias, (e.dy < 0 ? -e.dy : e.dy) * kUnit,
                e.dx * kUnit);
    }

    // Gouraud shading: each channel is a plane over the screen. Equal colours
    // need none of it.
    const bool flat = v0.color == v1.color && v1.color == v2.color;
    const std::uint32_t flatPacked = RasterPack(target.format, v0.color);
    Channels base{}, perX{}, perY{};
    if (!flat) {
        const Channels c0 = Split(v0.color), c1 = Split(v1.color), c2 = Split(v2.color);
        const double a = double(area);
        for (int k = 0; k < 4; ++k) {
            const double d1 = c1.c[k] - c0.c[k], d2 = c2.c[k] - c0.c[k];
            // Per grid unit, then per pixel.
            const double gx = (d1 * double(y[2] - y[0]) - d2 * double(y[1] - y[0])) / a;
            const double gy = (d2 * double(x[1] - x[0]) - d1 * double(x[2] - x[0])) / a;
            base.c[k] = c0.c[k] - gx * double(x[0]) - gy * double(y[0]);
            perX.c[k] = gx * double(kUnit);
            perY.c[k] = gy * double(kUnit);
        }
    }

    for (int row = int(firstRow); row <= int(lastRow); ++row) {
        i64 lo = 0, hi = target.width - 1;
        for (int k = 0; k < uppers; ++k) hi = std::min(hi, upper[k].Next());
        for (int k = 0; k < lowers; ++k) lo = std::max(lo, -lower[k].Next());
        if (lo > hi) continue;
        if (flat) {
            Span(target, row, int(lo), int(hi), flatPacked);
            continue;
        }
        Channels at;
        for (int k = 0; k < 4; ++k) at.c[k] = base.c[k] + perX.c[k] * double(lo) + perY.c[k] * double(row);
        for (i64 i = lo; i <= hi; ++i) {
            Put(target, int(i), row, RasterPack(target.format, Join(at)));
            for (int k = 0; k < 4; ++k) at.c[k] += perX.c[k];
        }
    }
}

void RasterLine(const RasterTarget& target, const RasterVertex& from, const RasterVertex& to, bool lastPixel) {
    i64 ax, ay, bx, by;
    if (!Snap(from.x, ax) || !Snap(from.y, ay) || !Snap(to.x, bx) || !Snap(to.y, by)) return;
    if (ax == bx && ay == by) {
        // A line of no length never leaves a diamond; it is only the last
        // pixel, of the diamond it lies in (if any).
        const i64 px = FloorDiv(ax + kHalf, kUnit), py = FloorDiv(ay + kHalf, kUnit);
        if (lastPixel && px >= 0 && py >= 0 && px < target.width && py < target.height &&
            InDiamond(ax - px * kUnit, ay - py * kUnit, ax - px * kUnit))
            Put(target, int(px), int(py), RasterPack(target.format, to.color));
        return;
    }

    // Walk the major axis (u) one pixel at a time; v is the other axis.
    const bool xMajor = std::abs(bx - ax) >= std::abs(by - ay);
    const i64 au = xMajor ? ax : ay, av = xMajor ? ay : ax;
    const i64 bu = xMajor ? bx : by, bv = xMajor ? by : bx;
    const i64 du = bu - au, dv = bv - av;
    const int uCount = xMajor ? target.width : target.height;
    const int vCount = xMajor ? target.height : target.width;

    // Where the line crosses u = U it is at v0 = av + (U - au)*dv/du. The
    // pixel there is the one whose diamond holds v0, i.e. floor((v0 + 1/2)
    // pixel); exactly between two of them the end points' nudge decides:
    // nudged by (-e, -e*e) the line crosses u = U at v0 + (dv/du)*e_u - e_v
    // (e_u, e_v: the nudge along u and v), which is past v0 towards the
    // higher pixel only for a mostly horizontal line running down to the
    // right (dv/du > 0, e_u = e much larger than e_v = e*e).
    const i64 sign = du > 0 ? 1 : -1;
    const i64 den = kUnit * (du * sign);
    const i64 vStep = kUnit * dv * sign;  // |vStep| <= den: v moves at most one pixel per step
    const bool tieToLower = !(xMajor && dv * sign > 0);

    const i64 uLo = std::max<i64>(0, FloorDiv(std::min(au, bu) - kHalf, kUnit));
    const i64 uHi = std::min<i64>(uCount - 1, CeilDiv(std::max(au, bu) + kHalf, kUnit));
    if (uLo > uHi) return;

    // v0 + 1/2 pixel at u = uLo, as a fraction over den; the pixel is its floor.
    const i64 num = (av * du + (uLo * kUnit - au) * dv) * sign + kHalf * (du * sign);
    i64 v = FloorDiv(num, den);
    i64 rem = num - v * den;

    const bool flat = from.color == to.color;
    const std::uint32_t flatPacked = RasterPack(target.format, from.color);
    const Channels ca = Split(from.color), cb = Split(to.color);
    const double tStep = double(kUnit) / double(du);
    double t = double(uLo * kUnit - au) / double(du);

    for (i64 u = uLo; u <= uHi; ++u, t += tStep) {
        if (u > uLo) {
            rem += vStep;
            if (rem >= den) {
                rem -= den;
                ++v;
            } else if (rem < 0) {
                rem += den;
                --v;
            }
        }
        const i64 pv = (rem == 0 && tieToLower) ? v - 1 : v;
        if (pv < 0 || pv >= vCount) continue;

        // Does the line pass through this diamond, and does it leave it?
        // Moving forward along u it leaves through the far side: it must
        // start before that side (or inside) and end beyond it (or, for the
        // last pixel, inside it).
        const i64 cu = u * kUnit, cv = pv * kUnit;
        const bool startIn = InDiamond(au - cu, av - cv, xMajor ? au - cu : av - cv);
        const bool endIn = InDiamond(bu - cu, bv - cv, xMajor ? bu - cu : bv - cv);
        const bool startsBefore = du > 0 ? au <= cu : au > cu;
        const bool endsBeyond = du > 0 ? bu > cu : bu <= cu;
        const bool drawn = (startsBefore || startIn) && (lastPixel ? (endsBeyond || endIn) : (endsBeyond && !endIn));
        if (!drawn) continue;

        std::uint32_t packed = flatPacked;
        if (!flat) {
            const double s = std::clamp(t, 0.0, 1.0);
            Channels c;
            for (int k = 0; k < 4; ++k) c.c[k] = ca.c[k] + (cb.c[k] - ca.c[k]) * s;
            packed = RasterPack(target.format, Join(c));
        }
        if (xMajor)
            Put(target, int(u), int(pv), packed);
        else
            Put(target, int(pv), int(u), packed);
    }
}

}  // namespace boxbed
