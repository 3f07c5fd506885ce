// What the canvas shows, without drawing it: the exact overlap against a
// hand-worked polygon, the peer, the contrast of every mark with what it may
// sit on, and the marks where the core puts its contacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/ExactOverlap.hpp>
#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/InspectView.hpp>
#include <boxbed/lab/PeerContacts.hpp>

using namespace boxbed;

namespace {

std::array<Body, 2> Pair(float ax, float ay, float aAngle, float aw, float ah, float bx, float by, float bAngle, float bw,
                         float bh) {
    return {InspectBox({ax, ay}, aAngle, {aw, ah}, kInspectMassA), InspectBox({bx, by}, bAngle, {bw, bh}, kInspectMassB)};
}

TEST(ExactOverlap, MatchesAHandWorkedTriangleAndDistance) {
    if (!ExactOverlapAvailable()) GTEST_SKIP() << "built without GEOS";
    // B, 2 x 2 turned by 45 degrees, pokes its left corner 0.5 into A's right
    // face: the overlap is the triangle (0.5, 0), (1, 0.5), (1, -0.5), area 1/4.
    const float quarter = float(std::numbers::pi / 4);
    const auto corner = ComputeExactOverlap(Pair(0, 0, 0, 2, 2, float(0.5 + std::sqrt(2.0)), 0, quarter, 2, 2));
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->area, 0.25, 1e-6);
    EXPECT_EQ(corner->distance, 0);
    ASSERT_EQ(corner->polygon.size(), 3u);
    const DPoint want[3] = {{0.5, 0}, {1, 0.5}, {1, -0.5}};
    for (const DPoint& w : want) {
        bool found = false;
        for (const DPoint& p : corner->polygon) found |= std::hypot(p.x - w.x, p.y - w.y) < 1e-6;
        EXPECT_TRUE(found) << "no corner at (" << w.x << ", " << w.y << ")";
    }
    // Apart by 0.5 along x: no area, the distance.
    const auto apart = ComputeExactOverlap(Pair(0, 0, 0, 2, 2, 2.5f, 0.25f, 0, 2, 2));
    ASSERT_TRUE(apart);
    EXPECT_EQ(apart->area, 0);
    EXPECT_DOUBLE_EQ(apart->distance, 0.5);
    EXPECT_TRUE(apart->polygon.empty());
    // Values GEOS cannot take give no answer rather than a wrong one.
    EXPECT_FALSE(ComputeExactOverlap(Pair(0, 0, 0, 2, 2, std::nanf(""), 0, 0, 2, 2)));
}

TEST(PeerContacts, GivesTheOtherEnginesPointsAndDepths) {
    if (!PeerAvailable()) GTEST_SKIP() << "built without Chipmunk2D";
    const auto peer = ComputePeerContacts(Pair(0, 0, 0, 2, 2, 1.5f, 0, 0, 2, 2));
    ASSERT_TRUE(peer);
    ASSERT_EQ(peer->count, 2);
    EXPECT_NEAR(peer->normal.x, 1, 1e-9);
    EXPECT_NEAR(peer->normal.y, 0, 1e-9);
    for (const PeerPoint& p : peer->points) {
        EXPECT_NEAR(p.distance, -0.5, 1e-9);
        EXPECT_NEAR(p.position.x, 1, 1e-9) << "on A's surface";
        EXPECT_NEAR(std::fabs(p.position.y), 1, 1e-9);
    }
    for (const auto& bad : {Pair(0, 0, 0, 0, 2, 1, 0, 0, 2, 2), Pair(0, 0, INFINITY, 2, 2, 1, 0, 0, 2, 2)})
        EXPECT_FALSE(ComputePeerContacts(bad)) << "Chipmunk2D is not given what it cannot take";
}

std::vector<const SceneItem*> Items(const Scene& s, SceneKind kind, Rgba color) {
    std::vector<const SceneItem*> out;
    for (const SceneItem& it : s.items)
        if (it.kind == kind && it.color == color) out.push_back(&it);
    return out;
}

SceneInput View(const std::array<Body, 2>& pair, double uiScale = 1) {
    SceneInput in;
    in.canvas = {10, 20, 700, 500};
    in.camera = CameraFit(in.camera, in.canvas, pair);
    in.uiScale = uiScale;
    return in;
}

