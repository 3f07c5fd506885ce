/*
 * Explains step by step how the collider chose its reference face by replaying the comparisons
 * recorded in a PairReport's trace. It starts from face AX with A's x separation as the best. For
 * each candidate it records the best so far, the half-extent, the threshold and whether the
 * candidate won, with the rule and the filled-in numbers as text.
 */
#include <boxbed/inspect/InspectFaceChoice.hpp>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/detail/CollideRules.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/view/Marks.hpp>

namespace boxbed {

namespace {

// The half-extent the generator uses for a candidate face: half the box's
// size along that face's normal, rounded to single as it rounds it.
float HalfExtent(const std::array<Body, 2>& pair, std::int32_t face) {
    // Faces AX and AY belong to box A and BX and BY to box B. X faces use the width's x and Y
    // faces its y.
    const Body& box = pair[face == FaceAX || face == FaceAY ? 0 : 1];
    const float size = face == FaceAX || face == FaceBX ? box.width.x : box.width.y;
    return ToSingle(0.5 * double(size));
}

// A factor inside a product: a negative one in brackets.
std::string Factor(float v) {
    const std::string s = ShownSingle(v);
    // For example -0.25 is shown as (-0.25), so that "× (-0.25)" does not read as a subtraction.
    return s[0] == '-' ? "(" + s + ")" : s;
}

const std::string& Times() {
    static const std::string times = "\u00d7";
    return times;
}

}  // namespace

std::vector<FaceChoiceStep> ExplainFaceChoice(const PairReport& report) {
    const CollideTrace& t = report.trace;
    // A separated pair has no reference face, so there is nothing to explain.
    if (ReportAxis(report) == 0) return {};
    const std::string relative = ShownDouble(kRelativeTolerance), absolute = ShownDouble(kAbsoluteTolerance);
    const std::string rule =
        "wins when sep > " + relative + " " + Times() + " best + " + absolute + " " + Times() + " half-extent = threshold";
    std::vector<FaceChoiceStep> out;
    std::int32_t bestFace = FaceAX;
    float best = t.faceA.x;
    for (const FaceComparison& c : t.comparisons) {
        FaceChoiceStep s;
        s.candidate = c.candidate;
        s.separation = c.separation;
        s.bestFace = bestFace;
        s.best = best;
        s.halfExtent = HalfExtent(report.pair, c.candidate);
        s.threshold = c.threshold;
        s.won = c.won;
        s.rule = rule;
        s.numbers = ShownSingle(c.separation) + " > " + relative + " " + Times() + " " + Factor(best) + " + " +
                    absolute + " " + Times() + " " + Factor(s.halfExtent) + " = " + ShownSingle(c.threshold) + "? " +
                    (c.won ? std::string("yes: ") + FaceAxisName(c.candidate) + " takes over from " +
                                 FaceAxisName(bestFace)
                           : std::string("no: ") + FaceAxisName(bestFace) + " stays");
        // Each step keeps the best from before its comparison. Only afterwards does a winner
        // become the best for the next candidate.
        if (c.won) bestFace = c.candidate, best = c.separation;
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace boxbed
