// Box pairs for the tests that hold two contact generators equal: ordinary
// overlapping pairs, the shapes where choices tie or flip, and hostile values
// (NaN, infinities, signed zeros, subnormals, huge and tiny sizes, angles
// near and beyond the fast trig range).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct BoxPair {
    Body a;
    Body b;
};

// A zero-filled body with the three fields the contact generator reads.
Body SampleBox(Vec2 position, float rotation, Vec2 width);

// `count` pairs made from `seed`, the same ones on every run. Every kind of
// pair comes round again and again, so any prefix of a few hundred pairs
// holds each of them.
std::vector<BoxPair> SamplePairs(std::size_t count, std::uint32_t seed);

// The values the hostile pairs draw from, for tests that want them directly.
const std::vector<float>& HostileSingles();
const std::vector<float>& HostileAngles();

// Whole pairs that once slipped through, each in every sample of ten or more.
const std::vector<BoxPair>& HostilePairs();

// Pairs whose relative turn is within two ulps of an odd multiple of pi/4,
// where the face choice ties (the first is the same hand-found pair every
// time). SamplePairs mixes them in: one pair in twenty.
std::vector<BoxPair> NearOddQuarterTurnPairs(std::size_t count, std::uint32_t seed);

// The pair as a case line, for failure messages: it can be pasted into the
// inspector or into cases.txt as it stands.
std::string DescribePair(const Body& a, const Body& b);

}  // namespace boxbed