TEST(Scene, ContactsAreMarkedWhereTheCorePutsThemWithNormalsOfAFixedLength) {
    // A unit-sized pair (the size of the exact cross-check's shallow overlaps)
    // and a large one: the marks sit on the core's points at any zoom.
    for (const auto& pair : {Pair(0, 0, 0, 1, 1, 0.9f, 0.2f, 0.3f, 1, 1), Pair(-70, 10, 0, 160, 100, 60, -30, 0.25f, 120, 120)}) {
        for (double ui : {1.0, 2.0}) {
            const SceneInput in = View(pair, ui);
            const PairReport r = MakePairReport(pair);
            std::array<Contact, 2> core{};
            const std::int32_t n = CollideBoxes(core, pair[0], pair[1]);
            ASSERT_GT(n, 0);
            const Scene s = BuildScene(in, r);
            const auto dots = Items(s, SceneKind::Dot, Palette::Contact);
            const auto normals = Items(s, SceneKind::Arrow, Palette::Normal);
            ASSERT_EQ(dots.size(), std::size_t(n));
            ASSERT_EQ(normals.size(), std::size_t(n));
            for (std::int32_t i = 0; i < n; ++i) {
                const DPoint at = WorldToScreen(in.camera, in.canvas, core[std::size_t(i)].position.x,
                                                core[std::size_t(i)].position.y);
                EXPECT_NEAR(dots[std::size_t(i)]->points[0].x, at.x, 1e-9);
                EXPECT_NEAR(dots[std::size_t(i)]->points[0].y, at.y, 1e-9);
                EXPECT_DOUBLE_EQ(dots[std::size_t(i)]->size, kContactRadius * ui);
                const auto& a = normals[std::size_t(i)]->points;
                EXPECT_NEAR(a[0].x, at.x, 1e-9);
                EXPECT_NEAR(std::hypot(a[1].x - a[0].x, a[1].y - a[0].y), kNormalLength * ui, 1e-4);
                // Along the normal, which world and screen share (y down in both).
                EXPECT_NEAR((a[1].x - a[0].x) / (kNormalLength * ui), core[std::size_t(i)].normal.x, 1e-6);
            }
            // Numbered as in the table, and the eight edges labelled.
            int numbers = 0, edges = 0;
            for (const SceneItem& it : s.items) {
                if (it.kind != SceneKind::Label) continue;
                numbers += it.color == Palette::Text && (it.text == "0" || it.text == "1");
                edges += it.text.size() == 2 && (it.text[0] == 'A' || it.text[0] == 'B') && it.text[1] >= '1' &&
                         it.text[1] <= '4';
            }
            EXPECT_EQ(numbers, n);
            EXPECT_EQ(edges, 8);
            EXPECT_EQ(Items(s, SceneKind::Line, Palette::Reference).size(), 1u);
            EXPECT_EQ(Items(s, SceneKind::Line, Palette::Incident).size(), 1u);
            EXPECT_EQ(Items(s, SceneKind::Line, Palette::SideLine).size(), 2u);
        }
    }
}

TEST(Scene, EachStageShowsItsOwnPoints) {
    // B's face is the reference; the second clipped point lies in front of
    // it and is dropped: one contact.
    const auto pair = Pair(-80, 10, 0.52359879f, 160, 100, 60, -10, -0.0117993876f, 120, 120);
    const PairReport r = MakePairReport(pair);
    ASSERT_EQ(r.count, 1);
    ASSERT_EQ(r.trace.reached, CollideTrace::Contacts);
    SceneInput in = View(pair);
    struct Row { InspectStage stage; SceneKind kind; Rgba color; std::size_t count; };
    const Row rows[] = {
        {InspectStage::Incident, SceneKind::Dot, Palette::Incident, 2},
        {InspectStage::FirstClip, SceneKind::Dot, Palette::ClipPoint, std::size_t(r.trace.firstClipCount)},
        {InspectStage::SecondClip, SceneKind::Dot, Palette::ClipPoint, std::size_t(r.trace.secondClipCount)},
        {InspectStage::Dropped, SceneKind::Cross, Palette::Dropped, 1},
        {InspectStage::Dropped, SceneKind::Ring, Palette::ClipPoint, 1},
        {InspectStage::OnFace, SceneKind::Dot, Palette::Contact, 1},
        {InspectStage::All, SceneKind::Cross, Palette::Dropped, 0},
    };
    for (const Row& row : rows) {
        in.stage = row.stage;
        EXPECT_EQ(Items(BuildScene(in, r), row.kind, row.color).size(), row.count) << StageName(row.stage);
    }
    // The dropped point is the one the generator dropped.
    in.stage = InspectStage::Dropped;
    const Scene scene = BuildScene(in, r);
    const auto cross = Items(scene, SceneKind::Cross, Palette::Dropped);
    ASSERT_EQ(cross.size(), 1u);
    const ContactStage& dropped = r.trace.points[r.trace.points[0].kept ? 1 : 0];
    ASSERT_FALSE(dropped.kept);
    const DPoint at = WorldToScreen(in.camera, in.canvas, dropped.clipped.v.x, dropped.clipped.v.y);
    EXPECT_NEAR(cross[0]->points[0].x, at.x, 1e-9);
}

