// modCollide: segment clipping, the incident edge and the box-versus-box
// contact generator.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include <boxbed/contact/Contact.hpp>
#include <boxbed/math/Math.hpp>

namespace boxbed {

struct Body;

// Reference axes as the generator numbers them.
inline constexpr std::int32_t FaceAX = 1;
inline constexpr std::int32_t FaceAY = 2;
inline constexpr std::int32_t FaceBX = 3;
inline constexpr std::int32_t FaceBY = 4;

// Writes to c[0] and c[1] the end points (world coordinates, with their
// inEdgeB/outEdgeB) of the incident box's edge that faces `normal`, the
// reference face's outward normal. Other feature fields are left alone.
void FindIncidentEdge(std::span<ClipPoint> c, const Vec2& h, const Vec2& pos, const Mat2& rot,
                      const Vec2& normal);

// Clips the segment in[0]-in[1] to the side of the line dot(n, p) = offset
// where dot(n, p) - offset <= 0, adding the crossing point tagged with
// clipEdge. Writes out[0 .. count-1] only and returns count (0, 1 or 2).
std::int32_t ClipSegment(std::span<ClipPoint> out, std::span<const ClipPoint> in, const Vec2& n,
                         float offset, std::int32_t clipEdge);

// Contacts between boxes a and b, written to contacts[0 .. count-1]; returns
// count (0, 1 or 2). Nothing is written when the boxes are separated.
std::int32_t CollideBoxes(std::span<Contact> contacts, const Body& a, const Body& b);

}  // namespace boxbed
