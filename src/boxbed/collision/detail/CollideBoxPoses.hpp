// The generator on two boxes' poses, for the batch's pair-at-a-time level
// (CollideBoxes is this on the poses of its two bodies), and the batch's
// kernel on one lane. Not installed.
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

// CollideBoxes(contacts, a, b) for the bodies the poses were made from.
std::int32_t CollideBoxPoses(std::span<Contact> contacts, const BoxPose& a, const BoxPose& b);

// CollideBoxPairs' kernel at a width of one lane, as CollideBoxPairs is called
// (no assertions). The scalar level uses CollideBoxes' own form instead, which
// is faster; this is kept for the agreement tests and the benchmark that
// show both.
std::size_t CollidePairsOnOneLane(std::span<const Body> a, std::span<const Body> b, std::span<Contact> contacts,
                                  std::span<std::int32_t> counts);

}  // namespace boxbed
