// InspectView: how an inspector state looks. The boxes are quads, the
// contact anatomy is drawn over them with lines, and the figures are text.
// Draws through the open Device at ScreenCenter plus world coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/inspect/InspectState.hpp>

namespace boxbed {

// Colours (0xAARRGGBB), public so that tests can look for them.
constexpr std::uint32_t kInspectBackground = 0xFF101820u;
constexpr std::uint32_t kInspectBoxColor[2] = {0xFF2E5F99u, 0xFF99602Eu};  // A blue, B brown
constexpr std::uint32_t kInspectSelected = 0xFFFFFFFFu;   // outline of the selected box
constexpr std::uint32_t kInspectReference = 0xFF00FFFFu;  // reference face, cyan
constexpr std::uint32_t kInspectIncident = 0xFFFF40FFu;   // incident edge, magenta
constexpr std::uint32_t kInspectSideLine = 0xFFB0B0B0u;   // the two clipping side lines, grey
constexpr std::uint32_t kInspectContact = 0xFFFFFF00u;    // contact crosses, yellow
constexpr std::uint32_t kInspectNormal = 0xFFFF3030u;     // contact normals, red
constexpr std::uint32_t kInspectText = 0xFFE8E8E8u;
constexpr std::uint32_t kInspectHelpPanel = 0xFF000000u;

// Marker sizes in pixels.
constexpr float kContactCrossHalf = 5.0f;
constexpr float kNormalLength = 24.0f;
constexpr float kSideLineReach = 60.0f;  // each way from the face's corner

// What the generator made of a pair, as the picture shows it: its stages,
// its contacts, and the reference face's two corners (on the negative and
// the positive side) when it got that far.
struct InspectAnatomy {
    CollideTrace trace;
    std::array<Contact, 2> contacts;
    Vec2 faceStart, faceEnd;
};

// The anatomy of the pair (a as CollideBoxes' first body).
InspectAnatomy InspectPairAnatomy(const Body& a, const Body& b);

// The figures shown in the top-left corner, one string per line; the first
// is drawn large.
std::vector<std::string> InspectorTextLines(const InspectorState& state, const InspectAnatomy& anatomy);

// The controls, as the help overlay and --help show them.
const std::vector<std::string>& InspectorHelpLines();

// "2 contacts - boxbed-inspect": the window title for a count.
std::string InspectorTitle(std::int32_t count);

// A world point on the screen.
Vec2 WorldToScreen(Vec2 world);

// Draws the whole picture of `state` (after the caller's Clear).
void DrawInspector(const InspectorState& state);

}  // namespace boxbed
