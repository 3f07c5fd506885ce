/*
 * Turns the face-choice trace of a pair report into readable steps, and maps between face numbers
 * and the marks drawn on the canvas. ExplainFaceChoice walks the trace's comparisons in order,
 * carrying the running best face and separation forward from FaceAX, and writes each comparison's
 * rule and numbers. The threshold and the outcome are read from the trace, while the half-extent
 * is worked out again here from the boxes. FaceOfMark and FaceRowMark go between faces 1-4 and
 * edge or reference-face marks, using the same box-and-axis numbering.
 */
#include <boxbed/inspect/model/InspectFaceChoice.hpp>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/detail/CollideRules.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/BoxCorners.hpp>
#include <boxbed/view/Marks.hpp>

namespace boxbed {

namespace {

// The half-extent the generator uses for a candidate face: half the box's
// size along that face's normal, rounded to single as it rounds it.
float HalfExtent(const std::array<Body, 2>& pair, std::int32_t face) {
    // A's faces come from box 0 and B's from box 1.
    const Body& box = pair[face == FaceAX || face == FaceAY ? 0 : 1];
    // An x face's normal runs along the box's x axis, so its extent is width.x; for example,
    // width.x 1.5 gives a half-extent of 0.75.
    const float size = face == FaceAX || face == FaceBX ? box.width.x : box.width.y;
    return ToSingle(0.5 * double(size));
}

// A factor inside a product: a negative one in brackets.
std::string Factor(float v) {
    const std::string s = ShownSingle(v);
    // For example, "-0.5" becomes "(-0.5)", while "0.75" is left as it is.
    return s[0] == '-' ? "(" + s + ")" : s;
}

// One function-local string holding the multiplication sign, built once and shared by every rule
// and numbers line.
const std::string& Times() {
    static const std::string times = "\u00d7";
    return times;
}

}  // namespace

std::vector<FaceChoiceStep> ExplainFaceChoice(const PairReport& report) {
    const CollideTrace& t = report.trace;
    // The function returns before building any text when the report has no face (axis 0).
    if (ReportAxis(report) == 0) return {};
    // Both tolerances are shown as doubles, and every step carries the same rule text.
    const std::string relative = ShownDouble(kRelativeTolerance), absolute = ShownDouble(kAbsoluteTolerance);
    const std::string rule =
        "wins when sep > " + relative + " " + Times() + " best + " + absolute + " " + Times() + " half-extent = threshold";
    std::vector<FaceChoiceStep> out;
    // The running best starts as FaceAX and its separation, the face taken before any comparison.
    std::int32_t bestFace = FaceAX;
    float best = t.faceA.x;
    for (const FaceComparison& c : t.comparisons) {
        FaceChoiceStep s;
        s.candidate = c.candidate;
        s.separation = c.separation;
        // The best is recorded before this comparison updates it, so each step shows what the
        // candidate competed against.
        s.bestFace = bestFace;
        s.best = best;
        s.halfExtent = HalfExtent(report.pair, c.candidate);
        // The threshold is copied from the trace rather than recomputed, so the printed value is
        // the one the generator compared.
        s.threshold = c.threshold;
        s.won = c.won;
        s.rule = rule;
        s.numbers = ShownSingle(c.separation) + " > " + relative + " " + Times() + " " + Factor(best) + " + " +
                    absolute + " " + Times() + " " + Factor(s.halfExtent) + " = " + ShownSingle(c.threshold) + "? " +
                    (c.won ? std::string("yes: ") + FaceAxisName(c.candidate) + " takes over from " +
                                 FaceAxisName(bestFace)
                           : std::string("no: ") + FaceAxisName(bestFace) + " stays");
        // The update comes after the text is built, so "takes over from" names the previous best.
        // For example, if FaceBX wins with -0.4 over FaceAX's -0.5, the next step's best is FaceBX
        // at -0.4.
        if (c.won) bestFace = c.candidate, best = c.separation;
        out.push_back(std::move(s));
    }
    return out;
}

std::int32_t FaceOfMark(const PairReport& r, const MarkRef& m) {
    if (m.kind == MarkKind::ReferenceFace) return ReportAxis(r);
    // Marks of any other kind, and edges outside boxes 0-1 or edges 1-4, give 0. Box 1, edge 3
    // gives 1 + 2 + 1 = 4; box 0, edge 2 gives 1.
    if (m.kind != MarkKind::Edge || m.box < 0 || m.box > 1 || m.index < 1 || m.index > 4) return 0;
    // Edges 1 and 3 are the box's y faces, 2 and 4 its x faces.
    return 1 + 2 * m.box + (m.index % 2 == 1 ? 1 : 0);
}

MarkRef FaceRowMark(const PairReport& r, std::int32_t face) {
    // A face outside 1-4 gives a default MarkRef.
    if (face < 1 || face > 4) return {};
    // The row of the chosen face stands for the reference-face mark, not for one of its edges.
    if (face == ReportAxis(r)) return MarkRef{MarkKind::ReferenceFace};
    // The face of that box, on that axis, that looks at the other box.
    const std::int32_t box = (face - 1) / 2;
    const bool yAxis = face % 2 == 0;
    const Body& me = r.pair[std::size_t(box)];
    const Body& other = r.pair[std::size_t(1 - box)];
    // The other box's centre in this box's own frame; the sign of its coordinate on the face's
    // axis says which side faces it.
    const DPoint seen = WorldToBox(me, double(other.position.x), double(other.position.y));
    const double along = yAxis ? seen.y : seen.x;
    // On the y axis, a non-negative coordinate picks edge 1 and a negative one edge 3; on x, edge
    // 4 or edge 2. A centre exactly on the axis picks 1 or 4.
    const std::int32_t edge = yAxis ? (along >= 0 ? 1 : 3) : (along >= 0 ? 4 : 2);
    return MarkRef{MarkKind::Edge, box, edge};
}

}  // namespace boxbed
