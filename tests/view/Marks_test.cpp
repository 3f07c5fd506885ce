// What the canvas's marks stand for: the mark under the pointer, the
// tooltips' exact values, the peer numbered as the core's contacts, and
// numbers without "-0".
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/view/Marks.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/InspectView.hpp>

using namespace boxbed;

namespace {

// The stock pair of boxes, the first case the scenes below are built from.
std::array<Body, 2> DefaultPair() { return InspectDefaultPair(); }

// An 800 × 600 canvas with the camera fitted to the pair. The canvas is set first because
// CameraFit is passed in.canvas.
SceneInput View(const std::array<Body, 2>& pair) {
    SceneInput in;
    in.canvas = {0, 0, 800, 600};
    in.camera = CameraFit(in.camera, in.canvas, pair);
    return in;
}

// Substring test for tooltip text.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ShownSingle drops the sign of negative zero, while HexSingle keeps it ("-0x0p+0"), so the hex
// form still tells the two zeros apart.
TEST(Marks, NumbersAreShownWithoutMinusZero) {
    struct Row { float v; const char* shown; const char* hex; };
    const Row rows[] = {
        {-0.0f, "0", "-0x0p+0"}, {0.0f, "0", "0x0p+0"}, {1.5f, "1.5", "0x1.8p+0"}, {-0.1f, "-0.1", "-0x1.99999ap-4"},
        {INFINITY, "inf", "inf"}, {-INFINITY, "-inf", "-inf"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ShownSingle(r.v), r.shown);
        EXPECT_EQ(HexSingle(r.v), r.hex);
    }
    EXPECT_EQ(ShownVec(-0.0f, 1), "(0, 1)");
    EXPECT_EQ(ShownDouble(-0.0), "0");
    EXPECT_EQ(ShownDouble(0.1), "0.1");
    EXPECT_EQ(ShownDouble(std::nan("")), "nan");
}

// match gives, for each peer point, the contact index it stands beside or -1. numbers gives the
// label number for each point: a matched point takes its contact's number, and the rest take
// numbers from count upward. For example, with one contact at (10, 0), the point at (9, 0) matches
// contact 0, and the point at (0, 0) gets 1.
TEST(Marks, ThePeerIsNumberedAsTheContactsItStandsBeside) {
    PairReport r;
    PeerResult peer;
    const auto at = [](double x, double y) { return PeerPoint{{x, y}, -0.5}; };
    struct Row {
        const char* name;
        std::int32_t count;
        std::vector<Vec2> contacts;
        std::vector<PeerPoint> points;
        std::vector<std::int32_t> match, numbers;
    };
    // In "nearest pairs first", point 0 lies 0.1 from contact 1 but 0.9 from contact 0, so it
    // takes contact 1, and point 1 is left with contact 0.
    const Row rows[] = {
        {"the same order", 2, {{0, 0}, {10, 0}}, {at(0.1, 0), at(9.9, 0)}, {0, 1}, {0, 1}},
        {"the opposite order", 2, {{0, 0}, {10, 0}}, {at(9.9, 0), at(0.1, 0)}, {1, 0}, {1, 0}},
        {"a point left over takes the next free number", 1, {{10, 0}}, {at(0, 0), at(9, 0)}, {-1, 0}, {1, 0}},
        {"nearest pairs first", 2, {{0, 0}, {1, 0}}, {at(0.9, 0), at(5, 0)}, {1, 0}, {1, 0}},
        {"no contacts", 0, {}, {at(1, 1), at(2, 2)}, {-1, -1}, {0, 1}},
        {"a point not finite matches nothing", 1, {{0, 0}}, {at(NAN, 0)}, {-1}, {1}},
    };
    for (const Row& row : rows) {
        // r is reused from row to row: only the first contacts.size() entries are overwritten, and
        // the rest keep earlier rows' positions. The expectations therefore rely on count bounding
        // which contacts are looked at.
        r.count = row.count;
        for (std::size_t i = 0; i < row.contacts.size(); ++i) r.contacts[i].position = row.contacts[i];
        peer.points = row.points;
        r.peer = peer;
        EXPECT_EQ(MatchPeerToContacts(r), row.match) << row.name;
        EXPECT_EQ(PeerLabelNumbers(r), row.numbers) << row.name;
    }
    // Without a peer result there is nothing to match.
    r.peer.reset();
    EXPECT_TRUE(MatchPeerToContacts(r).empty());
}

// The default pair touches at two contacts. Every pick below passes 6, except the reference face,
// which passes 4.
TEST(Marks, TheMarkUnderThePointer) {
    const auto pair = DefaultPair();
    const PairReport r = MakePairReport(pair);
    ASSERT_EQ(r.count, 2);
    const SceneInput in = View(pair);
    const Scene s = BuildScene(in, r);
    for (std::int32_t i = 0; i < 2; ++i) {
        const DPoint c = WorldToScreen(in.camera, in.canvas, r.contacts[std::size_t(i)].position.x,
                                       r.contacts[std::size_t(i)].position.y);
        // On the contact, and a little off it: the contact, not the face under it.
        EXPECT_EQ(MarkAt(s, c.x, c.y, 6), (MarkRef{MarkKind::Contact, -1, i}));
        // Off by (3, -2), about 3.6 pixels, the contact still wins over the face beneath it.
        EXPECT_EQ(MarkAt(s, c.x + 3, c.y - 2, 6), (MarkRef{MarkKind::Contact, -1, i}));
    }
    // A's -x edge (edge 2), far from everything else, and its label.
    const auto a = BoxCorners(pair[0]);
    // The midpoint of A's corners 2 and 3 lies on edge 2, as the preceding comment names it;
    // picking two pixels to its right must give body 0, edge 2.
    const DPoint mid = WorldToScreen(in.camera, in.canvas, 0.5 * (a[2].x + a[3].x), 0.5 * (a[2].y + a[3].y));
    EXPECT_EQ(MarkAt(s, mid.x + 2, mid.y, 6), (MarkRef{MarkKind::Edge, 0, 2}));
    // Exactly one "A2" label is drawn, and a pick at its centre names the same edge.
    int labels = 0;
    for (const SceneItem& it : s.items) {
        if (it.kind != SceneKind::Label || it.text != "A2") continue;
        ++labels;
        EXPECT_EQ(MarkAt(s, 0.5 * (it.rect.x0 + it.rect.x1), 0.5 * (it.rect.y0 + it.rect.y1), 6),
                  (MarkRef{MarkKind::Edge, 0, 2}));
    }
    EXPECT_EQ(labels, 1);
    // The reference face where it is farthest from every point mark.
    const auto ends = ReferenceFaceEnds(r.trace);
    DPoint face{};
    double room = -1;
    // Samples the face at five fractions of its length and keeps the one farthest from any dot or
    // diamond. The pick there can then only hit the face, and at least 20 pixels of room are
    // required first.
    for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        const DPoint p = WorldToScreen(in.camera, in.canvas, ends[0].x + t * (ends[1].x - ends[0].x),
                                       ends[0].y + t * (ends[1].y - ends[0].y));
        double nearest = INFINITY;
        for (const SceneItem& it : s.items)
            if (it.kind == SceneKind::Dot || it.kind == SceneKind::Diamond)
                nearest = std::min(nearest, std::hypot(it.points[0].x - p.x, it.points[0].y - p.y));
        if (nearest > room) room = nearest, face = p;
    }
    ASSERT_GT(room, 20);
    EXPECT_EQ(MarkAt(s, face.x, face.y, 4).kind, MarkKind::ReferenceFace);
    // Empty canvas, far from the pair.
    EXPECT_EQ(MarkAt(s, 5, 590, 6).kind, MarkKind::None);
    // Every item that shows part of the pair carries its mark.
    int contacts = 0, edges = 0, faces = 0, incident = 0, peers = 0;
    // Edge lines are counted only when their size is above 1. Eight of them are expected: four
    // sides on each of the two boxes.
    for (const SceneItem& it : s.items) {
        contacts += it.mark.kind == MarkKind::Contact && it.kind == SceneKind::Dot;
        edges += it.mark.kind == MarkKind::Edge && it.kind == SceneKind::Line && it.size > 1;
        faces += it.mark.kind == MarkKind::ReferenceFace;
        incident += it.mark.kind == MarkKind::IncidentEdge;
        peers += it.mark.kind == MarkKind::PeerPoint && it.kind == SceneKind::Diamond;
    }
    EXPECT_EQ(contacts, 2);
    EXPECT_EQ(edges, 8);
    EXPECT_EQ(faces, 1);
    EXPECT_EQ(incident, 1);
    // One diamond per peer point, or none when there is no peer result.
    EXPECT_EQ(peers, r.peer ? int(r.peer->points.size()) : 0);
}

