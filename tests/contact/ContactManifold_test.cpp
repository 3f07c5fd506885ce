// The core's contacts as a manifold and back: nothing the generator writes
// is lost but the tangent, which comes back as the generator makes it.
#include <boxbed/contact/ContactManifold.hpp>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include <boxbed/collision/modCollide.hpp>

#include "PairSamples.hpp"

namespace boxbed {
namespace {

constexpr unsigned char kPattern = 0xA5;

std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

bool AllZero(const void* p, std::size_t bytes) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < bytes; ++i)
        if (b[i] != 0) return false;
    return true;
}

// A contact as the generator writes one, with values whose bits a careless
// copy would change: a NaN with a payload, a negative zero, a subnormal.
Contact MadeContact(float x, float y, float nx, float ny, float separation, ContactFeature f) {
    Contact c;
    std::memset(&c, kPattern, sizeof c);  // the generator never writes the reserved words
    c.position = {x, y};
    c.normal = {nx, ny};
    c.tangent = {1.0f * ny, -1.0f * nx};
    c.separation = separation;
    c.feature = f;
    return c;
}

TEST(FeatureKey, PacksTheFourEdgesAByteEach) {
    struct Case {
        ContactFeature f;
        std::uint32_t key;
    } cases[] = {
        {{0, 0, 0, 0, 0}, 0u},
        {{1, 2, 3, 4, 0}, 0x04030201u},
        {{4, 0, 0, 3, 0}, 0x03000004u},
        {{0, 0, 2, 1, 0}, 0x01020000u},
        {{3, 1, 0, 0, 77}, 0x00000103u},  // extra is not part of the key
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FeatureKey(c.f), c.key) << std::hex << c.key;
        EXPECT_EQ(FeatureKey(c.f), BOXBED_FEATURE_KEY(c.f.inEdgeA, c.f.outEdgeA, c.f.inEdgeB, c.f.outEdgeB));
        const ContactFeature back = FeatureOfKey(c.key);
        EXPECT_EQ(back.inEdgeA, c.f.inEdgeA);
        EXPECT_EQ(back.outEdgeA, c.f.outEdgeA);
        EXPECT_EQ(back.inEdgeB, c.f.inEdgeB);
        EXPECT_EQ(back.outEdgeB, c.f.outEdgeB);
        EXPECT_EQ(back.extra, 0);
    }
}

TEST(ContactsToManifold, KeepsEveryBitAndZeroesWhatThereIsNot) {
    const float nan = std::bit_cast<float>(0x7FC01234u);
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::array<Contact, 2> contacts = {MadeContact(nan, -0.0f, -0.0f, -1.0f, -tiny, {2, 0, 0, 3, 9}),
                                             MadeContact(1.5f, -2.25f, -0.0f, -1.0f, 0.0f, {0, 0, 4, 1, 9})};
    for (const std::int32_t count : {0, 1, 2}) {
        SCOPED_TRACE(count);
        const boxbed_manifold m = ContactsToManifold(contacts, count);
        EXPECT_EQ(m.count, count);
        if (count == 0) {
            EXPECT_TRUE(AllZero(&m, sizeof m));
            continue;
        }
        EXPECT_EQ(Bits(m.nx), Bits(-0.0f));
        EXPECT_EQ(Bits(m.ny), Bits(-1.0f));
        for (std::int32_t i = 0; i < count; ++i) {
            const Contact& c = contacts[std::size_t(i)];
            const boxbed_point& p = m.points[i];
            EXPECT_EQ(Bits(p.x), Bits(c.position.x));
            EXPECT_EQ(Bits(p.y), Bits(c.position.y));
            EXPECT_EQ(Bits(p.separation), Bits(c.separation));
            EXPECT_EQ(p.feature, FeatureKey(c.feature));
        }
        if (count == 1) {
            EXPECT_TRUE(AllZero(&m.points[1], sizeof m.points[1]));
        }
    }
}

TEST(ManifoldToContacts, GivesBackTheGeneratorsContacts) {
    // The generator's own contacts, through the manifold and back: the same
    // bytes but for the reserved words and the feature's extra, which the
    // generator never sets (zero here).
    int pairsWithContacts = 0;
    for (const BoxPair& pair : SamplePairs(20000, 404)) {
        std::array<Contact, 2> found;
        std::memset(found.data(), kPattern, sizeof found);
        const std::int32_t count = CollideBoxes(found, pair.a, pair.b);
        const boxbed_manifold m = ContactsToManifold(found, count);
        std::array<Contact, 2> back;
        std::memset(back.data(), kPattern, sizeof back);
        ASSERT_EQ(ManifoldToContacts(m, back), count);
        pairsWithContacts += count > 0;
        for (std::size_t i = 0; i < 2; ++i) {
            if (i < std::size_t(count)) {
                Contact expected = found[i];
                std::memset(expected.reserved, 0, sizeof expected.reserved);
                expected.feature.extra = 0;
                ASSERT_EQ(std::memcmp(&expected, &back[i], sizeof(Contact)), 0) << DescribePair(pair.a, pair.b);
            } else {
                // Nothing past the count is written.
                const auto* b = reinterpret_cast<const unsigned char*>(&back[i]);
                for (std::size_t k = 0; k < sizeof(Contact); ++k) ASSERT_EQ(b[k], kPattern);
            }
        }
    }
    EXPECT_GT(pairsWithContacts, 5000);
}

TEST(ManifoldToContacts, WritesOnlyWhatFits) {
    const std::array<Contact, 2> contacts = {MadeContact(1, 2, 0, 1, -0.5f, {1, 2, 3, 4, 0}),
                                             MadeContact(3, 4, 0, 1, -0.25f, {4, 3, 2, 1, 0})};
    boxbed_manifold m = ContactsToManifold(contacts, 2);
    std::array<Contact, 3> out;
    std::memset(out.data(), kPattern, sizeof out);
#ifdef NDEBUG
    // Release builds write the points that fit, and nothing past them.
    EXPECT_EQ(ManifoldToContacts(m, std::span(out).first(1)), 1);
    EXPECT_EQ(Bits(out[0].position.x), Bits(1.0f));
    const auto* rest = reinterpret_cast<const unsigned char*>(&out[1]);
    for (std::size_t k = 0; k < 2 * sizeof(Contact); ++k) EXPECT_EQ(rest[k], kPattern);
    // A count out of range is held to 0 .. 2.
    m.count = 7;
    EXPECT_EQ(ManifoldToContacts(m, out), 2);
    m.count = -1;
    EXPECT_EQ(ManifoldToContacts(m, out), 0);
    EXPECT_EQ(ContactsToManifold(contacts, 5).count, 2);
    EXPECT_EQ(ContactsToManifold(std::span(contacts).first(1), 2).count, 1);
#else
    EXPECT_DEATH(ManifoldToContacts(m, std::span(out).first(1)), "too short");
    m.count = 7;
    EXPECT_DEATH(ManifoldToContacts(m, out), "0, 1 or 2");
    EXPECT_DEATH(ContactsToManifold(contacts, 5), "ContactsToManifold");
#endif
}

}  // namespace
}  // namespace boxbed
