// modArbiter: a pair of bodies with room for their contact points.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include <boxbed/contact/Contact.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

inline constexpr std::size_t kArbiterContacts = 33;

struct Arbiter {
    std::array<Contact, kArbiterContacts> contacts;
    std::uint32_t reservedA;  // kept, never read or written
    Body body1;               // the heavier body (copies, never written back)
    Body body2;
};

static_assert(sizeof(Arbiter) == 33 * 68 + 4 + 2 * 84);
static_assert(std::is_standard_layout_v<Arbiter> && std::is_trivial_v<Arbiter>);

// Stores copies of the pair, the strictly heavier one first; on equal masses
// the second argument comes first. Leaves contacts and reservedA alone.
void ArbiterInit(Arbiter& arb, const Body& b1, const Body& b2);

}  // namespace boxbed
