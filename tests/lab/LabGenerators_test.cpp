// The lab's generators: `rules` with the core's rules is `core` to the bit,
// other rules choose as they say, the peer's contacts as contacts, and the
// rules as the command line writes them.
#include <boxbed/lab/LabGenerators.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/LabFamilies.hpp>

#include "PairSamples.hpp"

namespace boxbed {
namespace {

// The core generator with default rules; the tests below run it directly or use it as the answer
// the other generators must match.
const LabGenerator kCore{LabGenerator::Core, "core", {}};

// Puts SampleBox's arguments in the order x, y, angle, width, height, so the peer's cases below
// read as one row each.
Body Box(float x, float y, float angle, float w, float h) { return SampleBox({x, y}, angle, {w, h}); }

// Two answers agree only if the count, the reference axis and both contact slots match bytewise,
// so leftover bytes in an unused slot also count as a difference.
bool SameContacts(const LabContacts& a, const LabContacts& b) {
    return a.count == b.count && a.axis == b.axis &&
           std::memcmp(a.contacts.data(), b.contacts.data(), sizeof a.contacts) == 0;
}

// On every family: rules1 with the core's rules is core, contacts, features
// and reference face, bit for bit.
TEST(LabGenerators, RulesWithTheCoresRulesAreTheCore) {
    // The core's rules are spelled out and checked against the default-constructed rules first, so
    // a mismatch in the loop points at the rules path rather than at a misread string.
    const std::optional<FaceChoiceRules> spelled = ParseFaceChoiceRules("1.02,0.01,own");
    ASSERT_TRUE(spelled);
    ASSERT_EQ(*spelled, FaceChoiceRules{});
    const LabGenerator rules{LabGenerator::Rules, "rules1", *spelled};
    int failures = 0, withContacts = 0;
    for (const LabFamily f : kLabFamilies)
        for (std::uint64_t i = 0; i < 3000; ++i) {
            const auto pair = LabFamilyPair(f, 21, i);
            const LabContacts core = RunLabGenerator(kCore, pair), other = RunLabGenerator(rules, pair);
            withContacts += core.count > 0;
            if (!SameContacts(core, other)) {
                ADD_FAILURE() << LabFamilyName(f) << " #" << i << ": core " << core.count << " on "
                              << FaceAxisName(core.axis) << ", rules1 " << other.count << " on "
                              << FaceAxisName(other.axis) << "\n  " << FormatCasePair(pair[0], pair[1]);
                // Stops the whole test after five mismatches, so one broken rule does not flood
                // the log.
                if (++failures == 5) return;
            }
        }
    // Guards against an empty pass: of the 27000 pairs (nine families of 3000), more than 9000
    // must have contacts for bit-equality to mean much.
    EXPECT_GT(withContacts, 9000);
}

// The core's contacts are CollideBoxes' own, and its face is the one a case
// line records for the pair.
TEST(LabGenerators, CoreIsCollideBoxes) {
    for (const LabFamily f : kLabFamilies)
        for (std::uint64_t i = 0; i < 200; ++i) {
            const auto pair = LabFamilyPair(f, 4, i);
            std::array<Contact, 2> direct{};
            const std::int32_t n = CollideBoxes(direct, pair[0], pair[1]);
            const LabContacts got = RunLabGenerator(kCore, pair);
            ASSERT_EQ(got.count, n);
            // Only the first n contacts are compared, since slots past the count carry no meaning.
            EXPECT_EQ(std::memcmp(got.contacts.data(), direct.data(), sizeof(Contact) * std::size_t(n)), 0);
            // The case line's recorded axis stands for the core's reference face, so the
            // generator's axis must be the one a case line stores for the same pair.
            const std::optional<CaseLine> line = ParseCaseLine(FormatCaseLine(pair[0], pair[1]));
            ASSERT_TRUE(line);
            EXPECT_EQ(got.axis, line->axis) << FormatCasePair(pair[0], pair[1]);
            EXPECT_TRUE(got.hasFeatures);
        }
}

// The contacts-only call gives what the full one does, for every kind.
TEST(LabGenerators, ContactsAloneAreTheSame) {
    // Core, plain rules and the peer; the loop skips any kind this build cannot run.
    const LabGenerator generators[] = {kCore, {LabGenerator::Rules, "rules1", {1.0, 0, FaceScale::None}},
                                       {LabGenerator::Chipmunk, "chipmunk", {}}};
    for (const LabGenerator& g : generators) {
        if (!LabGeneratorAvailable(g.kind)) continue;
        for (std::uint64_t i = 0; i < 300; ++i) {
            const auto pair = LabFamilyPair(LabFamily::Random, 9, i);
            std::array<Contact, 2> alone{};
            const std::int32_t n = RunLabGeneratorContacts(g, pair, alone);
            const LabContacts full = RunLabGenerator(g, pair);
            ASSERT_EQ(n, full.count) << g.name;
            EXPECT_EQ(std::memcmp(alone.data(), full.contacts.data(), sizeof(Contact) * std::size_t(n)), 0) << g.name;
        }
    }
}

// 1.0,0,none takes the face of largest separation (the first of equals), on
// every pair that reaches the choice.
TEST(LabGenerators, PlainRulesTakeTheFaceOfLargestSeparation) {
    const LabGenerator plain{LabGenerator::Rules, "rules1", {1.0, 0, FaceScale::None}};
    int differs = 0;
    for (const LabFamily f : kLabFamilies)
        for (std::uint64_t i = 0; i < 1000; ++i) {
            const auto pair = LabFamilyPair(f, 2, i);
            std::array<Contact, 2> unused{};
            CollideTrace t;
            CollideBoxesReference(unused, pair[0], pair[1], t, plain.rules);
            // Axis 0 means the pair never reached the face choice, so there is no chosen face to
            // check.
            if (t.axis == 0) continue;
            const float separations[] = {t.faceA.x, t.faceA.y, t.faceB.x, t.faceB.y};
            std::int32_t best = FaceAX;
            for (std::int32_t a = FaceAY; a <= FaceBY; ++a)
                if (separations[a - 1] > separations[best - 1]) best = a;
            ASSERT_EQ(t.axis, best) << FormatCasePair(pair[0], pair[1]);
            // Counting where the core chooses differently; more than 50 shows the plain rules are
            // not just the core again.
            differs += RunLabGenerator(kCore, pair).axis != best;
        }
    // ... which the core's bias does not always do.
    EXPECT_GT(differs, 50);
}

// The peer: its points as contacts, the normal from A towards B, its depths
// as separations, no features and no reference face.
TEST(LabGenerators, ChipmunkAsContacts) {
    if (!LabGeneratorAvailable(LabGenerator::Chipmunk)) GTEST_SKIP() << "built without Chipmunk2D";
    const LabGenerator peer{LabGenerator::Chipmunk, "chipmunk", {}};
    struct Case {
        const char* what;
        Body a, b;
        Vec2 normal;
    };
    // 2x2 boxes with centres 1.5 apart on one axis share 2 - 1.5 = 0.5 along it, hence separation
    // -0.5 at both points; the small offset on the other axis keeps two contacts.
    const Case cases[] = {
        {"B right", Box(0, 0, 0, 2, 2), Box(1.5f, 0, 0, 2, 2), {1, 0}},
        {"B left", Box(0, 0, 0, 2, 2), Box(-1.5f, 0.2f, 0, 2, 2), {-1, 0}},
        {"B above", Box(0, 0, 0, 2, 2), Box(0.3f, 1.5f, 0, 2, 2), {0, 1}},
    };
    for (const Case& c : cases) {
        const LabContacts got = RunLabGenerator(peer, {c.a, c.b});
        ASSERT_EQ(got.count, 2) << c.what;
        EXPECT_FALSE(got.hasFeatures);
        EXPECT_EQ(got.axis, 0);
        for (std::int32_t k = 0; k < got.count; ++k) {
            const Contact& contact = got.contacts[std::size_t(k)];
            EXPECT_NEAR(contact.normal.x, c.normal.x, 1e-6) << c.what;
            EXPECT_NEAR(contact.normal.y, c.normal.y, 1e-6) << c.what;
            EXPECT_NEAR(contact.separation, -0.5f, 1e-6) << c.what;
            // The peer gives no feature keys, so every edge number must be left at zero.
            EXPECT_EQ(contact.feature.inEdgeA + contact.feature.outEdgeA + contact.feature.inEdgeB +
                          contact.feature.outEdgeB,
                      0);
        }
    }
    // Apart: nothing. Not finite: declined, and why.
    EXPECT_EQ(RunLabGenerator(peer, {Box(0, 0, 0, 2, 2), Box(3, 0, 0, 2, 2)}).count, 0);
    // A NaN position is declined rather than answered: no contacts, and a reason in skipped.
    const LabContacts declined = RunLabGenerator(peer, {Box(NAN, 0, 0, 2, 2), Box(1, 0, 0, 2, 2)});
    EXPECT_EQ(declined.count, 0);
    EXPECT_FALSE(declined.skipped.empty());
}

TEST(LabGenerators, ReadsRules) {
    struct Good {
        const char* text;
        FaceChoiceRules rules;
        const char* written;
    };
    // Each spelling must read, write back in a canonical form ("1.0" as "1", "1e-3" as "0.001"),
    // and read again to the same rules.
    const Good good[] = {
        {"1.02,0.01,own", {1.02, 0.01, FaceScale::Own}, "1.02,0.01,own"},
        {"1.0,0,none", {1.0, 0, FaceScale::None}, "1,0,none"},
        {"1.02,0.01,larger", {1.02, 0.01, FaceScale::Larger}, "1.02,0.01,larger"},
        {"1.05,1e-3,smaller", {1.05, 0.001, FaceScale::Smaller}, "1.05,0.001,smaller"},
        {"0,0,own", {0, 0, FaceScale::Own}, "0,0,own"},
    };
    for (const Good& g : good) {
        const std::optional<FaceChoiceRules> read = ParseFaceChoiceRules(g.text);
        ASSERT_TRUE(read) << g.text;
        EXPECT_EQ(*read, g.rules) << g.text;
        EXPECT_EQ(FormatFaceChoiceRules(*read), g.written);
        EXPECT_EQ(ParseFaceChoiceRules(FormatFaceChoiceRules(*read)), read) << g.text;
    }
    struct Bad {
        const char* text;
        const char* message;  // a part of it
    };
    // Wrong field counts are reported against the REL,ABS,SCALE form; the other errors name the
    // field and quote its value, and " 1" and "Own" show that the parser neither trims spaces nor
    // ignores case.
    const Bad bad[] = {
        {"", "REL,ABS,SCALE"},
        {"1.0,0", "REL,ABS,SCALE"},
        {"1.0,0,none,1", "REL,ABS,SCALE"},
        {"x,0,none", "relative tolerance \"x\""},
        {"1.0,,none", "absolute tolerance \"\""},
        {"-1,0,none", "not negative"},
        {"1,-0.5,none", "not negative"},
        {"nan,0,none", "finite"},
        {"1,inf,none", "finite"},
        {"1 ,0,none", "relative tolerance"},
        {"1,0,Own", "scale \"Own\": own, larger, smaller or none"},
        {"1,0,", "scale"},
    };
    for (const Bad& b : bad) {
        std::string error;
        // The parser reports failure as an empty optional and writes the reason through the error
        // pointer.
        EXPECT_FALSE(ParseFaceChoiceRules(b.text, &error)) << b.text;
        EXPECT_NE(error.find(b.message), std::string::npos) << b.text << ": " << error;
    }
}

}  // namespace
}  // namespace boxbed
