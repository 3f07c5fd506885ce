#include "RasterRule.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace boxbed {

namespace {

using Wide = __int128;
constexpr Wide kGrid = 256;  // the snap: 1/256 pixel
constexpr Wide kHalfPixel = kGrid / 2;
constexpr float kExactLimit = 2097152.0f;  // 2^21 pixels

// a + b*e + c*e*e for a vanishing e > 0: ordered by a, then b, then c.
struct Nudged {
    Wide a = 0, b = 0, c = 0;
    Nudged operator+(const Nudged& o) const { return {a + o.a, b + o.b, c + o.c}; }
    Nudged operator-(const Nudged& o) const { return {a - o.a, b - o.b, c - o.c}; }
    Nudged operator*(Wide k) const { return {a * k, b * k, c * k}; }
    int Sign() const { return a != 0 ? (a > 0 ? 1 : -1) : b != 0 ? (b > 0 ? 1 : -1) : c != 0 ? (c > 0 ? 1 : -1) : 0; }
};
bool Less(const Nudged& x, const Nudged& y) { return (x - y).Sign() < 0; }

bool Exact(RulePoint p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kExactLimit && std::fabs(p.y) <= kExactLimit;
}

Wide Snap(float v) {
    // Round to nearest on the grid, ties to even, written out.
    const double s = double(v) * double(kGrid), f = std::floor(s);
    Wide r = Wide(f);
    if (s - f > 0.5 || (s - f == 0.5 && r % 2 != 0)) ++r;
    return r;
}

// The diamond of pixel (px, py) is |x - px| + |y - py| < 1/2: four open
// half-planes sx*(x - px) + sy*(y - py) < 1/2. The line from A to B, both
// nudged by (-e, -e*e), draws the pixel when it meets the diamond, except
// (without the last pixel) when B ends inside it.
bool LineDraws(Wide ax, Wide ay, Wide bx, Wide by, int px, int py, bool lastPixel) {
    const Nudged a0{ax - px * kGrid, -1, 0}, a1{ay - py * kGrid, 0, -1};
    const Nudged b0{bx - px * kGrid, -1, 0}, b1{by - py * kGrid, 0, -1};
    const Wide dx = bx - ax, dy = by - ay;
    const Nudged half{kHalfPixel, 0, 0};
    // The segment a + t*(b - a), t in [0, 1], against each half-plane:
    // c + t*g < 1/2, with t bounds kept as fractions num/den (den > 0).
    struct Bound {
        Nudged num;
        Wide den;
    };
    Bound lower{{0, 0, 0}, 1}, upper{{1, 0, 0}, 1};
    bool lowerOpen = false, upperOpen = false;
    bool endInside = true;
    for (const int sx : {-1, 1})
        for (const int sy : {-1, 1}) {
            const Nudged c = a0 * sx + a1 * sy;
            const Wide g = sx * dx + sy * dy;
            endInside = endInside && Less(b0 * sx + b1 * sy, half);
            if (g == 0) {
                if (!Less(c, half)) return false;
                continue;
            }
            // t < (1/2 - c)/g for g > 0; t > (c - 1/2)/(-g) for g < 0.
            const Bound b = g > 0 ? Bound{half - c, g} : Bound{c - half, -g};
            if (g > 0) {
                const int cmp = (b.num * upper.den - upper.num * b.den).Sign();
                if (cmp < 0 || (cmp == 0 && !upperOpen)) {
                    upper = b;
                    upperOpen = true;
                }
            } else {
                const int cmp = (b.num * lower.den - lower.num * b.den).Sign();
                if (cmp > 0 || (cmp == 0 && !lowerOpen)) {
                    lower = b;
                    lowerOpen = true;
                }
            }
        }
    const int cmp = (lower.num * upper.den - upper.num * lower.den).Sign();
    const bool meets = cmp < 0 || (cmp == 0 && !lowerOpen && !upperOpen);
    return meets && (lastPixel || !endInside);
}

}  // namespace

int PixelSet::Count() const { return int(std::count(on.begin(), on.end(), true)); }

PixelSet Rectangle(int w, int h, int x0, int x1, int y0, int y1) {
    PixelSet s(w, h);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s.Set(x, y);
    return s;
}

testing::AssertionResult SameSet(const PixelSet& got, const PixelSet& want) {
    if (got == want) return testing::AssertionSuccess();
    std::ostringstream extra, missing;
    int nExtra = 0, nMissing = 0;
    for (int y = 0; y < std::min(got.height, want.height); ++y)
        for (int x = 0; x < std::min(got.width, want.width); ++x) {
            if (got.Has(x, y) && !want.Has(x, y) && nExtra++ < 8) extra << " (" << x << "," << y << ")";
            if (!got.Has(x, y) && want.Has(x, y) && nMissing++ < 8) missing << " (" << x << "," << y << ")";
        }
    return testing::AssertionFailure() << nExtra << " pixels too many:" << extra.str() << "; " << nMissing
                                       << " missing:" << missing.str();
}

// The top-left rule is the inside test of the pixel centre moved by (e, e*e):
// a centre on a left edge moves into the polygon, one on a top edge too (the
// e*e downward decides for a horizontal edge), on right and bottom edges out.
PixelSet ConvexByRule(int w, int h, const std::vector<RulePoint>& corners) {
    PixelSet s(w, h);
    const std::size_t n = corners.size();
    std::vector<Wide> x(n), y(n);
    for (std::size_t k = 0; k < n; ++k) {
        if (!Exact(corners[k])) return s;
        x[k] = Snap(corners[k].x);
        y[k] = Snap(corners[k].y);
    }
    Wide area = 0;
    for (std::size_t k = 0; k < n; ++k) area += x[k] * y[(k + 1) % n] - x[(k + 1) % n] * y[k];
    if (area <= 0) return s;
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            bool inside = true;
            for (std::size_t k = 0; k < n && inside; ++k) {
                const std::size_t m = (k + 1) % n;
                const Wide dx = x[m] - x[k], dy = y[m] - y[k];
                // The edge function at (px + e, py + e*e), times the grid.
                const Nudged e{dx * (py * kGrid - y[k]) - dy * (px * kGrid - x[k]), -dy * kGrid, dx * kGrid};
                inside = e.Sign() > 0;
            }
            if (inside) s.Set(px, py);
        }
    return s;
}

PixelSet FanByRule(int w, int h, const std::vector<RulePoint>& fan) {
    PixelSet s(w, h);
    for (std::size_t k = 1; k + 1 < fan.size(); ++k) {
        const PixelSet one = ConvexByRule(w, h, {fan[0], fan[k], fan[k + 1]});
        for (std::size_t i = 0; i < s.on.size(); ++i) s.on[i] = s.on[i] || one.on[i];
    }
    return s;
}

PixelSet LineByRule(int w, int h, RulePoint from, RulePoint to, bool lastPixel) {
    PixelSet s(w, h);
    if (!Exact(from) || !Exact(to)) return s;
    const Wide ax = Snap(from.x), ay = Snap(from.y), bx = Snap(to.x), by = Snap(to.y);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            if (LineDraws(ax, ay, bx, by, px, py, lastPixel)) s.Set(px, py);
    return s;
}

}  // namespace boxbed
