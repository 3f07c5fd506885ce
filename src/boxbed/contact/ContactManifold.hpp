// ContactManifold: the core's contacts of one pair as the 44-byte manifold of
// <boxbed/contender.h>, which bulk callers receive, and back.
#pragma once

#include <cstdint>
#include <span>

#include <boxbed/contact/Contact.hpp>
#include <boxbed/contender.h>

namespace boxbed {

static_assert(sizeof(boxbed_point) == 16 && sizeof(boxbed_manifold) == 44);

// The four edge numbers of a feature, a byte each (see BOXBED_FEATURE_KEY).
// Inline: the generator packs every point's key with it.
inline std::uint32_t FeatureKey(const ContactFeature& f) {
    return BOXBED_FEATURE_KEY(f.inEdgeA, f.outEdgeA, f.inEdgeB, f.outEdgeB);
}

// The feature whose key that is; extra 0.
inline ContactFeature FeatureOfKey(std::uint32_t key) {
    const auto edge = [key](int shift) { return std::int32_t((key >> shift) & 0xFFu); };
    return {edge(0), edge(8), edge(16), edge(24), 0};
}

// The first `count` of `contacts` (0, 1 or 2, as CollideBoxes returns) as one
// manifold: positions, separations and the normal are the same singles, each
// point's key packs its feature's edge numbers. The normal and the points
// past the count are zero. Nothing is lost but the tangent, which follows
// from the normal, and the words the generator never writes.
//
// A count outside 0 .. min(2, contacts.size()) is a caller error: an
// assertion in debug builds; otherwise it is clamped into that range.
boxbed_manifold ContactsToManifold(std::span<const Contact> contacts, std::int32_t count);

// A manifold's points back as Contact records, contacts[0 .. count-1]: the
// position, separation, normal and feature of each, the tangent made from
// the normal as the generator makes it, the reserved words and the feature's
// extra zero. Returns the count written. A count outside 0 .. 2, or a list
// too short for it, is a caller error: an assertion in debug builds;
// otherwise only the points that fit are written.
std::int32_t ManifoldToContacts(const boxbed_manifold& manifold, std::span<Contact> contacts);

}  // namespace boxbed
