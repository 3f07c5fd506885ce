// Palette: the canvas's colours, chosen so that every mark stands out
// from whatever it is drawn on (the background, either box, where they
// overlap, and the exact overlap over any of these) by a contrast ratio of at least 3:1, and how that
// ratio is reckoned (relative luminance of sRGB colours).
#pragma once

#include <cstdint>

namespace boxbed {

struct Rgba {
    std::uint8_t r, g, b, a = 255;
    bool operator==(const Rgba&) const = default;
};

namespace Palette {
inline constexpr Rgba Background{0x12, 0x16, 0x1C};
inline constexpr Rgba Grid{0x26, 0x2D, 0x37};
inline constexpr Rgba GridMajor{0x33, 0x3C, 0x49};
inline constexpr Rgba Axis{0xB4, 0xBD, 0xCC};
inline constexpr Rgba BoxFill[2] = {{0x22, 0x46, 0x7A}, {0x6E, 0x42, 0x1B}};  // A blue, B brown
// Where the boxes overlap: B at half strength over A, so both are seen
// there; drawn as its own opaque colour so that pictures are exact.
inline constexpr Rgba BoxOverlap{0x48, 0x44, 0x4A};
inline constexpr Rgba BoxOutline[2] = {{0x9C, 0xC4, 0xFF}, {0xFF, 0xC3, 0x8A}};
inline constexpr Rgba Selected{0xFF, 0xFF, 0xFF};
inline constexpr Rgba ExactFill{0xFF, 0xFF, 0xFF, 36};  // translucent over the boxes
inline constexpr Rgba Reference{0x00, 0xE5, 0xFF};      // the reference face
inline constexpr Rgba SideLine{0xD0, 0xD0, 0xD0};       // the two side lines that clip
inline constexpr Rgba Incident{0xFF, 0xA3, 0xF0};       // the incident edge
inline constexpr Rgba Contact{0xFF, 0xE6, 0x00};        // the core's contacts
inline constexpr Rgba Normal{0xFF, 0xFF, 0xFF};         // their normals
inline constexpr Rgba ClipPoint{0xFF, 0xD2, 0x7A};      // points of the clipped segment
inline constexpr Rgba Dropped{0xFF, 0xB0, 0xB0};        // points dropped in front of the face
inline constexpr Rgba Peer{0x6B, 0xFF, 0x9C};           // the peer's contacts
inline constexpr Rgba Rules{0xD8, 0xB0, 0xFF};          // the reference generator under the Lab panel's rules
inline constexpr Rgba Referee{0xC8, 0xFF, 0x50};        // the referee's separating axis (the lab's report)
inline constexpr Rgba Halo{0x00, 0x00, 0x00};           // under every line, a pixel wider
inline constexpr Rgba LabelBack{0x00, 0x00, 0x00, 200}; // behind every label
inline constexpr Rgba Glow{0xFF, 0xFF, 0xFF, 70};       // around the highlighted mark
inline constexpr Rgba Text{0xF2, 0xF2, 0xF2};
// Grey text (what is missing or only a hint): 3:1 also on the panels'
// amber row highlight.
inline constexpr Rgba TextDim{0xB0, 0xB0, 0xB0};
inline constexpr Rgba FlagBack{0xB0, 0x10, 0x10};       // "overlap but no contacts", ...
inline constexpr Rgba WarnBack{0x7A, 0x55, 0x00};       // values the controls never produce
inline constexpr Rgba SweepMarker{0xFF, 0x8C, 0x1A};    // a sweep plot's current value: apart from data and grid
}  // namespace Palette

// `top` over `bottom` by top's alpha (the result is opaque).
Rgba Blend(Rgba top, Rgba bottom);
// Relative luminance, 0 (black) to 1 (white).
double Luminance(Rgba c);
// (lighter + 0.05) / (darker + 0.05): 1 to 21.
double ContrastRatio(Rgba a, Rgba b);

// What a mark may be drawn on: the background, either box, their overlap,
// and the exact overlap over each of these.
inline constexpr int kCanvasGroundCount = 7;
Rgba CanvasGround(int index);
// `colour` lightened towards white as little as it takes to stand 3:1 from
// every ground of the canvas (a contender's colour, chosen for a white page);
// a colour that already does is returned as it is.
Rgba OnCanvas(Rgba colour);

}  // namespace boxbed
