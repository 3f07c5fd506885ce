// What the canvas shows, without drawing it: the exact overlap against a
// hand-worked polygon, the peer, the contrast of every mark with what it may
// sit on, and the marks where the core puts its contacts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/ExactOverlap.hpp>
#include <boxbed/inspect/InspectScene.hpp>
#include <boxbed/inspect/PeerContacts.hpp>

using namespace boxbed;

namespace {

// Builds A then B through InspectBox, each from a centre, an angle, a width and a height, with A
// always given kInspectMassA and B kInspectMassB; the tests below rely on this order when they
// speak of A's face or B's corner.
std::array<Body, 2> Pair(float ax, float ay, float aAngle, float aw, float ah, float bx, float by, float bAngle, float bw,
                         float bh) {
    return {InspectBox({ax, ay}, aAngle, {aw, ah}, kInspectMassA), InspectBox({bx, by}, bAngle, {bw, bh}, kInspectMassB)};
}

TEST(ExactOverlap, MatchesAHandWorkedTriangleAndDistance) {
    if (!ExactOverlapAvailable()) GTEST_SKIP() << "built without GEOS";
    // B, 2 x 2 turned by 45 degrees, pokes its left corner 0.5 into A's right
    // face: the overlap is the triangle (0.5, 0), (1, 0.5), (1, -0.5), area 1/4.
    const float quarter = float(std::numbers::pi / 4);
    // B's centre is rounded to float, so the overlap's corners land only near the hand-worked
    // ones; this is why they are matched within 1e-6 rather than exactly.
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

// B's left face at 1.5 - 1 = 0.5 lies 0.5 inside A's right face at x = 1. The peer should
// therefore report a normal along +x and two points on that face, at y = 1 and y = -1, each with
// distance -0.5, a depth given as a negative number.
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
    // The first pair gives A a zero width and the second gives A an infinite angle. For both,
    // ComputePeerContacts must return nothing rather than a result.
    for (const auto& bad : {Pair(0, 0, 0, 0, 2, 1, 0, 0, 2, 2), Pair(0, 0, INFINITY, 2, 2, 1, 0, 0, 2, 2)})
        EXPECT_FALSE(ComputePeerContacts(bad)) << "Chipmunk2D is not given what it cannot take";
}

TEST(InspectPalette, EveryMarkContrastsThreeToOneWithWhatItMaySitOn) {
    // The exact-overlap fill is composited over each box fill with Blend, so marks are checked
    // against each of those two results as well as against the plain fills.
    const struct { const char* name; Rgba c; } grounds[] = {
        {"background", Palette::Background},
        {"A", Palette::BoxFill[0]},
        {"B", Palette::BoxFill[1]},
        {"exact over A", Blend(Palette::ExactFill, Palette::BoxFill[0])},
        {"exact over B", Blend(Palette::ExactFill, Palette::BoxFill[1])},
    };
    const struct { const char* name; Rgba c; } marks[] = {
        {"reference face", Palette::Reference}, {"side line", Palette::SideLine}, {"incident edge", Palette::Incident},
        {"contact", Palette::Contact},          {"normal", Palette::Normal},      {"clip point", Palette::ClipPoint},
        {"dropped point", Palette::Dropped},    {"peer", Palette::Peer},          {"selected", Palette::Selected},
        {"A's outline", Palette::BoxOutline[0]}, {"B's outline", Palette::BoxOutline[1]}, {"axis", Palette::Axis},
    };
    for (const auto& g : grounds) {
        // Every mark must reach at least 3:1 against every ground. Label text is held to 4.5:1,
        // but against the label plate blended over the ground rather than against the ground
        // itself.
        for (const auto& m : marks)
            EXPECT_GE(ContrastRatio(m.c, g.c), 3.0) << m.name << " on " << g.name;
        // Labels sit on their dark plate, whatever is under it.
        const Rgba plate = Blend(Palette::LabelBack, g.c);
        for (const Rgba text : {Palette::Text, Palette::Contact, Palette::Peer, Palette::BoxOutline[0],
                                Palette::BoxOutline[1], Palette::Axis})
            EXPECT_GE(ContrastRatio(text, plate), 4.5) << "label on " << g.name;
    }
    for (const Rgba back : {Palette::FlagBack, Palette::WarnBack}) EXPECT_GE(ContrastRatio(Palette::Text, back), 4.5);
    // The reckoning itself: black on white is 21:1, a colour on itself 1:1.
    EXPECT_NEAR(ContrastRatio(Rgba{0, 0, 0}, Rgba{255, 255, 255}), 21, 1e-9);
    EXPECT_EQ(ContrastRatio(Palette::Contact, Palette::Contact), 1);
}

// Returns pointers into s.items in scene order, keeping only items whose kind matches and whose
// colour is exactly equal. The pointers are valid only while that Scene lives.
std::vector<const SceneItem*> Items(const Scene& s, SceneKind kind, Rgba color) {
    std::vector<const SceneItem*> out;
    for (const SceneItem& it : s.items)
        if (it.kind == kind && it.color == color) out.push_back(&it);
    return out;
}

SceneInput View(const std::array<Body, 2>& pair, double uiScale = 1) {
    SceneInput in;
    // CameraFit starts from the camera's default value and frames the pair in this canvas. Tests
    // then map world points with the same camera and canvas so that they compare in screen units.
    in.canvas = {10, 20, 700, 500};
    in.camera = CameraFit(in.camera, in.canvas, pair);
    in.uiScale = uiScale;
    return in;
}

TEST(InspectScene, ContactsAreMarkedWhereTheCorePutsThemWithNormalsOfAFixedLength) {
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
            // Dots and normals are compared index by index with the core's contacts, so BuildScene
            // must emit them in the same order that CollideBoxes returns them.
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
                // The arrow's length is kNormalLength times the UI scale for both the unit pair
                // and the large pair. This shows it does not grow with the camera's zoom; 1e-4
                // allows for screen rounding.
                EXPECT_NEAR(std::hypot(a[1].x - a[0].x, a[1].y - a[0].y), kNormalLength * ui, 1e-4);
                // Along the normal, which world and screen share (y down in both).
                EXPECT_NEAR((a[1].x - a[0].x) / (kNormalLength * ui), core[std::size_t(i)].normal.x, 1e-6);
            }
            // Numbered as in the table, and the eight edges labelled.
            int numbers = 0, edges = 0;
            for (const SceneItem& it : s.items) {
                if (it.kind != SceneKind::Label) continue;
                // Contact numbers are Text-coloured labels "0" or "1", one per contact. Edge
                // labels are A1 to A4 and B1 to B4, so the count must be 8.
                numbers += it.color == Palette::Text && (it.text == "0" || it.text == "1");
                edges += it.text.size() == 2 && (it.text[0] == 'A' || it.text[0] == 'B') && it.text[1] >= '1' &&
                         it.text[1] <= '4';
            }
            EXPECT_EQ(numbers, n);
            EXPECT_EQ(edges, 8);
            // The generator's construction draws one reference face, one incident edge and two
            // side lines in their own colours.
            EXPECT_EQ(Items(s, SceneKind::Line, Palette::Reference).size(), 1u);
            EXPECT_EQ(Items(s, SceneKind::Line, Palette::Incident).size(), 1u);
            EXPECT_EQ(Items(s, SceneKind::Line, Palette::SideLine).size(), 2u);
        }
    }
}

