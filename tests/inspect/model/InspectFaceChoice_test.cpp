// Why the reference face: each comparison spelled out with the numbers the
// generator used, checked against its trace.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <boxbed/collision/detail/CollideRules.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/model/InspectFaceChoice.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/view/Marks.hpp>
#include <boxbed/inspect/model/PairReport.hpp>

using namespace boxbed;

namespace {

const std::string kRule = "wins when sep > 1.02 \u00d7 best + 0.01 \u00d7 half-extent = threshold";

std::array<Body, 2> Pair(Vec2 bAt, float bAngle, Vec2 bSize) {
    return {InspectBox({0, 0}, 0, {4, 2}, kInspectMassA), InspectBox(bAt, bAngle, bSize, kInspectMassB)};
}

PairReport Report(const std::array<Body, 2>& pair) { return MakePairReport(pair, {.exact = false, .peer = false}); }

TEST(InspectFaceChoice, SpellsOutAKnownPairWithItsNumbers) {
    // A 0.5 x 0.5 box sunk 0.25 into A's right face: A's x face and B's x
    // face are both 0.25 deep, and B's small half-extent (0.25) lets its face
    // beat A's by the margin: BX takes over, and nothing beats it after.
    const PairReport r = Report(Pair({2.0f, 0.25f}, 0, {0.5f, 0.5f}));
    ASSERT_EQ(ReportAxis(r), FaceBX);
    const std::vector<FaceChoiceStep> steps = ExplainFaceChoice(r);
    ASSERT_EQ(steps.size(), 3u);
    struct Want {
        std::int32_t candidate, bestFace;
        float best, halfExtent;
        bool won;
        const char* numbers;
    };
    const Want want[3] = {
        {FaceAY, FaceAX, -0.25f, 1.0f, false, "-1 > 1.02 \u00d7 (-0.25) + 0.01 \u00d7 1 = -0.245? no: FaceAX stays"},
        {FaceBX, FaceAX, -0.25f, 0.25f, true,
         "-0.25 > 1.02 \u00d7 (-0.25) + 0.01 \u00d7 0.25 = -0.2525? yes: FaceBX takes over from FaceAX"},
        {FaceBY, FaceBX, -0.25f, 0.25f, false, "-1 > 1.02 \u00d7 (-0.25) + 0.01 \u00d7 0.25 = -0.2525? no: FaceBX stays"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const FaceChoiceStep& s = steps[i];
        EXPECT_EQ(s.candidate, want[i].candidate) << i;
        EXPECT_EQ(s.bestFace, want[i].bestFace) << i;
        EXPECT_EQ(s.best, want[i].best) << i;
        EXPECT_EQ(s.halfExtent, want[i].halfExtent) << i;
        EXPECT_EQ(s.won, want[i].won) << i;
        EXPECT_EQ(s.rule, kRule) << i;
        EXPECT_EQ(s.numbers, want[i].numbers) << i;
    }
}

TEST(InspectFaceChoice, AgreesWithTheTraceOverManyPairs) {
    // B turned and moved about A's corner and faces, sizes from thin to
    // wide: every comparison's threshold must be the rules' own, made from
    // the best so far and the candidate's half-extent, and the last winner
    // must be the chosen face.
    int explained = 0, won = 0;
    for (const Vec2 size : {Vec2{1.5f, 1.5f}, Vec2{0.25f, 3}, Vec2{6, 0.5f}})
        for (int a = -12; a <= 12; ++a)
            for (const Vec2 at : {Vec2{2.6f, 0.3f}, Vec2{2.2f, 1.4f}, Vec2{-0.4f, -1.3f}, Vec2{0.1f, 0.05f}}) {
                const PairReport r = Report(Pair(at, float(a) * 0.13f, size));
                const std::vector<FaceChoiceStep> steps = ExplainFaceChoice(r);
                if (ReportAxis(r) == 0) {
                    EXPECT_TRUE(steps.empty());
                    continue;
                }
                ASSERT_EQ(steps.size(), 3u);
                ++explained;
                std::int32_t chosen = FaceAX;
                float best = r.trace.faceA.x;
                for (std::size_t i = 0; i < 3; ++i) {
                    const FaceChoiceStep& s = steps[i];
                    const FaceComparison& c = r.trace.comparisons[i];
                    EXPECT_EQ(s.candidate, c.candidate);
                    EXPECT_EQ(s.bestFace, chosen);
                    EXPECT_EQ(s.best, best);
                    EXPECT_EQ(s.threshold, c.threshold);
                    EXPECT_EQ(ReferenceFaceThreshold(s.best, s.halfExtent), c.threshold)
                        << "angle " << a << " candidate " << c.candidate;
                    EXPECT_EQ(s.won, c.separation > c.threshold);
                    EXPECT_EQ(s.rule, kRule);
                    EXPECT_NE(s.numbers.find(s.won ? "? yes: " : "? no: "), std::string::npos) << s.numbers;
                    if (s.won) chosen = s.candidate, best = s.separation, ++won;
                }
                EXPECT_EQ(chosen, r.trace.axis);
            }
    EXPECT_GT(explained, 100);
    EXPECT_GT(won, 10) << "the pairs must make later faces win too";
}

TEST(InspectFaceChoice, ApartOrNotFiniteStillExplainsSafely) {
    EXPECT_TRUE(ExplainFaceChoice(Report(Pair({9, 0}, 0, {1, 1}))).empty()) << "apart: no face is chosen";
    // NaN separations lose every comparison; the text says so, no "-nan".
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PairReport r = Report(Pair({nan, 0}, 0, {1, 1}));
    for (const FaceChoiceStep& s : ExplainFaceChoice(r)) {
        EXPECT_FALSE(s.won);
        EXPECT_NE(s.numbers.find("? no: "), std::string::npos) << s.numbers;
    }
}

TEST(InspectFaceChoice, FaceOfMarkAndTheFaceRowsMarks) {
    // The default pair: A's +x face is the reference face, B to its right.
    const PairReport r = MakePairReport(InspectDefaultPair());
    ASSERT_EQ(ReportAxis(r), 1);
    struct Row {
        MarkRef mark;
        std::int32_t face;
    };
    const Row rows[] = {
        {{MarkKind::Edge, 0, 4}, 1}, {{MarkKind::Edge, 0, 2}, 1}, {{MarkKind::Edge, 0, 1}, 2},
        {{MarkKind::Edge, 0, 3}, 2}, {{MarkKind::Edge, 1, 2}, 3}, {{MarkKind::Edge, 1, 1}, 4},
        {{MarkKind::ReferenceFace}, 1}, {{MarkKind::Contact, -1, 0}, 0}, {{MarkKind::IncidentEdge}, 0},
        {{MarkKind::Edge, 2, 1}, 0}, {{MarkKind::Edge, 0, 5}, 0}, {{MarkKind::Edge, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(int(row.mark.kind)) + " " + std::to_string(row.mark.box) + " " +
                     std::to_string(row.mark.index));
        EXPECT_EQ(FaceOfMark(r, row.mark), row.face);
    }
    // A's x row is the reference face's; the others are the edge that looks
    // at the other box: A's -y side (B's centre has the smaller y), B's -x
    // and +y sides.
    EXPECT_EQ(FaceRowMark(r, 1), (MarkRef{MarkKind::ReferenceFace}));
    EXPECT_EQ(FaceRowMark(r, 2), (MarkRef{MarkKind::Edge, 0, 3}));
    EXPECT_EQ(FaceRowMark(r, 3), (MarkRef{MarkKind::Edge, 1, 2}));
    EXPECT_EQ(FaceRowMark(r, 4), (MarkRef{MarkKind::Edge, 1, 1}));
    EXPECT_EQ(FaceRowMark(r, 0).kind, MarkKind::None);
    EXPECT_EQ(FaceRowMark(r, 5).kind, MarkKind::None);
    for (std::int32_t face = 1; face <= 4; ++face) EXPECT_EQ(FaceOfMark(r, FaceRowMark(r, face)), face);
}

}  // namespace
