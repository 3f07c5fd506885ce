// Marks: what the canvas's marks stand for, so that the canvas and the
// panel's tables can point at each other: the mark under the pointer, the
// exact values its tooltip shows, the peer's points numbered as the core's
// contacts they match, and numbers as the inspector shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boxbed/view/ViewPair.hpp>

namespace boxbed {

enum class MarkKind { None, Contact, Edge, ReferenceFace, IncidentEdge, PeerPoint, ContenderPoint };

// One thing a mark shows. A scene item that shows nothing of the pair (the
// grid, a label's plate) carries None.
struct MarkRef {
    MarkKind kind = MarkKind::None;
    std::int32_t box = -1;    // Edge: 0 for A, 1 for B; ContenderPoint: the contender's place in the report
    std::int32_t index = -1;  // Contact: its number; Edge: 1-4; PeerPoint: its place in the peer's list
    bool operator==(const MarkRef&) const = default;
};

struct Scene;

// The mark nearest to the window pixel (x, y), within `reach` pixels of its
// shape (a label counts as its mark); None when there is none. A label
// under the pointer wins; then contacts over the peer's points and points
// over lines when both are in reach; of marks equally near, the one drawn
// on top.
MarkRef MarkAt(const Scene& scene, double x, double y, double reach);

// The tooltip of a mark: what it is and its exact values, each single as the
// shortest decimal that reads back and in hex.
std::string MarkTooltip(const ViewPair& pair, const MarkRef& mark);

// For each of the peer's points, the number of the core's contact it stands
// beside (matched one to one by distance, nearest pairs first); -1 for a
// point left over. Empty without the peer.
std::vector<std::int32_t> MatchPeerToContacts(const ViewPair& pair);
// The number each peer point is labelled with ("p0" beside contact 0): its
// matched contact's, or for a point left over the next number not taken.
std::vector<std::int32_t> PeerLabelNumbers(const ViewPair& pair);

// A single as the panels show it: the shortest decimal that reads back as
// the same single, with zero always "0" (never "-0"); "nan", "inf", "-inf".
std::string ShownSingle(float v);
// A double the same way (shortest that reads back as the same double).
std::string ShownDouble(double v);
// "(x, y)" of ShownSingle.
std::string ShownVec(float x, float y);
// The exact single as a C hex float ("0x1.8p+3"); "-0x0p+0" for -0.
std::string HexSingle(float v);

}  // namespace boxbed