TEST(Scene, ApartPairsHaveNoGeneratorMarksAndFlagsAreBanners) {
    const auto pair = Pair(0, 0, 0, 2, 2, 3, 0, 0, 2, 2);
    PairReport r = MakePairReport(pair);
    const Scene s = BuildScene(View(pair), r);
    EXPECT_TRUE(Items(s, SceneKind::Line, Palette::Reference).empty());
    EXPECT_TRUE(Items(s, SceneKind::Dot, Palette::Contact).empty());
    r.overlapButNoContacts = r.apartButContacts = true;
    std::vector<std::string> banners;
    for (const SceneItem& it : BuildScene(View(pair), r).items)
        if (it.kind == SceneKind::Banner) banners.push_back(it.text);
    EXPECT_EQ(banners, (std::vector<std::string>{"overlap but no contacts", "apart but contacts"}));
    // Values the controls never produce are drawn as the core sees them, with a warning.
    const auto odd = Pair(0, 0, 0, 0, 2, 1, 0, 0, 2, 2);
    banners.clear();
    for (const SceneItem& it : BuildScene(View(odd), MakePairReport(odd)).items)
        if (it.kind == SceneKind::Banner) banners.push_back(it.text);
    EXPECT_EQ(banners, (std::vector<std::string>{"A has a zero size: shown as the core sees it"}));
}

}  // namespace

