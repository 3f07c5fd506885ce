#include <boxbed/lab/LabMetrics.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

#include <boxbed/physics/BoxCorners.hpp>

namespace boxbed {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

double Distance(DPoint a, DPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

double DistanceToSegment(DPoint p, DPoint a, DPoint b) {
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double len2 = ex * ex + ey * ey;
    double t = len2 > 0 ? ((p.x - a.x) * ex + (p.y - a.y) * ey) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return Distance(p, DPoint{a.x + t * ex, a.y + t * ey});
}

// 0 inside the outline or on it, else the distance to its nearest edge.
double DistanceFromOutline(DPoint p, std::span<const DPoint> outline) {
    const std::size_t n = outline.size();
    if (n == 0) return kInfinity;
    if (n == 1) return Distance(p, outline[0]);
    double nearest = kInfinity;
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const DPoint a = outline[j], b = outline[i];
        nearest = std::min(nearest, DistanceToSegment(p, a, b));
        // Crossing count of a ray towards +x; a point on the outline is
        // caught by the distance, whichever way this decides it.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return n >= 3 && inside ? 0.0 : nearest;
}

// Symmetric Hausdorff distance; infinity when either set is empty.
double PointSetDistance(std::span<const DPoint> a, std::span<const DPoint> b) {
    if (a.empty() || b.empty()) return kInfinity;
    const auto directed = [](std::span<const DPoint> from, std::span<const DPoint> to) {
        double worst = 0;
        for (const DPoint& p : from) {
            double nearest = kInfinity;
            for (const DPoint& q : to) nearest = std::min(nearest, Distance(p, q));
            worst = std::max(worst, nearest);
        }
        return worst;
    };
    return std::max(directed(a, b), directed(b, a));
}

// A run's contact positions, at most two: kept on the stack, as every pair
// of a run of millions comes through here several times.
struct Points {
    std::array<DPoint, 2> at{};
    std::size_t n = 0;
    bool finite = true;  // a pair beyond what singles hold gives none to measure by
    std::span<const DPoint> view() const { return {at.data(), n}; }
    bool empty() const { return n == 0; }
};

Points Positions(const LabContacts& c, double dx = 0, double dy = 0) {
    Points out;
    for (std::int32_t i = 0; i < c.count && out.n < out.at.size(); ++i) {
        const Vec2& p = c.contacts[std::size_t(i)].position;
        out.at[out.n++] = {double(p.x) - dx, double(p.y) - dy};
        out.finite = out.finite && std::isfinite(p.x) && std::isfinite(p.y);
    }
    return out;
}

// The angle between two directions, exact near 0 and pi; nothing when either
// has no length.
std::optional<double> Angle(DPoint u, DPoint v) {
    if (!(std::hypot(u.x, u.y) > 0) || !(std::hypot(v.x, v.y) > 0)) return std::nullopt;
    return std::atan2(std::fabs(u.x * v.y - u.y * v.x), u.x * v.x + u.y * v.y);
}

DPoint NormalOf(const LabContacts& c) { return {double(c.contacts[0].normal.x), double(c.contacts[0].normal.y)}; }

// The point sets of two runs compared as the header says: both with
// contacts, their distance; one only, the whole size (1) when the pair
// overlaps; neither, nothing.
std::optional<double> ComparePoints(const Points& a, const Points& b, bool overlapping, double size) {
    if (!a.finite || !b.finite) return std::nullopt;
    if (!a.empty() && !b.empty()) return PointSetDistance(a.view(), b.view()) / size;
    if (a.empty() != b.empty() && overlapping) return 1.0;
    return std::nullopt;
}

// The contacts' features as an order-free list (at most two).
using FeatureKey = std::array<std::int32_t, 4>;
std::array<FeatureKey, 2> FeatureKeys(const LabContacts& c) {
    std::array<FeatureKey, 2> keys{};
    keys.fill({-1, -1, -1, -1});  // no contact: no edge is numbered -1
    for (std::int32_t i = 0; i < c.count && i < 2; ++i) {
        const ContactFeature& f = c.contacts[std::size_t(i)].feature;
        keys[std::size_t(i)] = {f.inEdgeA, f.outEdgeA, f.inEdgeB, f.outEdgeB};
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

void Move(Body& b, double dx, double dy) {
    b.position.x = ToSingle(double(b.position.x) + dx);
    b.position.y = ToSingle(double(b.position.y) + dy);
}

bool Placed(const std::array<Body, 2>& pair) {
    for (const Body& b : pair)
        if (!std::isfinite(b.position.x) || !std::isfinite(b.position.y) || !std::isfinite(b.rotation)) return false;
    return true;
}

void DropNaN(std::optional<double>& v) {
    if (v && std::isnan(*v)) v.reset();
}

}  // namespace

PairVariants MakePairVariants(const std::array<Body, 2>& pair, const RefereeVerdict& verdict) {
    PairVariants v;
    const double size = verdict.size > 0 && std::isfinite(verdict.size) ? verdict.size : 0;
    v.swapped = {pair[1], pair[0]};
    // Shift: far off along the diagonal (and back, when compared).
    v.offset = kLabShiftFactor * size / std::sqrt(2.0);
    v.shifted = pair;
    for (Body& b : v.shifted) Move(b, v.offset, v.offset);
    v.shiftPlaced = Placed(v.shifted);
    // Coherence: B nudged and turned a little.
    const double nudge = kLabNudgeFraction * size / std::sqrt(2.0);
    v.nudged = pair;
    Move(v.nudged[1], nudge, nudge);
    v.nudged[1].rotation = ToSingle(double(v.nudged[1].rotation) + kLabNudgeAngle);
    v.nudgePlaced = Placed(v.nudged);
    // A variant past the singles' range is not asked about: the pair itself
    // stands in, and its answer is not used.
    if (!v.shiftPlaced) v.shifted = pair;
    if (!v.nudgePlaced) v.nudged = pair;
    return v;
}

PairMetrics MeasurePair(const LabGives& gives, const PairRuns& runs, const std::array<Body, 2>& pair,
                        const RefereeVerdict& verdict) {
    PairMetrics m;
    const LabContacts& run = runs.run;
    m.count = run.count;
    // An answer that broke the contract is judged as that alone.
    for (const LabContacts* r : {&run, runs.swapped, runs.shifted, runs.nudged})
        if (r && !r->invalid.empty()) {
            m.invalid = r == &run ? r->invalid : r->invalid + (r == runs.swapped ? " (swapped)" : r == runs.shifted ? " (shifted)" : " (nudged)");
            return m;
        }
    // A pair the contender declined (a case line that records nothing, a
    // pair the peer cannot take) claims no contacts: it is judged on nothing,
    // rather than missed.
    if (!run.skipped.empty()) return m;
    const double size = verdict.size;
    if (!verdict.judged || !(size > 0) || !std::isfinite(size)) return m;

    const double tolerance = kLabDepthFraction * size;
    m.overlapping = verdict.depth > tolerance;
    m.apart = verdict.distance > tolerance;
    m.missed = m.overlapping && run.count == 0;
    m.phantom = m.apart && run.count > 0;
    const Points points = Positions(run);

    if (m.overlapping && run.count > 0) {
        if (gives.normal)
            if (const auto angle = Angle(NormalOf(run), verdict.axis)) m.normalError = *angle;
        double deepest = kInfinity;
        bool known = true;
        for (std::int32_t i = 0; i < run.count && i < std::int32_t(run.contacts.size()); ++i) {
            const double separation = run.contacts[std::size_t(i)].separation;
            known = known && !std::isnan(separation);
            deepest = std::min(deepest, separation);
        }
        if (known && gives.separations) m.depthError = std::fabs(deepest + verdict.depth) / size;
    }

    if (run.count > 0 && points.finite) {
        double worst = 0;
        if (!verdict.polygon.empty()) {
            for (const DPoint& p : points.view()) worst = std::max(worst, DistanceFromOutline(p, verdict.polygon));
        } else {
            const std::array<DPoint, 4> cornersA = BoxCorners(pair[0]), cornersB = BoxCorners(pair[1]);
            for (const DPoint& p : points.view())
                worst = std::max({worst, DistanceFromOutline(p, cornersA), DistanceFromOutline(p, cornersB)});
        }
        m.outside = worst / size;
    }

    // Swap: the same boxes the other way round.
    if (const LabContacts* swapped = runs.swapped) {
        m.swapPoints = ComparePoints(points, Positions(*swapped), m.overlapping, size);
        if (gives.normal && run.count > 0 && swapped->count > 0) {
            const DPoint n = NormalOf(*swapped);
            m.swapAngle = Angle(NormalOf(run), DPoint{-n.x, -n.y});
        }
    }

    // Shift: far off along the diagonal, and back.
    if (runs.shifted && runs.shiftPlaced) {
        m.shift = ComparePoints(points, Positions(*runs.shifted, runs.offset, runs.offset), m.overlapping, size);
    }

    // Coherence: B nudged and turned a little.
    if (runs.nudged && runs.nudgePlaced && m.overlapping) {
        const LabContacts& nudged = *runs.nudged;
        m.jump = ComparePoints(points, Positions(nudged), m.overlapping, size);
        DropNaN(m.jump);
        m.coherenceJudged = m.jump.has_value();
        if (m.coherenceJudged) {
            m.faceChanged = gives.referenceFace && run.axis != nudged.axis;
            m.featuresChanged = gives.features && FeatureKeys(run) != FeatureKeys(nudged);
        }
    }

    for (auto* v : {&m.normalError, &m.depthError, &m.outside, &m.swapAngle, &m.swapPoints, &m.shift})
        DropNaN(*v);
    return m;
}

PairMetrics MeasurePair(LabContenderInstance& instance, const LabGives& gives, const std::array<Body, 2>& pair,
                        const RefereeVerdict& verdict, const CaseLine* recorded) {
    const PairVariants v = MakePairVariants(pair, verdict);
    PairRuns runs;
    runs.run = RunLabContender(instance, pair, recorded);
    LabContacts swapped, shifted, nudged;
    if (gives.reruns) {
        swapped = RunLabContender(instance, v.swapped);
        shifted = RunLabContender(instance, v.shifted);
        nudged = RunLabContender(instance, v.nudged);
        runs.swapped = &swapped;
        runs.shifted = &shifted;
        runs.nudged = &nudged;
        runs.offset = v.offset;
        runs.shiftPlaced = v.shiftPlaced;
        runs.nudgePlaced = v.nudgePlaced;
    }
    return MeasurePair(gives, runs, pair, verdict);
}

PairMetrics MeasurePair(const LabContender& contender, const std::array<Body, 2>& pair, const RefereeVerdict& verdict,
                        const CaseLine* recorded) {
    std::string why;
    const std::unique_ptr<LabContenderInstance> instance = contender.create(why);
    if (!instance) {
        PairMetrics m;
        m.invalid = why;
        return m;
    }
    return MeasurePair(*instance, contender.record.gives, pair, verdict, recorded);
}

}  // namespace boxbed
