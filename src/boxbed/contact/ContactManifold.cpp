/*
 * Converts between CollideBoxes' Contact records and the C manifold. ContactsToManifold packs up
 * to two contacts, takes the one shared normal from the first and turns each feature into a key.
 * ManifoldToContacts rebuilds the records and derives the tangent from the normal.
 */
#include <boxbed/contact/ContactManifold.hpp>

#include <algorithm>
#include <cassert>
#include <cstddef>

#include <boxbed/math/detail/MathInline.hpp>

namespace boxbed {

boxbed_manifold ContactsToManifold(std::span<const Contact> contacts, std::int32_t count) {
    assert(count >= 0 && count <= 2 && std::size_t(count) <= contacts.size() &&
           "ContactsToManifold: the count is not that of the contacts given");
    // In release builds the count is clamped: a count of 3 with two contacts gives 2, and -1 gives
    // 0.
    const std::size_t n = std::min({std::size_t(std::clamp(count, 0, 2)), contacts.size()});
    // Zeroed so the normal and the unused points stay 0 when fewer than two points are given.
    boxbed_manifold m{};
    m.count = std::int32_t(n);
    if (n > 0) {
        m.nx = contacts[0].normal.x;
        m.ny = contacts[0].normal.y;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Contact& c = contacts[i];
        m.points[i] = {c.position.x, c.position.y, c.separation, FeatureKey(c.feature)};
    }
    return m;
}

std::int32_t ManifoldToContacts(const boxbed_manifold& manifold, std::span<Contact> contacts) {
    assert(manifold.count >= 0 && manifold.count <= 2 && "ManifoldToContacts: a manifold holds 0, 1 or 2 points");
    assert(std::size_t(std::clamp(manifold.count, 0, 2)) <= contacts.size() &&
           "ManifoldToContacts contact list too short");
    const std::size_t n = std::min(std::size_t(std::clamp(manifold.count, 0, 2)), contacts.size());
    const Vec2 normal{manifold.nx, manifold.ny};
    // The generator's own tangent: the normal crossed with 1.
    const Vec2 tangent = detail::Vec2CrossScalar(normal, 1.0f);
    for (std::size_t i = 0; i < n; ++i) {
        const boxbed_point& p = manifold.points[i];
        // Zeroed so the reserved words come out 0; contacts past n are left untouched.
        Contact c{};
        c.position = {p.x, p.y};
        c.normal = normal;
        c.tangent = tangent;
        c.separation = p.separation;
        c.feature = FeatureOfKey(p.feature);
        contacts[i] = c;
    }
    return std::int32_t(n);
}

}  // namespace boxbed
