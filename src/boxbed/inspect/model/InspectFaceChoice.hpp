// InspectFaceChoice: why the generator took its reference face. FaceAX is
// taken first; each later face takes over only when its separation beats a
// threshold made from the best separation so far and the candidate's own
// half-extent. This spells each comparison out with its numbers, taken from
// the generator's trace and the rules' own constants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boxbed/view/Marks.hpp>
#include <boxbed/inspect/model/PairReport.hpp>

namespace boxbed {

struct FaceChoiceStep {
    std::int32_t candidate = 0;  // FaceAY, FaceBX or FaceBY
    float separation = 0;        // the candidate's face separation
    std::int32_t bestFace = 0;   // the face chosen before this comparison
    float best = 0;              // its separation
    float halfExtent = 0;        // the candidate's half-extent along its normal
    float threshold = 0;         // what it had to beat, as the generator computed it
    bool won = false;
    // "wins when sep > 1.02 × best + 0.01 × half-extent = threshold"
    std::string rule;
    // The same with the numbers, and the outcome:
    // "-0.4 > 1.02 × (-0.5) + 0.01 × 0.75 = -0.5025? yes: FaceBX takes over from FaceAX"
    std::string numbers;
};

// The three comparisons in the generator's order; empty when a face
// separation shows the boxes apart (no face is chosen then).
std::vector<FaceChoiceStep> ExplainFaceChoice(const PairReport& report);

// The face (FaceAX .. FaceBY, 1-4) a mark lies on: an edge's axis, the
// reference face's; 0 for other marks.
std::int32_t FaceOfMark(const PairReport& report, const MarkRef& mark);
// The mark the faces table's row for `face` stands for: the reference face
// on its own row, else that box's edge on that axis that looks at the other.
MarkRef FaceRowMark(const PairReport& report, std::int32_t face);

}  // namespace boxbed
