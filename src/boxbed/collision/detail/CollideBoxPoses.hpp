// Poses, and the generator on them for the batch's pair-at-a-time level
// (CollideBoxes' own form, on the poses of each pair's two bodies), and the
// batch's kernel on one lane. Not installed.
#pragma once

#include <cstdint>
#include <span>

#include <boxbed/collision/CollideBoxPairs.hpp>
#include <boxbed/contact/Contact.hpp>
#include <boxbed/math/detail/FastTrig.hpp>

namespace boxbed {

struct Body;

// A body's pose: its sine and cosine by SinCosSingle, half its width.
BoxPose MakeBoxPose(const Body& body);

// The pose of a body whose sine and cosine are made already.
BoxPose BoxPoseOf(const Body& body, SinCos rotation);

// CollideIndexedPairs' scalar level, past its checks: for each pair, the
// count CollideBoxes gives for the bodies its poses were made from, and its
// contacts at contacts[2 i]; a pair with an index not below `count`, the
// count 0. One loop beside CollideBoxes' form, so that the form is inlined
// into it rather than called a pair at a time.
void CollideIndexedPoses(const BoxPose* poses, std::uint32_t count, const BodyPair* pairs, Contact* contacts,
                         std::int32_t* counts, std::size_t n);

// CollideBoxPairs' kernel at a width of one lane, as CollideBoxPairs is called
// (no assertions). The scalar level uses CollideBoxes' own form instead, which
// is faster; this is kept for the agreement tests and the benchmark that
// show both.
std::size_t CollidePairsOnOneLane(std::span<const Body> a, std::span<const Body> b, std::span<Contact> contacts,
                                  std::span<std::int32_t> counts);

}  // namespace boxbed
