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

// CollideBoxes on pairs (a[i], b[i]), each pair's contacts as a manifold,
// written straight into out[i]: CollideBoxPairManifolds' scalar level.
void CollideBodyPairManifolds(const Body* a, const Body* b, boxbed_manifold* out, std::size_t n);

// The same for CollideIndexedManifolds: each pair's contacts as a manifold.
void CollideIndexedPoseManifolds(const BoxPose* poses, std::uint32_t count, const BodyPair* pairs,
                                 boxbed_manifold* out, std::size_t n);

// The data floor of CollideIndexedPairs and of CollideIndexedManifolds, for
// the benchmark: the same step on `level` (the scalar level: the kernel on
// one lane) with every decision taken from known[i], pair i's count from a
// run of the real thing, and every value stored one the step loaded, as it
// is. Only the time means anything: the data moved, the poses loaded and the
// indices checked, the touching pairs packed and loaded again, the results
// stored. Returns the pairs done; 0 in a build without the lanes.
std::size_t CollideIndexedFloor(std::span<const BoxPose> poses, std::span<const BodyPair> pairs,
                                std::span<const std::int32_t> known, std::span<Contact> contacts,
                                std::span<std::int32_t> counts, SimdLevel level);
std::size_t CollideIndexedManifoldFloor(std::span<const BoxPose> poses, std::span<const BodyPair> pairs,
                                        std::span<const std::int32_t> known, std::span<boxbed_manifold> out,
                                        SimdLevel level);

// CollideBoxPairs' kernel at a width of one lane, as CollideBoxPairs is called
// (no assertions). The scalar level uses CollideBoxes' own form instead, which
// is faster; this is kept for the agreement tests and the benchmark that
// show both.
std::size_t CollidePairsOnOneLane(std::span<const Body> a, std::span<const Body> b, std::span<Contact> contacts,
                                  std::span<std::int32_t> counts);

}  // namespace boxbed
