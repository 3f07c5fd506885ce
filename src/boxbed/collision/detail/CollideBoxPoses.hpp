// The generator on two boxes' poses, for the batch's pair-at-a-time level:
// CollideBoxes is this on the poses of its two bodies. Not installed.
#pragma once

#include <cstdint>
#include <span>

#include <boxbed/collision/CollideBoxPairs.hpp>
#include <boxbed/contact/Contact.hpp>

namespace boxbed {

struct Body;

// A body's pose: its sine and cosine by SinCosSingle, half its width.
BoxPose MakeBoxPose(const Body& body);

// CollideBoxes(contacts, a, b) for the bodies the poses were made from.
std::int32_t CollideBoxPoses(std::span<Contact> contacts, const BoxPose& a, const BoxPose& b);

}  // namespace boxbed
