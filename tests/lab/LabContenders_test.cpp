// The lab's contenders: the one registry (core, rules:, chipmunk, recorded)
// and the record of each; `rules` with the core's rules is `core` to the bit,
// other rules choose as they say; the peer's contacts as contacts; a batch
// answers as the same pairs one at a time; the core's records and the
// interface's convert losslessly; the contract check; names; and the rules
// as the command line writes them.
#include <boxbed/lab/LabContenders.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <tuple>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabRun.hpp>

#include "PairSamples.hpp"

namespace boxbed {
namespace {

// Tests the lab's contender layer through a few helpers. Made builds a contender from a specifier
// and reports a failure without stopping the test. Ask creates a fresh instance and runs one pair
// through RunLabContender. SameContact and SameContacts compare answers bit for bit. The answer
// tests draw pairs from LabFamilyPair with a fixed seed and index, so every run sees the same
// boxes, and each sweep also sets a floor on how many pairs had contacts so that a sweep of
// separated boxes cannot pass trivially. Tests of a built-in that may be absent, such as chipmunk,
// ask LabContenderBuiltIn first and skip or continue, while the contract, conversion and rules
// tests call the free functions directly on hand-built values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Lets case tables write a box as five numbers (centre x and y, angle, then the two sizes in the
// order SampleBox takes them).
Body Box(float x, float y, float angle, float w, float h) { return SampleBox({x, y}, angle, {w, h}); }

// The order is the contender's place in a run, which the colour test shows picks its colour; on
// failure the specifier and reason are reported and a default LabContender is returned so the
// caller still has a value.
LabContender Made(const std::string& specifier, std::size_t order = 0) {
    std::string why;
    std::optional<LabContender> c = MakeLabContender(specifier, order, &why);
    EXPECT_TRUE(c) << specifier << ": " << why;
    return c ? *c : LabContender{};
}

// One pair through a fresh instance of the contender.
LabContacts Ask(const LabContender& c, const std::array<Body, 2>& pair, const CaseLine* recorded = nullptr) {
    // A failed create is reported and yields empty LabContacts; recorded is passed through for the
    // `recorded` contender, which reads its answer from that line rather than computing one.
    std::string why;
    const auto instance = c.create(why);
    EXPECT_TRUE(instance) << why;
    return instance ? RunLabContender(*instance, pair, recorded) : LabContacts{};
}

// Compares bit patterns, so a NaN equals itself only with the same payload, and 0.0 differs from
// -0.0, which == would treat as equal.
bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool SameContact(const Contact& a, const Contact& b) {
    return SameBits(a.position.x, b.position.x) && SameBits(a.position.y, b.position.y) &&
           SameBits(a.normal.x, b.normal.x) && SameBits(a.normal.y, b.normal.y) &&
           SameBits(a.separation, b.separation) && a.feature.inEdgeA == b.feature.inEdgeA &&
           a.feature.outEdgeA == b.feature.outEdgeA && a.feature.inEdgeB == b.feature.inEdgeB &&
           a.feature.outEdgeB == b.feature.outEdgeB;
}

// The scalar fields are compared first; only the first count contacts are compared, so whatever
// lies beyond count may differ without failing.
bool SameContacts(const LabContacts& a, const LabContacts& b) {
    if (a.count != b.count || a.axis != b.axis || a.skipped != b.skipped || a.invalid != b.invalid) return false;
    for (std::int32_t i = 0; i < a.count; ++i)
        if (!SameContact(a.contacts[std::size_t(i)], b.contacts[std::size_t(i)])) return false;
    return true;
}

// ---------------------------------------------------------------- the registry

TEST(LabContenderRegistry, EachBuiltInHasItsRecord) {
    struct Case {
        const char* specifier;
        const char* name;
        LabGives gives;
        const char* options;
        const char* identity;
    };
    // The options column shows the rules in their written form, so "rules:1.0,0,none" comes back
    // as "1,0,none", and identity is "rules:" followed by that form.
    const Case cases[] = {
        {"core", "core", {true, true, true, true, true}, "1.02,0.01,own", "core"},
        {"rules:1.0,0,none", "rules", {true, true, true, true, true}, "1,0,none", "rules:1,0,none"},
        {"rules:1.02,0.01,own", "rules", {true, true, true, true, true}, "1.02,0.01,own", "rules:1.02,0.01,own"},
        // What a case file records: no other pair can be asked about.
        {"recorded", "recorded", {true, true, true, true, false}, "", "recorded"},
        // The peer gives no feature keys and no reference face.
        {"chipmunk", "chipmunk", {true, true, false, false, true}, "", "chipmunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specifier);
        // A built-in not compiled into this binary is skipped, so the table can list chipmunk
        // unconditionally.
        if (!LabContenderBuiltIn(c.specifier)) continue;
        const LabContender got = Made(c.specifier, 0);
        EXPECT_EQ(got.record.name, c.name);
        EXPECT_EQ(got.record.gives, c.gives);
        EXPECT_EQ(got.record.options, c.options);
        EXPECT_EQ(got.record.identity, c.identity);
        EXPECT_FALSE(got.record.description.empty());
        // Descriptions must be a single line.
        EXPECT_EQ(got.record.description.find('\n'), std::string::npos);
        EXPECT_TRUE(got.create);
    }
    // The specifier a record keeps reads back to the same contender.
    const LabContender rules = Made("rules:1.0,0,none");
    // The record keeps the normalized specifier, and parsing it again must give an equal record.
    EXPECT_EQ(rules.record.specifier, "rules:1,0,none");
    EXPECT_EQ(Made(rules.record.specifier).record, rules.record);
}

TEST(LabContenderRegistry, ColoursFollowTheOrderAndThePeerIsGrey) {
    std::set<std::tuple<int, int, int>> seen;
    // Eight places with the same kind; since the set keeps only distinct triples, a size of eight
    // means no two places share a colour.
    for (std::size_t order = 0; order < 8; ++order) {
        const LabColour c = Made("core", order).record.colour;
        seen.insert({c.r, c.g, c.b});
        EXPECT_EQ(Made("rules:1,0,none", order).record.colour, c) << "the colour is the place's, not the kind's";
    }
    EXPECT_EQ(seen.size(), 8u) << "eight contenders, eight colours";
    // The peer's colour ignores the place: it is the same at places 0 and 3, and it has equal red,
    // green and blue.
    if (LabContenderBuiltIn("chipmunk")) {
        const LabColour grey = Made("chipmunk", 0).record.colour;
        EXPECT_EQ(grey, Made("chipmunk", 3).record.colour);
        EXPECT_TRUE(grey.r == grey.g && grey.g == grey.b) << "the yardstick reads as grey";
    }
}

TEST(LabContenderRegistry, RefusesWhatNamesNoContender) {
    struct Case {
        const char* specifier;
        const char* message;  // a part of it
    };
    // "Core" is refused, so names are case-sensitive; "rules:" with nothing after it asks for the
    // REL,ABS,SCALE form; a specifier naming a .so file is treated as a library to load, with or
    // without ":opts" after it, and a missing file is reported as no such file or directory.
    const Case cases[] = {
        {"cor", "no contender \"cor\""},
        {"", "no contender \"\""},
        {"Core", "no contender"},
        {"rules:", "REL,ABS,SCALE"},
        {"rules:1,0,sideways", "bad scale \"sideways\""},
        {"rules:-1,0,none", "not negative"},
        {"./no-such-library.so", "no such file or directory"},
        {"/no/such/folder/x.so:opts", "no such file or directory"},
    };
    // Every refusal returns no contender and a one-line reason that contains the expected
    // fragment.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.specifier);
        std::string why;
        EXPECT_FALSE(MakeLabContender(c.specifier, 0, &why));
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
}

TEST(LabContenderRegistry, ASettingsContendersAreNamedAndUnique) {
    LabSettings s;
    s.contenders = {"core", "rules:1,0,none", "rules:1.05,0,own", "recorded"};
    std::string why;
    const auto made = MakeLabContenders(s, &why);
    ASSERT_TRUE(made) << why;
    std::vector<std::string> names;
    for (const LabContender& c : *made) names.push_back(c.record.name);
    // The two rules contenders are numbered rules1 and rules2 in the order they appear, while core
    // and recorded keep their plain names.
    EXPECT_EQ(names, (std::vector<std::string>{"core", "rules1", "rules2", "recorded"}));
    // Each its own colour, by its place.
    std::set<std::tuple<int, int, int>> colours;
    for (const LabContender& c : *made) colours.insert({c.record.colour.r, c.record.colour.g, c.record.colour.b});
    EXPECT_EQ(colours.size(), made->size());

    // The same name twice is refused, and the message names the clash.
    s.contenders = {"core", "rules:1,0,none", "core"};
    EXPECT_FALSE(MakeLabContenders(s, &why));
    EXPECT_NE(why.find("two contenders are named \"core\""), std::string::npos) << why;

    // Without any named: what a run always did, the core and the peer.
    const std::vector<std::string> byDefault = LabContenderBuiltIn("chipmunk")
                                                   ? std::vector<std::string>{"core", "chipmunk"}
                                                   : std::vector<std::string>{"core"};
    // LabContenderSpecs on default settings gives the default list, which depends on whether
    // chipmunk is built in.
    EXPECT_EQ(LabContenderSpecs(LabSettings{}), byDefault);

    // A function's contender keeps the record it was given, and a clash
    // with a built-in one is caught by the same check.
    LabContenderRecord record;
    record.name = "core";
    record.description = "a caller's function";
    const LabContender f = LabFunctionContender(record, [](const LabBatch&) { return LabCollideStatus{}; });
    EXPECT_EQ(f.record, record);
    // CheckLabContenders returns an empty string when there is no problem, and otherwise a message
    // naming the clash.
    EXPECT_NE(CheckLabContenders({Made("core"), f}).find("two contenders are named \"core\""), std::string::npos);
    EXPECT_EQ(CheckLabContenders({Made("core"), Made("recorded")}), "");
}

TEST(LabContenderRegistry, NamesAreOneToThirtyTwoOfLowercaseDigitsUnderscoreAndHyphen) {
    struct Case {
        std::string name;
        bool valid;
    };
    // Exactly 32 characters are allowed and 33 are not; an empty name, uppercase, a space, a dot,
    // a slash, non-ASCII bytes, an embedded NUL and a tab are all refused.
    const Case cases[] = {
        {"a", true},
        {"core", true},
        {"plain_sat-2", true},
        {std::string(32, 'x'), true},
        {std::string(33, 'x'), false},
        {"", false},
        {"Core", false},
        {"two words", false},
        {"a.b", false},
        {"a/b", false},
        {"caf\xc3\xa9", false},
        {std::string("a\0b", 3), false},
        {"tab\t", false},
    };
    // The failure message shows the name through QuoteWord, since several of these names are hard
    // to read printed raw.
    for (const Case& c : cases) EXPECT_EQ(LabContenderNameValid(c.name), c.valid) << QuoteWord(c.name);
}

// ---------------------------------------------------------------- what they answer

// On every family: rules1 with the core's rules is core, contacts, features
// and reference face, bit for bit.
TEST(LabContenderAnswers, RulesWithTheCoresRulesAreTheCore) {
    // Reading the core's rules as written gives the default FaceChoiceRules, so
    // "rules:1.02,0.01,own" runs exactly the core's rules.
    const std::optional<FaceChoiceRules> spelled = ParseFaceChoiceRules("1.02,0.01,own");
    ASSERT_TRUE(spelled);
    ASSERT_EQ(*spelled, FaceChoiceRules{});
    std::string why;
    const auto core = Made("core").create(why), rules = Made("rules:1.02,0.01,own").create(why);
    ASSERT_TRUE(core && rules);
    // Failures stop at five so that a systematic difference does not flood the log; withContacts
    // counts the pairs where core found contacts.
    int failures = 0, withContacts = 0;
    for (const LabFamily f : kLabFamilies)
        for (std::uint64_t i = 0; i < 1500; ++i) {
            const auto pair = LabFamilyPair(f, 21, i);
            const LabContacts a = RunLabContender(*core, pair), b = RunLabContender(*rules, pair);
            withContacts += a.count > 0;
            if (!SameContacts(a, b)) {
                ADD_FAILURE() << LabFamilyName(f) << " #" << i << ": core " << a.count << " on "
                              << FaceAxisName(a.axis) << ", rules1 " << b.count << " on " << FaceAxisName(b.axis)
                              << "\n  " << FormatCasePair(pair[0], pair[1]);
                if (++failures == 5) return;
            }
        }
    // A floor on pairs with contacts, so the bit-for-bit match cannot come only from boxes that
    // never touch.
    EXPECT_GT(withContacts, 4500);
}

// The core's contacts are CollideBoxes' own, and its face is the one a case
// line records for the pair.
TEST(LabContenderAnswers, CoreIsCollideBoxes) {
    const LabContender core = Made("core");
    EXPECT_TRUE(core.record.gives.features);
    EXPECT_TRUE(core.record.gives.referenceFace);
    for (const LabFamily f : kLabFamilies)
        for (std::uint64_t i = 0; i < 200; ++i) {
            const auto pair = LabFamilyPair(f, 4, i);
            std::array<Contact, 2> direct{};
            // The reference answer comes from CollideBoxes called directly on the same bodies.
            const std::int32_t n = CollideBoxes(direct, pair[0], pair[1]);
            const LabContacts got = Ask(core, pair);
            ASSERT_EQ(got.count, n);
            EXPECT_TRUE(got.invalid.empty()) << got.invalid;
            for (std::int32_t k = 0; k < n; ++k)
                EXPECT_TRUE(SameContact(got.contacts[std::size_t(k)], direct[std::size_t(k)]))
                    << FormatCasePair(pair[0], pair[1]) << " contact " << k;
            // FormatCaseLine writes the pair together with its results, and parsing it back gives
            // the face the line records; the contender's axis must match that face.
            const std::optional<CaseLine> line = ParseCaseLine(FormatCaseLine(pair[0], pair[1]));
            ASSERT_TRUE(line);
            EXPECT_EQ(got.axis, line->axis) << FormatCasePair(pair[0], pair[1]);
        }
}

// A batch answers as the same pairs one at a time, for every built-in
// contender that can be asked about any pair.
TEST(LabContenderAnswers, ABatchIsItsPairsOneAtATime) {
    const std::size_t n = 300;  // more than one batch's worth
    std::vector<boxbed_box> a(n), b(n);
    std::vector<std::array<Body, 2>> pairs(n);
    for (std::size_t i = 0; i < n; ++i) {
        pairs[i] = LabFamilyPair(LabFamily::Random, 9, i);
        a[i] = LabBox(pairs[i][0]);
        b[i] = LabBox(pairs[i][1]);
    }
    for (const char* specifier : {"core", "rules:1.0,0,none", "chipmunk"}) {
        SCOPED_TRACE(specifier);
        if (!LabContenderBuiltIn(specifier)) continue;
        const LabContender c = Made(specifier);
        std::string why;
        const auto instance = c.create(why);
        ASSERT_TRUE(instance) << why;
        std::vector<boxbed_manifold> out(n);
        std::vector<std::int32_t> axes(n);
        std::vector<std::string> skipped(n);
        // One LabBatch gives spans over the a and b boxes, the output manifolds, the axes and the
        // skip reasons for all n pairs, so a single Collide call answers them all.
        const LabBatch batch{{a.data(), n}, {b.data(), n}, {out.data(), n}, {axes.data(), n}, {skipped.data(), n}, {}};
        ASSERT_EQ(instance->Collide(batch).kind, LabCollideStatus::Ok);
        for (std::size_t i = 0; i < n; ++i) {
            // Each batched manifold must keep the contract; it is then rebuilt as LabContacts with
            // its axis and skip reason and compared to a single-pair run on the same instance.
            ASSERT_EQ(LabManifoldProblem(out[i]), "") << i;
            LabContacts batched = LabContactsFromManifold(out[i]);
            batched.axis = axes[i];
            batched.skipped = skipped[i];
            // SameContacts also compares invalid, which the rebuilt answer leaves empty, so the
            // single-pair run must report no failure either.
            EXPECT_TRUE(SameContacts(batched, RunLabContender(*instance, pairs[i]))) << i;
        }
    }
}

// 1.0,0,none takes the face of largest separation (the first of equals), on
// every pair that reaches the choice.
TEST(LabContenderAnswers, PlainRulesTakeTheFaceOfLargestSeparation) {
    const FaceChoiceRules plain{1.0, 0, FaceScale::None};
    EXPECT_EQ(Made("rules:1.0,0,none").record.options, FormatFaceChoiceRules(plain));
    std::string why;
    const auto core = Made("core").create(why);
    ASSERT_TRUE(core);
    int differs = 0;
    for (const LabFamily f : kLabFamilies)
        for (std::uint64_t i = 0; i < 1000; ++i) {
            const auto pair = LabFamilyPair(f, 2, i);
            std::array<Contact, 2> unused{};
            CollideTrace t;
            // CollideBoxesReference fills the trace with the face it chose and each face's
            // separation under the plain rules.
            CollideBoxesReference(unused, pair[0], pair[1], t, plain);
            // Axis 0 marks a pair that never reached the face choice.
            if (t.axis == 0) continue;
            // Indexed by axis minus one, which relies on FaceAX through FaceBY being consecutive
            // values starting at 1, in the order AX, AY, BX, BY.
            const float separations[] = {t.faceA.x, t.faceA.y, t.faceB.x, t.faceB.y};
            std::int32_t best = FaceAX;
            for (std::int32_t a = FaceAY; a <= FaceBY; ++a)
                if (separations[a - 1] > separations[best - 1]) best = a;
            ASSERT_EQ(t.axis, best) << FormatCasePair(pair[0], pair[1]);
            // Counts the pairs where the core's biased rules pick another face; more than 50 shows
            // the two rule sets really differ on these families.
            differs += RunLabContender(*core, pair).axis != best;
        }
    // ... which the core's bias does not always do.
    EXPECT_GT(differs, 50);
}

// The peer: its points as contacts, the normal from A towards B, its depths
// as separations, no features and no reference face.
TEST(LabContenderAnswers, ChipmunkAsContacts) {
    if (!LabContenderBuiltIn("chipmunk")) GTEST_SKIP() << "built without Chipmunk2D";
    const LabContender peer = Made("chipmunk");
    EXPECT_FALSE(peer.record.gives.features);
    EXPECT_FALSE(peer.record.gives.referenceFace);
    struct Case {
        const char* what;
        Body a, b;
        Vec2 normal;
    };
    // Centres 1.5 apart with 2-wide boxes overlap by 2 - 1.5 = 0.5, so each separation is -0.5;
    // the 0.2 and 0.3 offsets across the normal leave that depth unchanged.
    const Case cases[] = {
        {"B right", Box(0, 0, 0, 2, 2), Box(1.5f, 0, 0, 2, 2), {1, 0}},
        {"B left", Box(0, 0, 0, 2, 2), Box(-1.5f, 0.2f, 0, 2, 2), {-1, 0}},
        {"B above", Box(0, 0, 0, 2, 2), Box(0.3f, 1.5f, 0, 2, 2), {0, 1}},
    };
    for (const Case& c : cases) {
        const LabContacts got = Ask(peer, {c.a, c.b});
        ASSERT_EQ(got.count, 2) << c.what;
        // The peer reports no reference face, which shows up as axis 0.
        EXPECT_EQ(got.axis, 0);
        for (std::int32_t k = 0; k < got.count; ++k) {
            const Contact& contact = got.contacts[std::size_t(k)];
            EXPECT_NEAR(contact.normal.x, c.normal.x, 1e-6) << c.what;
            EXPECT_NEAR(contact.normal.y, c.normal.y, 1e-6) << c.what;
            EXPECT_NEAR(contact.separation, -0.5f, 1e-6) << c.what;
            // The peer gives no features, so the four keys must add up to zero.
            EXPECT_EQ(contact.feature.inEdgeA + contact.feature.outEdgeA + contact.feature.inEdgeB +
                          contact.feature.outEdgeB,
                      0);
        }
    }
    // Apart: nothing. Not finite: declined, and why.
    EXPECT_EQ(Ask(peer, {Box(0, 0, 0, 2, 2), Box(3, 0, 0, 2, 2)}).count, 0);
    // A NaN position is declined with a reason in skipped and nothing in invalid: a decline is not
    // a failure.
    const LabContacts declined = Ask(peer, {Box(kNaN, 0, 0, 2, 2), Box(1, 0, 0, 2, 2)});
    EXPECT_EQ(declined.count, 0);
    EXPECT_FALSE(declined.skipped.empty());
    EXPECT_TRUE(declined.invalid.empty());
}

// `recorded` answers what a case line records: the core's contacts and
// face, as FormatCaseLine wrote them, with the normal of that face; a line
// without results is declined, not made up.
TEST(LabContenderAnswers, RecordedIsWhatTheLineRecords) {
    const LabContender recorded = Made("recorded");
    std::string why;
    const auto core = Made("core").create(why);
    ASSERT_TRUE(core);
    int withContacts = 0;
    for (const LabFamily f : kLabFamilies)
        for (std::uint64_t i = 0; i < 100; ++i) {
            const auto pair = LabFamilyPair(f, 3, i);
            const std::optional<CaseLine> line = ParseCaseLine(FormatCaseLine(pair[0], pair[1]));
            ASSERT_TRUE(line && line->hasResults);
            // Both contenders get the bodies as the line holds them after its text is read back,
            // so any rounding in the text affects both sides alike.
            const std::array<Body, 2> read{line->a, line->b};
            const LabContacts got = Ask(recorded, read, &*line), want = RunLabContender(*core, read);
            withContacts += want.count > 0;
            ASSERT_TRUE(got.invalid.empty()) << got.invalid;
            EXPECT_TRUE(SameContacts(got, want)) << FormatCaseLine(pair[0], pair[1]);
        }
    EXPECT_GT(withContacts, 300);

    const auto pair = LabFamilyPair(LabFamily::Random, 3, 0);
    // FormatCasePair writes only the bodies, so the parsed line has no results.
    const std::optional<CaseLine> bare = ParseCaseLine(FormatCasePair(pair[0], pair[1]));
    ASSERT_TRUE(bare && !bare->hasResults);
    // A line without results and no line at all both give the same decline.
    for (const CaseLine* line : {&*bare, static_cast<const CaseLine*>(nullptr)}) {
        const LabContacts got = Ask(recorded, pair, line);
        EXPECT_EQ(got.count, 0);
        EXPECT_EQ(got.skipped, "the line records no contacts");
        EXPECT_TRUE(got.invalid.empty());
    }
}

// What a contender says of a batch it failed on reaches the pair's answer.
TEST(LabContenderAnswers, AFailedCallMakesThePairInvalid) {
    struct Case {
        LabCollideStatus status;
        const char* invalid;
    };
    const Case cases[] = {
        {{LabCollideStatus::Invalid, "collide returned 3: no memory"}, "collide returned 3: no memory"},
        {{LabCollideStatus::Fatal, "a Python exception"}, "a Python exception"},
    };
    for (const Case& c : cases) {
        LabContenderRecord record;
        record.name = "failing";
        // Every manifold gets count 1 and nx 1, an answer that might pass the contract, and then
        // the failure status is returned.
        const LabContender f = LabFunctionContender(record, [&](const LabBatch& batch) {
            for (boxbed_manifold& m : batch.out) m.count = 1;  // and an answer that would pass
            for (boxbed_manifold& m : batch.out) m.nx = 1;
            return c.status;
        });
        const LabContacts got = Ask(f, {Box(0, 0, 0, 1, 1), Box(0.5f, 0, 0, 1, 1)});
        // The status's message becomes the pair's invalid text as is, and whatever the function
        // wrote into the manifold is dropped, so the count is 0.
        EXPECT_EQ(got.invalid, c.invalid);
        EXPECT_EQ(got.count, 0);
    }
}

// ---------------------------------------------------------------- the contract

boxbed_manifold Manifold(std::int32_t count, float nx, float ny, boxbed_point p0 = {0, 0, -0.1f, 0},
                         boxbed_point p1 = {1, 0, -0.1f, 0}) {
    return {count, nx, ny, {p0, p1}};
}

TEST(LabContract, EachBreachIsNamedAndWhatTheCountDoesNotCoverIsFree) {
    // sqrt(0.5) makes (s, -s) a unit normal on the diagonal.
    const float s = std::sqrt(0.5f);
    const boxbed_point nanX{kNaN, 0, -0.1f, 0}, infY{0, kInf, -0.1f, 0}, nanSep{0, 0, kNaN, 0},
        minusInf{-kInf, 0, 0, 0};
    struct Case {
        const char* what;
        boxbed_manifold m;
        const char* problem;  // a part of it; "" when the answer keeps the contract
    };
    // 1.002 fails while 1.0009 passes, which brackets the length tolerance near 1e-3; for (0.6,
    // 0.7995) the length is sqrt(0.36 + 0.63920025), about 0.9996, which is short by about 4e-4
    // and so passes.
    const Case cases[] = {
        {"nothing", Manifold(0, 0, 0), ""},
        {"one contact", Manifold(1, 1, 0), ""},
        {"two contacts on a diagonal normal", Manifold(2, s, -s), ""},
        {"count -1", Manifold(-1, 1, 0), "count -1"},
        {"count 3", Manifold(3, 1, 0), "count 3"},
        {"count far off", Manifold(std::numeric_limits<std::int32_t>::min(), 1, 0), "count -2147483648"},
        {"the covered point's x is NaN", Manifold(1, 1, 0, nanX), "point 0 is not finite"},
        {"the second covered point's y is infinite", Manifold(2, 1, 0, {}, infY), "point 1 is not finite"},
        {"a covered separation is NaN", Manifold(1, 1, 0, nanSep), "point 0 is not finite"},
        {"a covered x is minus infinity", Manifold(2, 0, 1, {}, minusInf), "point 1 is not finite"},
        {"the normal's x is NaN", Manifold(1, kNaN, 0), "normal that is not finite"},
        {"the normal's y is infinite", Manifold(2, 0, kInf), "normal that is not finite"},
        {"a normal of length 0", Manifold(1, 0, 0), "normal of length 0"},
        {"a normal too long by 2e-3", Manifold(1, 1.002f, 0), "normal of length 1.00"},
        {"a normal too short by 2e-3", Manifold(1, 0, -0.998f), "normal of length 0.99"},
        {"a normal long by under 1e-3", Manifold(1, 1.0009f, 0), ""},
        {"a normal short by under 1e-3", Manifold(1, 0.6f, 0.7995f), ""},
        // What the count leaves out may hold anything.
        {"an uncovered second point of NaN", Manifold(1, 1, 0, {}, nanX), ""},
        {"uncovered points of infinities", Manifold(0, 1, 0, infY, minusInf), ""},
        {"no contacts, a NaN normal", Manifold(0, kNaN, kNaN), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string problem = LabManifoldProblem(c.m);
        // An empty problem in the table means the manifold must pass with no message at all.
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}

// ---------------------------------------------------------------- conversions

TEST(LabConversions, BoxesAndBodiesConvertLosslessly) {
    const std::vector<float>& singles = HostileSingles();
    const std::vector<float>& angles = HostileAngles();
    std::size_t tried = 0;
    for (std::size_t i = 0; i < singles.size(); ++i) {
        // Offsets of 3, 7 and 11 into the same list give each box a different mix of values for x,
        // y, w and h.
        const float x = singles[i], y = singles[(i + 3) % singles.size()];
        const float w = singles[(i + 7) % singles.size()], h = singles[(i + 11) % singles.size()];
        const float angle = angles[i % angles.size()];
        const boxbed_box box{x, y, angle, w, h};
        const Body body = LabBody(box);
        EXPECT_TRUE(SameBits(body.position.x, x) && SameBits(body.position.y, y) && SameBits(body.rotation, angle) &&
                    SameBits(body.width.x, w) && SameBits(body.width.y, h))
            << i;
        const boxbed_box back = LabBox(body);
        // memcmp compares bytes, so NaN payloads and signed zeros must survive the round trip
        // through the Body.
        EXPECT_EQ(std::memcmp(&back, &box, sizeof box), 0) << i;
        // As a case line reads a box: the rest of the body is zero.
        const Body sample = SampleBox({x, y}, angle, {w, h});
        EXPECT_EQ(std::memcmp(&sample, &body, sizeof body), 0) << i;
        ++tried;
    }
    EXPECT_GT(tried, 10u);
}

TEST(LabConversions, ManifoldsAndContactsConvertLosslessly) {
    // Manifolds with any key: every byte of it comes back, and every single
    // bit for bit, NaN payloads, signed zeros and subnormals included.
    const float payload = std::bit_cast<float>(0x7fc01234u), subnormal = std::bit_cast<float>(0x00000003u);
    const boxbed_manifold manifolds[] = {
        {0, 0, 0, {}},
        {1, 1, 0, {{1.5f, -2.25f, -0.125f, 0x04030201u}, {}}},
        {2, -0.6f, 0.8f, {{-0.0f, subnormal, 0.0f, 0xFFFFFFFFu}, {3e38f, -3e38f, -1e-30f, 0x80000001u}}},
        {2, 0, -1, {{payload, 0, 0, 0}, {0, payload, 0, 0x00FF00FFu}}},
    };
    for (const boxbed_manifold& m : manifolds) {
        SCOPED_TRACE(m.count);
        const LabContacts c = LabContactsFromManifold(m);
        ASSERT_EQ(c.count, m.count);
        for (std::int32_t i = 0; i < c.count; ++i) {
            const Contact& k = c.contacts[std::size_t(i)];
            EXPECT_TRUE(SameBits(k.normal.x, m.nx) && SameBits(k.normal.y, m.ny));
            // Byte 0 of the key is inEdgeA and byte 3 is outEdgeB, so 0x04030201 reads as inEdgeA
            // 1, outEdgeA 2, inEdgeB 3 and outEdgeB 4.
            EXPECT_EQ(std::uint32_t(k.feature.inEdgeA), m.points[i].feature & 0xFF);
            EXPECT_EQ(std::uint32_t(k.feature.outEdgeB), m.points[i].feature >> 24);
        }
        const boxbed_manifold back = LabManifoldFromContacts(c.count, c.contacts);
        EXPECT_EQ(back.count, m.count);
        // The normal is compared only when there are contacts, so an empty manifold's normal need
        // not come back.
        if (m.count > 0) {
            EXPECT_TRUE(SameBits(back.nx, m.nx) && SameBits(back.ny, m.ny));
        }
        // Only the points that count covers are compared.
        for (std::int32_t i = 0; i < m.count; ++i) {
            EXPECT_TRUE(SameBits(back.points[i].x, m.points[i].x)) << i;
            EXPECT_TRUE(SameBits(back.points[i].y, m.points[i].y)) << i;
            EXPECT_TRUE(SameBits(back.points[i].separation, m.points[i].separation)) << i;
            EXPECT_EQ(back.points[i].feature, m.points[i].feature) << i;
        }
    }
    // The core's contacts, through the manifold and back: the same, and the
    // key packed as the header says.
    int withTwo = 0;
    for (const BoxPair& p : SamplePairs(400, 17)) {
        std::array<Contact, 2> contacts{};
        const std::int32_t n = CollideBoxes(contacts, p.a, p.b);
        const boxbed_manifold m = LabManifoldFromContacts(n, contacts);
        ASSERT_EQ(m.count, n);
        withTwo += n == 2;
        const LabContacts back = LabContactsFromManifold(m);
        for (std::int32_t i = 0; i < n; ++i) {
            const ContactFeature& f = contacts[std::size_t(i)].feature;
            // The four feature keys are packed one byte each, inEdgeA in the lowest byte and
            // outEdgeB in the highest.
            EXPECT_EQ(m.points[i].feature, std::uint32_t(f.inEdgeA) | std::uint32_t(f.outEdgeA) << 8 |
                                               std::uint32_t(f.inEdgeB) << 16 | std::uint32_t(f.outEdgeB) << 24);
            EXPECT_TRUE(SameContact(back.contacts[std::size_t(i)], contacts[std::size_t(i)]))
                << FormatCasePair(p.a, p.b) << " contact " << i;
        }
    }
    // A floor on pairs with two contacts, so the second point slot is exercised.
    EXPECT_GT(withTwo, 50);
}

// ---------------------------------------------------------------- the rules

TEST(LabContenderRules, ReadsRules) {
    struct Good {
        const char* text;
        FaceChoiceRules rules;
        const char* written;
    };
    // The written form is normalized, so "1.0" is written as "1" and "1e-3" as "0.001", and
    // reading that form back gives the same rules.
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
    // Too few or too many fields ask for the REL,ABS,SCALE form; a space before a comma, negative
    // or non-finite tolerances, and scale names that are not lowercase are all refused with a
    // message naming the field.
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
        EXPECT_FALSE(ParseFaceChoiceRules(b.text, &error)) << b.text;
        EXPECT_NE(error.find(b.message), std::string::npos) << b.text << ": " << error;
    }
}

}  // namespace
}  // namespace boxbed