// Both the default pair and a crowded one are checked: a long thin box under a small box that is
// turned.
TEST(Marks, ALabelUnderThePointerNamesItsMark) {
    // Inside any label, near its corners: the label's mark, not a contact a
    // few pixels away; the sixth committed case is crowded.
    const auto six = std::array<Body, 2>{InspectBox({0, 0}, 0, {20, 2}, kInspectMassA),
                                         InspectBox({0.3f, 0.9f}, 0.7853982f, {1, 1}, kInspectMassB)};
    for (const auto& pair : {DefaultPair(), six}) {
        const Scene s = BuildScene(View(pair), MakePairReport(pair));
        for (const SceneItem& it : s.items) {
            if (it.kind != SceneKind::Label || it.mark.kind == MarkKind::None) continue;
            // Each corner is probed half a pixel inside the label.
            for (const DPoint& p : {DPoint{it.rect.x0 + 0.5, it.rect.y0 + 0.5}, DPoint{it.rect.x1 - 0.5, it.rect.y1 - 0.5},
                                    DPoint{it.rect.x0 + 0.5, it.rect.y1 - 0.5}, DPoint{it.rect.x1 - 0.5, it.rect.y0 + 0.5}}) {
                const MarkRef at = MarkAt(s, p.x, p.y, 6);
                // Where two plates nearly touch, either may answer; never a third thing.
                bool aLabel = false;
                // A pick passes if it names a label whose rectangle holds the point, which covers
                // labels that overlap.
                for (const SceneItem& l : s.items)
                    aLabel |= l.kind == SceneKind::Label && l.mark == at && p.x >= l.rect.x0 && p.x <= l.rect.x1 &&
                              p.y >= l.rect.y0 && p.y <= l.rect.y1;
                EXPECT_TRUE(aLabel) << "inside \"" << it.text << "\"";
            }
        }
    }
}

