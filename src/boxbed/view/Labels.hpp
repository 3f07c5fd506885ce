// Labels: where the canvas's labels go. Each label has an anchor (the
// thing it names) and tries a few spots around it, nearest and most natural
// first; it takes the first spot that overlaps no earlier label and no mark,
// and is left out when none is free. A label that had to move away from its
// first spot gets a thin leader line back to its anchor. Plain geometry in
// window pixels: the window and the batch pictures lay out the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boxbed/view/Camera.hpp>

namespace boxbed {

// A rectangle in window pixels, x0 <= x1 and y0 <= y1.
struct DRect {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const DRect&) const = default;
};

// Whether two rectangles share more than an edge.
bool RectsOverlap(const DRect& a, const DRect& b);
// Whether the segment a-b passes through the rectangle.
bool SegmentCrossesRect(DPoint a, DPoint b, const DRect& r);
// Cuts a-b to its part inside the rectangle; false when there is none.
bool ClipSegmentToRect(DPoint& a, DPoint& b, const DRect& r);

// The pixel size of a text as drawn: width and height.
using TextMeasure = std::function<DPoint(std::string_view)>;
// A fair estimate of the inspector's font (DejaVu Sans, 15 px at a scale of
// 1), a little generous so that drawn text stays inside its rectangle; a
// newline starts another line.
DPoint EstimateTextSize(std::string_view text, double uiScale);

// The dark plate around a label's text, on each side, in pixels at scale 1.
inline constexpr double kLabelPadX = 3, kLabelPadY = 1;
// The free space kept between labels and marks, in pixels at scale 1.
inline constexpr double kLabelGap = 2;

struct LabelRequest {
    DPoint anchor{};        // the point it names; its leader ends there
    DPoint direction{0, -1};  // where it would rather sit, seen from the anchor
    double offset = 0;      // pixels between the anchor and the plate's near side
    DPoint size{};          // the plate's width and height
    bool movable = true;    // false: centred on its anchor or left out
};

struct LabelPlace {
    bool placed = false;
    bool moved = false;  // not at its first spot: draw a leader
    DRect rect{};        // the plate
};

// Obstacles the labels keep clear of: rectangles (marks, banners, earlier
// fixed text) and segments (normals, arrows).
struct LabelObstacles {
    std::vector<DRect> rects;
    std::vector<std::pair<DPoint, DPoint>> segments;
};

// Places the labels in order, each clear of the obstacles and of the labels
// placed before it, and inside `bounds`.
std::vector<LabelPlace> LayoutLabels(const std::vector<LabelRequest>& labels, const LabelObstacles& obstacles,
                                     const DRect& bounds, double uiScale);

// The point of `r` nearest to `p` (p itself when inside).
DPoint NearestOnRect(const DRect& r, DPoint p);

}  // namespace boxbed
