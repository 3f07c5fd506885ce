#include <boxbed/inspect/InspectLabels.hpp>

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

bool SegmentCrossesRect(DPoint a, DPoint b, const DRect& r) {
    // Liang-Barsky: the part of the segment within the rectangle's slabs.
    double t0 = 0, t1 = 1;
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double lo[2] = {r.x0 - a.x, r.y0 - a.y}, hi[2] = {r.x1 - a.x, r.y1 - a.y};
    for (int k = 0; k < 2; ++k) {
        if (d[k] == 0) {
            if (lo[k] > 0 || hi[k] < 0) return false;
            continue;
        }
        double ta = lo[k] / d[k], tb = hi[k] / d[k];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}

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
