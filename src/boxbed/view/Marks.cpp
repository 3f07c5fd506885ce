/*
 * Picks the scene mark nearest the pointer and writes the hover text for a mark. MarkAt measures
 * each marked SceneItem by its drawn shape through DistanceTo, then keeps the best by rank first,
 * whole-pixel distance second and drawing order last. MarkTooltip switches on the mark's kind,
 * checks its indices against the ViewPair and lists coordinates, showing singles and doubles both
 * in short form and in exact hex. MatchPeerToContacts pairs peer points with the core's contacts
 * nearest first, and PeerLabelNumbers numbers the unpaired points after the contacts.
 */
#include <boxbed/view/Marks.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/contender.h>
#include <boxbed/view/Scene.hpp>

namespace boxbed {

namespace {

// The projection parameter t is clamped to the segment's ends; a zero-length segment measures to
// a.
double DistanceToSegment(DPoint p, DPoint a, DPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

int Rank(MarkKind k) {
    // Lower ranks win in MarkAt: contacts are 0, peer and contender points 1, and every other kind
    // 2.
    return k == MarkKind::Contact ? 0 : k == MarkKind::PeerPoint || k == MarkKind::ContenderPoint ? 1 : 2;
}

// How far (x, y) is from the item's shape as drawn.
double DistanceTo(const SceneItem& it, DPoint p) {
    switch (it.kind) {
        case SceneKind::Line:
        case SceneKind::Arrow: {
            double d = INFINITY;
            // A polyline measures to each of its segments, and a closed one also to the segment
            // back to its start.
            for (std::size_t i = 0; i + 1 < it.points.size(); ++i)
                d = std::min(d, DistanceToSegment(p, it.points[i], it.points[i + 1]));
            if (it.closed && it.points.size() > 2)
                d = std::min(d, DistanceToSegment(p, it.points.back(), it.points.front()));
            return d;
        }
        case SceneKind::Label:
        case SceneKind::Banner:
        case SceneKind::Note: {
            const DPoint q = NearestOnRect(it.rect, p);
            return std::hypot(p.x - q.x, p.y - q.y);
        }
        // Any other kind is a disc of radius size around its first point, with distance zero
        // anywhere inside it.
        default: return std::max(0.0, std::hypot(p.x - it.points[0].x, p.y - it.points[0].y) - it.size);
    }
}

std::string HexDouble(double v) {
    char buf[48];
    // %a writes the exact binary value in hex, so two values that print alike in decimal can still
    // be told apart here.
    std::snprintf(buf, sizeof buf, "%a", v);
    return buf;
}

// The short form and the exact hex sit side by side, two spaces apart.
std::string ExactSingle(float v) { return ShownSingle(v) + "  " + HexSingle(v); }
std::string ExactDouble(double v) { return ShownDouble(v) + "  " + HexDouble(v); }

// Appended, not "(" + string: GCC 12 at -O3 warns -Wrestrict on that
// prepend, a false alarm in its inlined insert().
std::string DoublePoint(DPoint p) {
    std::string s = "(";
    s += ShownDouble(p.x);
    s += ", ";
    s += ShownDouble(p.y);
    s += ')';
    return s;
}

std::string Features(const ContactFeature& f) {
    return "in A " + std::to_string(f.inEdgeA) + ", out A " + std::to_string(f.outEdgeA) + ", in B " +
           std::to_string(f.inEdgeB) + ", out B " + std::to_string(f.outEdgeB);
}

}  // namespace

MarkRef MarkAt(const Scene& scene, double x, double y, double reach) {
    const DPoint p{x, y};
    MarkRef best;
    double bestDistance = INFINITY;
    int bestRank = 3;  // of Rank, or -1 for a label under the pointer
    for (const SceneItem& it : scene.items) {
        // Items with no mark or no points cannot be hit; the default case of DistanceTo reads
        // points[0].
        if (it.mark.kind == MarkKind::None || it.points.empty()) continue;
        const double d = DistanceTo(it, p);
        // A NaN distance fails d <= reach and is skipped.
        if (!(d <= reach)) continue;
        // The core's contacts first, then the peer's points, then lines; in
        // a rank the nearer to a whole pixel, and on a tie the one drawn
        // later (on top: the reference face over the edge it lies on).
        // A label under the pointer names its mark outright: it is drawn
        // over everything near it.
        const int rank = it.kind == SceneKind::Label && d == 0 ? -1 : Rank(it.mark.kind);
        if (rank > bestRank || (rank == bestRank && std::floor(d) > std::floor(bestDistance))) continue;
        best = it.mark;
        bestDistance = d;
        bestRank = rank;
    }
    return best;
}

std::string ShownSingle(float v) {
    // Zero of either sign shows as a plain 0.
    if (v == 0) return "0";
    return FormatSingle(v);
}

std::string ShownDouble(double v) {
    if (v == 0) return "0";
    return FormatDouble(v);
}

std::string ShownVec(float x, float y) {
    std::string s = "(";
    s.append(ShownSingle(x)).append(", ").append(ShownSingle(y)).append(")");
    return s;
}

std::string HexSingle(float v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%a", double(v));
    return buf;
}

std::vector<std::int32_t> MatchPeerToContacts(const ViewPair& r) {
    std::vector<std::int32_t> match;
    if (!r.peer) return match;
    match.assign(r.peer->points.size(), -1);
    // Only the first count contacts, at most 2, can be matched; a count of zero or less matches
    // nothing.
    std::vector<bool> taken(std::size_t(std::clamp(r.count, 0, 2)), false);
    // Nearest pairs first, one to one. A distance that is not a number
    // (a point not finite) matches nothing.
    for (std::size_t round = 0; round < match.size(); ++round) {
        // Each round scans every free pair for the closest one overall, so with three peer points
        // and two contacts, one point keeps -1.
        double best = INFINITY;
        std::size_t bp = 0, bc = 0;
        bool found = false;
        for (std::size_t p = 0; p < match.size(); ++p) {
            if (match[p] >= 0) continue;
            for (std::size_t c = 0; c < taken.size(); ++c) {
                if (taken[c]) continue;
                const DPoint q = r.peer->points[p].position;
                const Vec2 k = r.contacts[c].position;
                const double d = std::hypot(q.x - double(k.x), q.y - double(k.y));
                // The d == best branch lets an infinite distance be taken when nothing else was
                // found; NaN never compares true.
                if (d < best || (!found && d == best)) best = d, bp = p, bc = c, found = true;
            }
        }
        if (!found) break;
        match[bp] = std::int32_t(bc);
        taken[bc] = true;
    }
    return match;
}

std::vector<std::int32_t> PeerLabelNumbers(const ViewPair& r) {
    std::vector<std::int32_t> numbers = MatchPeerToContacts(r);
    const auto used = [&](std::int32_t n) { return std::find(numbers.begin(), numbers.end(), n) != numbers.end(); };
    std::int32_t next = 0;
    // Unmatched points are numbered from count upward, skipping numbers already used by matches.
    // Example: count 2 with matches {1, -1, -1} gives {1, 2, 3}.
    for (std::int32_t& n : numbers) {
        if (n >= 0) continue;
        while (used(next) || next < r.count) ++next;
        n = next++;
    }
    return numbers;
}

std::string MarkTooltip(const ViewPair& r, const MarkRef& m) {
    switch (m.kind) {
        case MarkKind::Contact: {
            // The index must fall within the contacts actually present.
            if (m.index < 0 || m.index >= std::min(r.count, 2)) return {};
            const Contact& c = r.contacts[std::size_t(m.index)];
            return "contact " + std::to_string(m.index) + "\nx " + ExactSingle(c.position.x) + "\ny " +
                   ExactSingle(c.position.y) + "\nseparation " + ExactSingle(c.separation) + "\nnormal " +
                   ShownVec(c.normal.x, c.normal.y) + "\n  x " + ExactSingle(c.normal.x) + "\n  y " +
                   ExactSingle(c.normal.y) + "\nedges: " + Features(c.feature);
        }
        case MarkKind::Edge: {
            if (m.box < 0 || m.box > 1 || m.index < 1 || m.index > 4) return {};
            static const char* sides[4] = {"+y", "-x", "-y", "+x"};
            // Corners as BoxCorners gives them; edge e runs from corner (e mod 4) to the next.
            const auto corners = BoxCorners(r.pair[std::size_t(m.box)]);
            // With index 1..4, edge 4 wraps round to corners 0 and 1, and sides[index - 1] names
            // the side.
            const DPoint from = corners[std::size_t(m.index % 4)], to = corners[std::size_t((m.index + 1) % 4)];
            return std::string("edge ") + (m.box == 0 ? "A" : "B") + std::to_string(m.index) + " (its " +
                   sides[m.index - 1] + " side)\nfrom " + DoublePoint(from) + "\n  x " + ExactDouble(from.x) +
                   "\n  y " + ExactDouble(from.y) + "\nto " + DoublePoint(to) + "\n  x " + ExactDouble(to.x) +
                   "\n  y " + ExactDouble(to.y);
        }
        case MarkKind::ReferenceFace: {
            if (!r.face) return {};
            const auto& ends = r.face->ends;
            // The traced generator's normal is a single; another's is worked out in double.
            const std::string normal =
                r.trace ? ShownVec(r.trace->frontNormal.x, r.trace->frontNormal.y) + "\n  x " +
                              ExactSingle(r.trace->frontNormal.x) + "\n  y " + ExactSingle(r.trace->frontNormal.y)
                        : DoublePoint(r.face->normal);
            return std::string("reference face ") + FaceAxisName(r.face->axis) + "\nnormal " + normal + "\nends " +
                   DoublePoint(ends[0]) + "\n     " + DoublePoint(ends[1]);
        }
        case MarkKind::IncidentEdge: {
            // Both the face and a trace are needed, since the incident points come from the trace.
            if (!r.face || !r.trace) return {};
            std::string s = "incident edge";
            for (std::size_t i = 0; i < 2; ++i) {
                const ClipPoint& p = r.trace->incident[i];
                s += "\npoint " + std::to_string(i) + " " + ShownVec(p.v.x, p.v.y) + "\n  x " + ExactSingle(p.v.x) +
                     "\n  y " + ExactSingle(p.v.y) + "\n  edges: " + Features(p.feature);
            }
            return s;
        }
        case MarkKind::PeerPoint: {
            if (!r.peer || m.index < 0 || std::size_t(m.index) >= r.peer->points.size()) return {};
            const ViewPeerPoint& p = r.peer->points[std::size_t(m.index)];
            // The label number and the matched contact are both worked out again here from the
            // whole pair.
            const std::int32_t number = PeerLabelNumbers(r)[std::size_t(m.index)];
            const std::int32_t matched = MatchPeerToContacts(r)[std::size_t(m.index)];
            return "peer point p" + std::to_string(number) + " (Chipmunk2D)\nx " + ExactDouble(p.position.x) +
                   "\ny " + ExactDouble(p.position.y) + "\ndepth " + ExactDouble(p.depth) +
                   (matched >= 0 ? "\nbeside contact " + std::to_string(matched) : std::string("\nbeside no contact"));
        }
        case MarkKind::ContenderPoint: {
            // Here box picks the contender, and index picks one of its contacts, of which there
            // are at most two.
            if (m.box < 0 || std::size_t(m.box) >= r.contenders.size()) return {};
            const ViewContender& a = r.contenders[std::size_t(m.box)];
            if (m.index < 0 || m.index >= std::min(a.count, 2)) return {};
            const Contact& c = a.contacts[std::size_t(m.index)];
            const ContactFeature& f = c.feature;
            // The feature is shown as the single number that BOXBED_FEATURE_KEY makes from the
            // four edge numbers.
            return SafeText(a.name) + " point " + std::to_string(m.index) + "\nx " + ExactSingle(c.position.x) +
                   "\ny " + ExactSingle(c.position.y) + "\nseparation " + ExactSingle(c.separation) + "\nnormal " +
                   ShownVec(c.normal.x, c.normal.y) + "\nfeature " +
                   std::to_string(BOXBED_FEATURE_KEY(f.inEdgeA, f.outEdgeA, f.inEdgeB, f.outEdgeB));
        }
        case MarkKind::None: return {};
    }
    return {};
}

}  // namespace boxbed
