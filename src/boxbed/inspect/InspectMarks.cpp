/*
 * Finds the canvas mark under the pointer, pairs the peer's contact points with the core's
 * contacts, and turns floats and doubles into the text the inspector shows. MarkAt measures each
 * marked scene item by its first point or, for lines and arrows, by its nearest segment, and
 * prefers point marks over line marks. The Shown and Hex helpers give the number strings that
 * MarkTooltip and the panels build on.
 */
#include <boxbed/inspect/InspectMarks.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/inspect/InspectScene.hpp>

namespace boxbed {

namespace {

// Projects p onto ab and clamps the projection to the segment's ends. A zero-length segment uses t
// = 0, which is the distance to a. Example: a (0,0), b (2,0), p (3,1) gives t = 6/4 = 1.5, clamped
// to 1, so the distance is hypot(1,1) ≈ 1.414.
double DistanceToSegment(DPoint p, DPoint a, DPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool IsPoint(MarkKind k) { return k == MarkKind::Contact || k == MarkKind::PeerPoint; }

}  // namespace

MarkRef MarkAt(const Scene& scene, double x, double y, double reach) {
    const DPoint p{x, y};
    MarkRef best;
    // Starting at reach means nothing farther than reach can be picked; best stays
    // default-constructed when no mark is in reach.
    double bestDistance = reach;
    bool bestIsPoint = false;
    for (const SceneItem& it : scene.items) {
        if (it.mark.kind == MarkKind::None || it.points.empty()) continue;
        // Point marks are measured only to their first point; lines and arrows then lower this
        // through their segments.
        double d = std::hypot(p.x - it.points[0].x, p.y - it.points[0].y);
        if (it.kind == SceneKind::Line || it.kind == SceneKind::Arrow) {
            for (std::size_t i = 0; i + 1 < it.points.size(); ++i)
                d = std::min(d, DistanceToSegment(p, it.points[i], it.points[i + 1]));
            // A closed outline also counts its closing edge, but only with more than two points,
            // so a two-point line is not measured twice.
            if (it.closed && it.points.size() > 2)
                d = std::min(d, DistanceToSegment(p, it.points.back(), it.points.front()));
        }
        const bool point = IsPoint(it.mark.kind);
        if (d > reach) continue;
        // A point in reach beats any line; among equals, the nearer.
        if ((point && !bestIsPoint) || (point == bestIsPoint && d < bestDistance) || best.kind == MarkKind::None) {
            // Once a point is held, a line never replaces it, even when the line is nearer. Ties
            // keep the earlier item, because the test is strict.
            if (best.kind != MarkKind::None && bestIsPoint && !point) continue;
            best = it.mark;
            bestDistance = d;
            bestIsPoint = point;
        }
    }
    return best;
}

std::string ShownSingle(float v) {
    // v == 0 also holds for -0, so a negative zero is shown as "0".
    if (v == 0) return "0";
    return FormatSingle(v);
}

std::string ShownDouble(double v) {
    if (v == 0) return "0";
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[32];
    // With no format given, to_chars writes the shortest decimal that reads back to the same
    // double.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string ShownVec(float x, float y) {
    std::string s = "(";
    s.append(ShownSingle(x)).append(", ").append(ShownSingle(y)).append(")");
    return s;
}

std::string HexSingle(float v) {
    char buf[48];
    // "%a" prints the float exactly in hex, because widening a float to double loses nothing.
    std::snprintf(buf, sizeof buf, "%a", double(v));
    return buf;
}

// Each round pairs the globally nearest unmatched peer point and untaken contact, one to one. Peer
// points left over when the contacts run out stay -1. Example: peer points at x 0 and 10, contacts
// at x 1 and 2: round one pairs 0 with contact 0 (d 1), round two pairs 10 with contact 1 (d 8).
std::vector<std::int32_t> MatchPeerToContacts(const PairReport& r) {
    std::vector<std::int32_t> match;
    if (!r.peer) return match;
    match.assign(r.peer->points.size(), -1);
    std::vector<bool> taken(std::size_t(std::max(r.count, 0)), false);
    // Nearest pairs first, one to one.
    for (std::size_t round = 0; round < match.size(); ++round) {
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
                if (d < best) best = d, bp = p, bc = c, found = true;
            }
        }
        if (!found) break;
        match[bp] = std::int32_t(bc);
        taken[bc] = true;
    }
    return match;
}

std::string MarkTooltip(const PairReport& r, const MarkRef& m) {
    const auto exact = [](float v) { return ShownSingle(v) + " (" + HexSingle(v) + ")"; };
    switch (m.kind) {
        case MarkKind::Contact: {
            // Only contact marks get a tooltip, and only for an index below r.count; every other
            // case returns an empty string.
            if (m.index < 0 || m.index >= r.count) return {};
            const Contact& c = r.contacts[std::size_t(m.index)];
            return "contact " + std::to_string(m.index) + "\nx " + exact(c.position.x) + "\ny " +
                   exact(c.position.y) + "\nseparation " + exact(c.separation) + "\nnormal " +
                   ShownVec(c.normal.x, c.normal.y);
        }
        default: return {};
    }
}

}  // namespace boxbed
