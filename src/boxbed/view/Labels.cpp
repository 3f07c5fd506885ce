#include <boxbed/view/Labels.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace boxbed {

namespace {

// Spots tried per label: rings moving outwards, and on each ring turns away
// from the preferred direction. Sorted by cost, so that a label would
// rather turn a little than move a ring out, and rather do that than sit on
// the far side of its anchor.
struct Spot {
    int ring;
    double turn;  // radians from the preferred direction
    double cost;
};

constexpr int kRings = 5;

std::vector<Spot> MakeSpots() {
    constexpr double q = std::numbers::pi / 4;
    const std::array<std::pair<double, double>, 8> turns = {{
        {0, 0}, {q, 0.45}, {-q, 0.45}, {2 * q, 1.0}, {-2 * q, 1.0}, {3 * q, 1.8}, {-3 * q, 1.8}, {4 * q, 2.6},
    }};
    std::vector<Spot> spots;
    for (int ring = 0; ring < kRings; ++ring)
        for (const auto& [turn, cost] : turns) spots.push_back({ring, turn, ring + cost});
    std::stable_sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.cost < b.cost; });
    return spots;
}

DRect Inflate(const DRect& r, double by) { return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by}; }

bool Inside(const DRect& inner, const DRect& outer) {
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}

}  // namespace

bool RectsOverlap(const DRect& a, const DRect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool ClipSegmentToRect(DPoint& a, DPoint& b, const DRect& r) {
    // Liang-Barsky: the part of the segment within both slabs. Each cut end
    // takes the boundary it crossed exactly and the other coordinate along
    // the line, clamped: with ends far out (1e30) the products keep no digit
    // of the crossing, and it must still land on the rectangle.
    double t0 = 0, t1 = 1;
    double at0 = 0, at1 = 0;  // the boundary each cut end lies on
    int k0 = -1, k1 = -1;     // and its axis
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double from[2] = {a.x, a.y};
    const double lo[2] = {r.x0, r.y0}, hi[2] = {r.x1, r.y1};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (from[k] < lo[k] || from[k] > hi[k]) return false;
            continue;
        }
        double ta = (lo[k] - from[k]) / d[k], tb = (hi[k] - from[k]) / d[k];
        double ba = lo[k], bb = hi[k];
        if (ta > tb) std::swap(ta, tb), std::swap(ba, bb);
        if (ta > t0) t0 = ta, at0 = ba, k0 = k;
        if (tb < t1) t1 = tb, at1 = bb, k1 = k;
        if (t0 > t1) return false;
    }
    const auto cut = [&](double t, int k, double on) {
        DPoint p{from[0] + t * d[0], from[1] + t * d[1]};
        (k == 0 ? p.x : p.y) = on;
        return DPoint{std::clamp(p.x, r.x0, r.x1), std::clamp(p.y, r.y0, r.y1)};
    };
    if (k0 >= 0) a = cut(t0, k0, at0);
    if (k1 >= 0) b = cut(t1, k1, at1);
    return true;
}

bool SegmentCrossesRect(DPoint a, DPoint b, const DRect& r) { return ClipSegmentToRect(a, b, r); }

DPoint EstimateTextSize(std::string_view text, double uiScale) {
    // DejaVu Sans advances digits and capitals by about 0.64 of its size.
    constexpr double em = 15;
    std::size_t longest = 0, lines = 1, start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n') {
            longest = std::max(longest, i - start);
            lines += i < text.size();
            start = i + 1;
        }
    return {double(longest) * 0.68 * em * uiScale, double(lines) * em * uiScale};
}

DPoint NearestOnRect(const DRect& r, DPoint p) { return {std::clamp(p.x, r.x0, r.x1), std::clamp(p.y, r.y0, r.y1)}; }

std::vector<LabelPlace> LayoutLabels(const std::vector<LabelRequest>& labels, const LabelObstacles& obstacles,
                                     const DRect& bounds, double uiScale) {
    static const std::vector<Spot> spots = MakeSpots();
    const double gap = kLabelGap * uiScale;
    std::vector<LabelPlace> out(labels.size());
    std::vector<DRect> taken;
    const auto free = [&](const DRect& r) {
        if (!Inside(r, bounds)) return false;
        const DRect clear = Inflate(r, gap);
        for (const DRect& t : taken)
            if (RectsOverlap(clear, t)) return false;
        for (const DRect& o : obstacles.rects)
            if (RectsOverlap(clear, o)) return false;
        for (const auto& [a, b] : obstacles.segments)
            if (SegmentCrossesRect(a, b, clear)) return false;
        return true;
    };
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const LabelRequest& l = labels[i];
        const double w = l.size.x, h = l.size.y;
        if (!(w > 0 && h > 0) || !std::isfinite(l.anchor.x) || !std::isfinite(l.anchor.y)) continue;
        double dx = l.direction.x, dy = l.direction.y;
        const double len = std::hypot(dx, dy);
        if (len > 0 && std::isfinite(len))
            dx /= len, dy /= len;
        else
            dx = 0, dy = -1;
        const double step = h + gap;
        for (const Spot& s : spots) {
            if (!l.movable) {
                const DRect r{l.anchor.x - 0.5 * w, l.anchor.y - 0.5 * h, l.anchor.x + 0.5 * w, l.anchor.y + 0.5 * h};
                if (free(r)) out[i] = {true, false, r}, taken.push_back(r);
                break;
            }
            const double c = std::cos(s.turn), sn = std::sin(s.turn);
            const double ux = c * dx - sn * dy, uy = sn * dx + c * dy;
            // From the anchor to the plate's centre: half the plate along u
            // (where the ray leaves it), the offset, then the rings.
            const double ex = std::fabs(ux) > 1e-9 ? 0.5 * w / std::fabs(ux) : INFINITY;
            const double ey = std::fabs(uy) > 1e-9 ? 0.5 * h / std::fabs(uy) : INFINITY;
            const double reach = std::min(ex, ey) + l.offset + s.ring * step;
            const double cx = std::round(l.anchor.x + ux * reach), cy = std::round(l.anchor.y + uy * reach);
            const DRect r{cx - 0.5 * w, cy - 0.5 * h, cx + 0.5 * w, cy + 0.5 * h};
            if (!free(r)) continue;
            out[i] = {true, s.ring != 0 || s.turn != 0, r};
            taken.push_back(r);
            break;
        }
    }
    return out;
}

}  // namespace boxbed