namespace {

// The sixth committed case: a 1 x 1 box at 45 degrees resting on a 20 x 2 one.
std::array<Body, 2> SixthCase() { return Pair(0, 0, 0, 20, 2, 0.3f, 0.9f, 0.7853982f, 1, 1); }

bool IsText(SceneKind k) { return k == SceneKind::Label || k == SceneKind::Note || k == SceneKind::Banner; }
bool IsPointMark(SceneKind k) {
    return k == SceneKind::Dot || k == SceneKind::Ring || k == SceneKind::Cross || k == SceneKind::Diamond;
}

std::vector<std::string> Texts(const Scene& s, SceneKind kind) {
    std::vector<std::string> out;
    for (const SceneItem& it : s.items)
        if (it.kind == kind) out.push_back(it.text);
    return out;
}

bool Contains(const std::vector<std::string>& v, const std::string& x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// Every text's plate apart from every other, inside the canvas, and off
// the point marks and the normals.
void ExpectLegible(const Scene& s, const CanvasRect& c, const std::string& where) {
    std::vector<const SceneItem*> texts;
    for (const SceneItem& it : s.items)
        if (IsText(it.kind)) texts.push_back(&it);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const DRect& a = texts[i]->rect;
        EXPECT_TRUE(a.x0 >= c.x && a.y0 >= c.y && a.x1 <= c.x + c.width && a.y1 <= c.y + c.height)
            << where << ": \"" << texts[i]->text << "\" leaves the canvas";
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(RectsOverlap(a, texts[j]->rect))
                << where << ": \"" << texts[i]->text << "\" overlaps \"" << texts[j]->text << "\"";
        // Notes and flags are fixed in the canvas's top; labels move.
        if (texts[i]->kind != SceneKind::Label) continue;
        for (const SceneItem& m : s.items) {
            if (IsPointMark(m.kind)) {
                const DPoint p = m.points[0];
                EXPECT_FALSE(RectsOverlap(a, {p.x - m.size, p.y - m.size, p.x + m.size, p.y + m.size}))
                    << where << ": \"" << texts[i]->text << "\" covers a mark";
            }
            if (m.kind == SceneKind::Arrow && m.color == Palette::Normal) {
                EXPECT_FALSE(SegmentCrossesRect(m.points[0], m.points[1], a))
                    << where << ": \"" << texts[i]->text << "\" lies on a normal";
            }
        }
    }
}

struct LegibleView { const char* name; CanvasRect canvas; double ui; bool zoomed; };

TEST(Scene, NoTwoLabelsOverlapOnTheDefaultPairTheSixthCaseAndAtScaleTwo) {
    const LegibleView views[] = {
        {"the window", {0, 0, 620, 700}, 1, false},     {"the window, G", {0, 0, 620, 700}, 1, true},
        {"a batch picture", {0, 0, 800, 572}, 1, false}, {"--scale 2", {0, 0, 1240, 1400}, 2, false},
        {"--scale 2, G", {0, 0, 1240, 1400}, 2, true},    {"--scale 2 in a small window", {0, 0, 620, 700}, 2, false},
    };
    const struct { const char* name; std::array<Body, 2> pair; } pairs[] = {
        {"the default pair", InspectDefaultPair()},
        {"the sixth case", SixthCase()},
    };
    for (const auto& p : pairs) {
        const PairReport r = MakePairReport(p.pair);
        ASSERT_EQ(r.count, 2) << p.name;
        for (const LegibleView& v : views) {
            InspectorState state = InspectorStart(p.pair, v.canvas);
            if (v.zoomed) InspectorZoomToContacts(state);
            SceneInput in;
            in.canvas = v.canvas;
            in.camera = state.camera;
            in.uiScale = v.ui;
            const Scene s = BuildScene(in, r);
            const std::string where = std::string(p.name) + ", " + v.name;
            ExpectLegible(s, v.canvas, where);
            // The contact numbers and the peer's, beside each other.
            const auto labels = Texts(s, SceneKind::Label);
            for (const char* n : {"0", "1", "+x", "+y", "+angle"}) EXPECT_TRUE(Contains(labels, n)) << where << ": no label " << n;
            for (const char* n : {"p0", "p1"}) {
                EXPECT_TRUE(!r.peer || Contains(labels, n)) << where << ": no label " << n;
            }
            // Every edge named, or the note that says why not.
            int edges = 0;
            for (const std::string& t : labels) edges += t.size() == 2 && (t[0] == 'A' || t[0] == 'B') && t[1] != '0';
            const bool note = Contains(Texts(s, SceneKind::Note), kNoteZoomIn);
            EXPECT_TRUE(v.zoomed || edges == 8 || note) << where << ": " << edges << " edge labels and no note";
            if (p.name == std::string("the default pair") && !v.zoomed) {
                EXPECT_EQ(edges, 8) << where;
                EXPECT_FALSE(note) << where;
            }
        }
    }
}

TEST(Scene, LeftOutLabelsAreNotedAndMovedOnesHaveALeader) {
    // B thin beside A (not so small as to get an inset): too thin to label
    // at a fit of the pair.
    const auto thinPair = Pair(0, 0, 0, 100, 100, 50, 0, 0.3f, 20, 0.5f);
    const Scene thin = BuildScene(View(thinPair), MakePairReport(thinPair));
    EXPECT_TRUE(Contains(Texts(thin, SceneKind::Note), kNoteZoomIn));
    for (const char* b : {"B1", "B2", "B3", "B4"}) EXPECT_FALSE(Contains(Texts(thin, SceneKind::Label), b)) << b;
    // B a hundredth of A's size: labelled in the inset that zooms on it
    // instead, so no note.
    const auto pair = Pair(0, 0, 0, 100, 100, 50, 0, 0.3f, 0.5f, 0.5f);
    const Scene tiny = BuildScene(View(pair), MakePairReport(pair));
    EXPECT_FALSE(Contains(Texts(tiny, SceneKind::Note), kNoteZoomIn));
    std::vector<std::string> labels, inset;
    for (const SceneItem& it : tiny.items)
        if (it.kind == SceneKind::Label) (it.role.starts_with("inset") ? inset : labels).push_back(it.text);
    for (const char* a : {"A1", "A2", "A3", "A4"}) EXPECT_TRUE(Contains(labels, a)) << a;
    for (const char* b : {"B1", "B2", "B3", "B4"}) {
        EXPECT_FALSE(Contains(labels, b)) << b;
        EXPECT_TRUE(Contains(inset, b)) << b;
    }
    ExpectLegible(tiny, View(pair).canvas, "a tiny B");
    // A box of no size at all: zooming would not help, and its flag says why.
    const auto flat = Pair(0, 0, 0, 0, 2, 1, 0, 0, 2, 2);
    EXPECT_FALSE(Contains(Texts(BuildScene(View(flat), MakePairReport(flat)), SceneKind::Note), kNoteZoomIn));
    // A label away from its first spot is joined to what it names.
    const auto six = SixthCase();
    const SceneInput in = View(six);
    const Scene s = BuildScene(in, MakePairReport(six));
    int leaders = 0;
    for (const SceneItem& it : s.items) {
        if (it.kind != SceneKind::Line || it.mark.kind == MarkKind::None || it.size > 1) continue;
        ++leaders;
        // It ends on the plate of a label with the same mark.
        bool joined = false;
        for (const SceneItem& l : s.items)
            if (l.kind == SceneKind::Label && l.mark == it.mark) {
                const DPoint e = it.points.back();
                joined |= e.x >= l.rect.x0 - 1e-9 && e.x <= l.rect.x1 + 1e-9 && e.y >= l.rect.y0 - 1e-9 &&
                          e.y <= l.rect.y1 + 1e-9;
            }
        EXPECT_TRUE(joined);
    }
    EXPECT_GT(leaders, 0) << "the crowded case moves some labels";
}

TEST(Scene, FarPairsDrawBoundedWithTheGridOff) {
    const struct { const char* name; std::array<Body, 2> pair; bool far; } rows[] = {
        {"unit boxes at 1e15", Pair(1e15f, 1e15f, 0, 1, 1, 1e15f, 1e15f, 0, 1, 1), true},
        {"unit boxes at 1e20", Pair(1e20f, 1e20f, 0, 1, 1, 1e20f, 1e20f, 0, 1, 1), true},
        {"unit boxes at 3e38", Pair(3e38f, 3e38f, 0, 1, 1, 3e38f, -3e38f, 0, 1, 1), true},
        {"one at the origin, one at -3e38", Pair(0, 0, 0, 1, 1, -3e38f, 0, 0, 1, 1), true},
        {"huge boxes", Pair(0, 0, 0, 3e38f, 3e38f, 1e38f, 0, 0.5f, 3e38f, 1e30f), true},
        {"the default pair", InspectDefaultPair(), false},
    };
    for (const auto& row : rows) {
        for (double ui : {1.0, 2.0}) {
            const SceneInput in = View(row.pair, ui);
            const Scene s = BuildScene(in, MakePairReport(row.pair));
            EXPECT_LT(s.items.size(), 400u) << row.name;
            EXPECT_EQ(Contains(Texts(s, SceneKind::Note), kNoteFar), row.far) << row.name;
            // Nothing handed to the drawing lies far outside the canvas.
            for (const SceneItem& it : s.items)
                for (const DPoint& p : it.points) {
                    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << row.name;
                    EXPECT_LT(std::fabs(p.x), 2000.0 * ui) << row.name;
                    EXPECT_LT(std::fabs(p.y), 2000.0 * ui) << row.name;
                }
            ExpectLegible(s, in.canvas, row.name);
        }
    }
    // A view that is not a number draws no shape of the pair, and ends.
    SceneInput lost = View(InspectDefaultPair());
    lost.camera.centreX = NAN;
    const Scene s = BuildScene(lost, MakePairReport(InspectDefaultPair()));
    for (const SceneItem& it : s.items)
        for (const DPoint& p : it.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(Scene, ShapesLargerThanTheScreenAreCutNotDropped) {
    // Zoomed in as far as the view goes, on contact 0: both boxes still fill
    // their part of the canvas and the edges still show.
    const auto pair = InspectDefaultPair();
    const PairReport r = MakePairReport(pair);
    SceneInput in = View(pair);
    in.camera = {r.contacts[0].position.x, r.contacts[0].position.y, kCameraMaxScale};
    const Scene s = BuildScene(in, r);
    ASSERT_EQ(Items(s, SceneKind::Polygon, Palette::BoxFill[0]).size(), 1u);
    for (const SceneItem& it : s.items)
        for (const DPoint& p : it.points) {
            EXPECT_LT(std::fabs(p.x), 1000);
            EXPECT_LT(std::fabs(p.y), 1000);
        }
    // A's edge 4, many times the canvas long, cut to it and still pointed at.
    bool edge = false;
    for (const SceneItem& it : s.items) edge |= it.kind == SceneKind::Line && it.mark == MarkRef{MarkKind::Edge, 0, 4};
    EXPECT_TRUE(edge);
    EXPECT_FALSE(Items(s, SceneKind::Line, Palette::Reference).empty());
    EXPECT_FALSE(Items(s, SceneKind::Dot, Palette::Contact).empty());
}

TEST(Scene, BothBoxesShowWhereTheyOverlapWithOrWithoutTheExactOverlay) {
    const auto pair = InspectDefaultPair();
    const PairReport r = MakePairReport(pair);
    for (bool exact : {true, false}) {
        SceneInput in = View(pair);
        in.exactShown = exact;
        const Scene s = BuildScene(in, r);
        const auto both = Items(s, SceneKind::Polygon, Palette::BoxOverlap);
        ASSERT_EQ(both.size(), 1u);
        // Inside both boxes, drawn over both fills.
        for (const DPoint& p : both[0]->points) {
            const DPoint w = ScreenToWorld(in.camera, in.canvas, p.x, p.y);
            for (const Body& box : pair) {
                const Body grown = InspectBox(box.position, box.rotation, {box.width.x + 0.01f, box.width.y + 0.01f}, 1);
                EXPECT_TRUE(BoxContains(grown, w.x, w.y));
            }
        }
        const auto order = [&](const SceneItem* it) { return it - s.items.data(); };
        EXPECT_GT(order(both[0]), order(Items(s, SceneKind::Polygon, Palette::BoxFill[1])[0]));
    }
    const auto apart = Pair(0, 0, 0, 2, 2, 3, 0, 0, 2, 2);
    EXPECT_TRUE(Items(BuildScene(View(apart), MakePairReport(apart)), SceneKind::Polygon, Palette::BoxOverlap).empty());
}

TEST(Scene, TheHighlightedMarkIsDrawnStronger) {
    const auto pair = InspectDefaultPair();
    const PairReport r = MakePairReport(pair);
    const Scene plain = BuildScene(View(pair), r);
    for (const MarkRef& m : {MarkRef{MarkKind::Contact, -1, 1}, MarkRef{MarkKind::Edge, 1, 3},
                             MarkRef{MarkKind::ReferenceFace, -1, -1}, MarkRef{MarkKind::PeerPoint, -1, 0}}) {
        SceneInput in = View(pair);
        in.highlighted = m;
        const Scene s = BuildScene(in, r);
        ASSERT_EQ(s.items.size(), plain.items.size());
        int strong = 0;
        for (std::size_t i = 0; i < s.items.size(); ++i) {
            const SceneItem& it = s.items[i];
            EXPECT_EQ(it.strong, it.mark == m && m.kind != MarkKind::None);
            if (!it.strong) {
                EXPECT_EQ(it.size, plain.items[i].size);
                continue;
            }
            ++strong;
            EXPECT_TRUE(it.kind == SceneKind::Label || it.size > plain.items[i].size);
        }
        EXPECT_GE(strong, 1) << int(m.kind);
    }
}

// The other rules' overlay (R): nothing of it while off; on, its reference
// face and contacts in their own colour, where the reference generator under
// those rules puts them, with a note naming what they make. The pair is one
// the core misses (a small box's face kept past a near tie): the core draws
// no contact, the rules with no bias find the overlap.
TEST(Scene, TheOtherRulesOverlayShowsWhatThoseRulesMake) {
    const auto pair = Pair(-0x1.f9990cp+2f, -0x1.456fb2p+2f, 0x1.45304ep+1f, 0x1.199cp-2f, 0x1.99999ap-4f,
                           -0x1.59c1ep+2f, -0x1.3080e4p+2f, 0x1.a11cb8p+0f, 0x1.ed7a4p-2f, 0x1.30818cp+2f);
    const PairReport r = MakePairReport(pair);
    ASSERT_EQ(r.count, 0) << "the core misses this pair";
    SceneInput in = View(pair);
    const Scene off = BuildScene(in, r);
    for (const SceneItem& it : off.items) EXPECT_FALSE(it.color == Palette::Rules) << "overlay drawn while off";

    const struct {
        const char* name;
        FaceChoiceRules rules;
    } cases[] = {
        {"the core's own", FaceChoiceRules{}},
        {"no bias", FaceChoiceRules{1.0, 0.0, FaceScale::None}},
        {"the larger box's half-extent", FaceChoiceRules{1.02, 0.01, FaceScale::Larger}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<Contact, 2> want{};
        CollideTrace t;
        const std::int32_t n = CollideBoxesReference(want, pair[0], pair[1], t, c.rules);
        in.rulesShown = true;
        in.rules = c.rules;
        const Scene on = BuildScene(in, r);
        // The face: a dashed line between the face's ends.
        const auto faces = Items(on, SceneKind::Line, Palette::Rules);
        ASSERT_EQ(faces.size(), t.axis != 0 ? 1u : 0u);
        if (t.axis != 0) {
            EXPECT_TRUE(faces[0]->dashed);
            const auto ends = ReferenceFaceEnds(t);
            for (std::size_t k = 0; k < 2; ++k) {
                const DPoint e = WorldToScreen(in.camera, in.canvas, ends[k].x, ends[k].y);
                EXPECT_NEAR(faces[0]->points[k].x, e.x, 1e-6);
                EXPECT_NEAR(faces[0]->points[k].y, e.y, 1e-6);
            }
        }
        // The contacts: a ring each, where the rules put them.
        const auto rings = Items(on, SceneKind::Ring, Palette::Rules);
        ASSERT_EQ(rings.size(), std::size_t(n));
        for (std::int32_t i = 0; i < n; ++i) {
            const DPoint p = WorldToScreen(in.camera, in.canvas, want[std::size_t(i)].position.x,
                                           want[std::size_t(i)].position.y);
            EXPECT_NEAR(rings[std::size_t(i)]->points[0].x, p.x, 1e-6);
            EXPECT_NEAR(rings[std::size_t(i)]->points[0].y, p.y, 1e-6);
        }
        EXPECT_EQ(Items(on, SceneKind::Arrow, Palette::Rules).size(), std::size_t(n));
        bool noted = false;
        for (const SceneItem& it : on.items)
            noted |= it.kind == SceneKind::Note && it.text == RulesNote(FormatFaceChoiceRules(c.rules), n, t.axis);
        EXPECT_TRUE(noted);
        // The core's own marks stay as they were.
        EXPECT_EQ(Items(on, SceneKind::Line, Palette::Reference).size(), Items(off, SceneKind::Line, Palette::Reference).size());
        EXPECT_TRUE(Items(on, SceneKind::Dot, Palette::Contact).empty());
    }
    // Under no bias the overlap is found: the overlay is what shows it.
    std::array<Contact, 2> fixed{};
    CollideTrace t;
    EXPECT_GT(CollideBoxesReference(fixed, pair[0], pair[1], t, FaceChoiceRules{1.0, 0.0, FaceScale::None}), 0)
        << "(only once the reference generator takes its rules)";
}

TEST(Scene, TheRulesNoteSaysCountAndFace) {
    const std::string rules = FormatFaceChoiceRules(FaceChoiceRules{});
    EXPECT_EQ(RulesNote(rules, 2, 3), "rules " + rules + ": 2 contacts, reference FaceBX");
    EXPECT_EQ(RulesNote(rules, 1, 1), "rules " + rules + ": 1 contact, reference FaceAX");
    EXPECT_EQ(RulesNote(rules, 0, 0), "rules " + rules + ": 0 contacts, reference none");
}

TEST(Scene, ThePeersAndContendersMarksNeverHideAContact) {
    // The peer and a contender both put a point right on contact 0.
    ViewPair v;
    v.pair = Pair(0, 0, 0, 2, 2, 1.5f, 0, 0, 2, 2);
    v.count = 1;
    v.contacts[0].position = Vec2{1, 0.5f};
    v.contacts[0].normal = Vec2{1, 0};
    v.peer = ViewPeer{{1, 0}, {{{1, 0.5}, -0.5}}};
    ViewContender other;
    other.count = 1;
    other.contacts[0].position = Vec2{1, 0.5f};
    v.contenders.push_back(other);
    const Scene s = BuildScene(View(v.pair), v);
    std::ptrdiff_t dot = -1, lastOther = -1;
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        const SceneItem& it = s.items[i];
        if (it.kind == SceneKind::Dot && it.color == Palette::Contact) dot = std::ptrdiff_t(i);
        if (it.kind == SceneKind::Diamond || (it.kind == SceneKind::Cross && it.mark.kind == MarkKind::ContenderPoint))
            lastOther = std::ptrdiff_t(i);
    }
    ASSERT_GE(dot, 0);
    ASSERT_GE(lastOther, 0);
    EXPECT_GT(dot, lastOther) << "the contact's dot is drawn over the other marks";
}

TEST(Scene, BoxesOfVeryDifferentSizesGetAnInsetThatNothingCovers) {
    struct Case {
        const char* name;
        std::array<Body, 2> pair;
        bool inset;
    };
    const std::vector<Case> cases = {
        {"B a fiftieth of A", Pair(0, 0, 0.2f, 20, 20, 9.9f, 1, 0.3f, 0.4f, 0.4f), true},
        {"A a fiftieth of B", Pair(9.9f, 1, 0.3f, 0.4f, 0.4f, 0, 0, 0.2f, 20, 20), true},
        {"a tenth: no inset", Pair(0, 0, 0, 10, 10, 5.4f, 0, 0.3f, 1, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPair v = CoreViewPair(c.pair);
        // Flags and notes along the top, as a lab's worst pair may bring.
        v.flags = {"overlap but no contacts"};
        v.warnings = {"a size beyond the controls' range"};
        const SceneInput in = View(c.pair);
        const Scene s = BuildScene(in, v);
        std::vector<const SceneItem*> inset, text;
        for (const SceneItem& it : s.items) {
            if (it.role.starts_with("inset")) inset.push_back(&it);
            if (it.kind == SceneKind::Label || it.kind == SceneKind::Note || it.kind == SceneKind::Banner)
                text.push_back(&it);
        }
        ASSERT_EQ(!inset.empty(), c.inset);
        if (!c.inset) continue;
        // Its frame: a square in the canvas's bottom-left corner, and
        // everything of it inside the frame.
        const SceneItem& frame = *inset.front();
        ASSERT_EQ(frame.kind, SceneKind::Polygon);
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const DPoint& p : frame.points) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        const CanvasRect& cv = in.canvas;
        EXPECT_GE(x0, cv.x);
        EXPECT_LE(y1, cv.y + cv.height);
        EXPECT_NEAR(x1 - x0, y1 - y0, 1e-9);
        const DRect box{x0, y0, x1, y1};
        for (const SceneItem* it : inset) {
            if (it->kind != SceneKind::Polygon && it->kind != SceneKind::Line) continue;
            for (const DPoint& p : it->points)
                EXPECT_TRUE(p.x >= x0 - 1e-6 && p.x <= x1 + 1e-6 && p.y >= y0 - 1e-6 && p.y <= y1 + 1e-6)
                    << it->role << " at " << p.x << ", " << p.y;
        }
        // The small box fills a good part of it, and its contacts show there.
        const std::string small = c.pair[0].width.x < c.pair[1].width.x ? "inset box-a" : "inset box-b";
        const auto smallBox = std::find_if(inset.begin(), inset.end(), [&](const SceneItem* it) { return it->role == small; });
        ASSERT_NE(smallBox, inset.end());
        double sx0 = 1e9, sx1 = -1e9;
        for (const DPoint& p : (*smallBox)->points) sx0 = std::min(sx0, p.x), sx1 = std::max(sx1, p.x);
        EXPECT_GT(sx1 - sx0, (x1 - x0) / 3);
        EXPECT_TRUE(std::any_of(inset.begin(), inset.end(), [](const SceneItem* it) { return it->role == "inset contact"; }));
        // No text of the main picture under the inset, and no two texts overlap.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (!text[i]->role.starts_with("inset")) {
                EXPECT_FALSE(RectsOverlap(text[i]->rect, box)) << text[i]->text;
            }
            for (std::size_t j = i + 1; j < text.size(); ++j)
                EXPECT_FALSE(RectsOverlap(text[i]->rect, text[j]->rect)) << text[i]->text << " and " << text[j]->text;
        }
    }
}

}  // namespace