// The contact tooltip must show the exact values: the decimal and hex forms of the position, the
// separation in hex, the normal without "-0", and the edge numbers that form its feature.
TEST(Marks, TooltipsGiveTheExactValuesOfEveryKind) {
    const PairReport r = MakePairReport(DefaultPair());
    ASSERT_EQ(r.count, 2);
    const Contact& c = r.contacts[1];
    const std::string contact = MarkTooltip(r, {MarkKind::Contact, -1, 1});
    for (const std::string& part : {std::string("contact 1"), FormatSingle(c.position.x), HexSingle(c.position.x),
                                   HexSingle(c.position.y), HexSingle(c.separation), "normal " + ShownVec(c.normal.x, c.normal.y),
                                   "in A " + std::to_string(c.feature.inEdgeA) + ", out A " + std::to_string(c.feature.outEdgeA)})
        EXPECT_TRUE(Has(contact, part)) << part << " not in\n" << contact;

    const std::string edge = MarkTooltip(r, {MarkKind::Edge, 0, 4});
    // A: 160 x 100 at (-70, 10), not turned: edge 4 runs from (10, -40) to (10, 60).
    for (const char* part : {"edge A4", "+x side", "from (10, -40)", "to (10, 60)", "0x1.4p+3"})
        EXPECT_TRUE(Has(edge, part)) << part << " not in\n" << edge;

    const std::string face = MarkTooltip(r, {MarkKind::ReferenceFace, -1, -1});
    EXPECT_TRUE(Has(face, std::string("reference face ") + FaceAxisName(r.trace.axis))) << face;
    EXPECT_TRUE(Has(face, HexSingle(r.trace.frontNormal.x))) << face;
    EXPECT_TRUE(Has(face, "ends ")) << face;

    const std::string incident = MarkTooltip(r, {MarkKind::IncidentEdge, -1, -1});
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(Has(incident, HexSingle(r.trace.incident[i].v.x))) << incident;
        EXPECT_TRUE(Has(incident, "point " + std::to_string(i))) << incident;
    }
    EXPECT_TRUE(Has(incident, "edges: in A")) << incident;

    // Checked only when the pair has peer points. The number and the contact named must match what
    // MatchPeerToContacts and PeerLabelNumbers give.
    if (r.peer && !r.peer->points.empty()) {
        const std::string peer = MarkTooltip(r, {MarkKind::PeerPoint, -1, 0});
        const std::int32_t n = PeerLabelNumbers(r)[0];
        EXPECT_TRUE(Has(peer, "peer point p" + std::to_string(n))) << peer;
        EXPECT_TRUE(Has(peer, "depth " + ShownDouble(r.peer->points[0].distance))) << peer;
        EXPECT_TRUE(Has(peer, "beside contact " + std::to_string(MatchPeerToContacts(r)[0]))) << peer;
    }
    // Nothing for marks that do not exist, and never "-0" anywhere.
    for (const MarkRef& m : {MarkRef{MarkKind::Contact, -1, 2}, MarkRef{MarkKind::Edge, 2, 1}, MarkRef{MarkKind::Edge, 0, 5},
                             MarkRef{MarkKind::PeerPoint, -1, 9}, MarkRef{}})
        EXPECT_EQ(MarkTooltip(r, m), "");
    // The "-0" patterns cover a number alone and either coordinate of a shown vector.
    for (const std::string& t : {contact, edge, face, incident}) EXPECT_FALSE(Has(t, "-0 ") || Has(t, "(-0,") || Has(t, " -0)")) << t;
    // Two unit boxes five apart do not touch, so there is no reference face or incident edge to
    // describe.
    const PairReport apart = MakePairReport({InspectBox({0, 0}, 0, {1, 1}, 2), InspectBox({5, 0}, 0, {1, 1}, 1)});
    EXPECT_EQ(MarkTooltip(apart, {MarkKind::ReferenceFace, -1, -1}), "");
    EXPECT_EQ(MarkTooltip(apart, {MarkKind::IncidentEdge, -1, -1}), "");
}

}  // namespace