TEST(InspectScene, EachStageShowsItsOwnPoints) {
    // B's face is the reference; the second clipped point lies in front of
    // it and is dropped: one contact.
    const auto pair = Pair(-80, 10, 0.52359879f, 160, 100, 60, -10, -0.0117993876f, 120, 120);
    const PairReport r = MakePairReport(pair);
    // The rows below assume exactly one contact and a trace that reached the contact stage.
    // Without these asserts, a change in the generator would show up as confusing per-stage
    // failures.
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
    // The scene is kept in a named variable because cross[0] is dereferenced below. At the earlier
    // loop, the temporary scene only had to outlive the size() call.
    const Scene scene = BuildScene(in, r);
    const auto cross = Items(scene, SceneKind::Cross, Palette::Dropped);
    ASSERT_EQ(cross.size(), 1u);
    // Takes whichever of the first two trace points was not kept; ASSERT_FALSE confirms that this
    // point really was dropped.
    const ContactStage& dropped = r.trace.points[r.trace.points[0].kept ? 1 : 0];
    ASSERT_FALSE(dropped.kept);
    const DPoint at = WorldToScreen(in.camera, in.canvas, dropped.clipped.v.x, dropped.clipped.v.y);
    EXPECT_NEAR(cross[0]->points[0].x, at.x, 1e-9);
}

TEST(InspectScene, ApartPairsHaveNoGeneratorMarksAndFlagsAreBanners) {
    // B's left face at 3 - 1 = 2 is a full unit from A's right face at 1, so the pair is apart and
    // no reference face or contact is drawn.
    const auto pair = Pair(0, 0, 0, 2, 2, 3, 0, 0, 2, 2);
    PairReport r = MakePairReport(pair);
    const Scene s = BuildScene(View(pair), r);
    EXPECT_TRUE(Items(s, SceneKind::Line, Palette::Reference).empty());
    EXPECT_TRUE(Items(s, SceneKind::Dot, Palette::Contact).empty());
    // Both flags are set by hand on the report. The banners must then appear in this order, one
    // for each flag.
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
