// The one-line case: written, read back, and the committed cases replayed
// against the core.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include <boxbed/inspect/CollisionDetail.hpp>
#include <boxbed/inspect/InspectCase.hpp>
#include <boxbed/inspect/InspectState.hpp>

using namespace boxbed;

namespace {

// Compares by memcmp rather than ==, so a round trip must keep each float's exact bits: a -0 read
// back as +0 fails here though == would pass. Only position, rotation and width are checked; other
// Body fields are left out.
void ExpectSameBody(const Body& got, const Body& want) {
    EXPECT_EQ(std::memcmp(&got.position, &want.position, sizeof(Vec2)), 0);
    EXPECT_EQ(std::memcmp(&got.rotation, &want.rotation, sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(&got.width, &want.width, sizeof(Vec2)), 0);
}

// Formats A and B into one line, parses it back, and checks three things: the bodies come back bit
// for bit, the results on the line match a fresh CollideBoxesDetail, and formatting the parsed
// bodies gives the same text again.
TEST(InspectCase, ALineReadsBackAsTheSameSinglesAndResults) {
    // Values that need all nine digits, a one-contact pair and a separated one.
    const Body a = InspectBox(Vec2{-0.1f, 1.0f / 3.0f}, 2.7182817f, Vec2{33.3333f, 7.0000005f}, kInspectMassA);
    // Three placements of B against the same A; the last, 400 along x, is far enough to be
    // separated.
    for (const Vec2 where : {Vec2{10.0f, 3.0f}, Vec2{19.0f, 9.0f}, Vec2{400.0f, 0.0f}}) {
        const Body b = InspectBox(where, 0.3f, Vec2{12.5f, 20.0f}, kInspectMassB);
        const std::string line = FormatInspectCase(a, b);
        std::string why;
        // On failure the parser fills why, which the assertion prints next to the line.
        const auto c = ParseInspectCase(line, &why);
        ASSERT_TRUE(c) << line << ": " << why;
        ExpectSameBody(c->a, a);
        ExpectSameBody(c->b, b);
        const CollisionDetail d = CollideBoxesDetail(a, b);
        EXPECT_EQ(c->count, d.count);
        // The line stores 0 for a separated pair, the value AxisName shows as "none", and the
        // detail's axis otherwise.
        EXPECT_EQ(c->axis, d.separated ? 0 : d.axis);
        // An assertion rather than an expectation, so the loop below never indexes d.contacts past
        // the count it really has.
        ASSERT_EQ(c->contacts.size(), std::size_t(d.count));
        for (std::size_t i = 0; i < c->contacts.size(); ++i) {
            EXPECT_EQ(c->contacts[i].separation, d.contacts[i].separation);
            EXPECT_EQ(c->contacts[i].position.x, d.contacts[i].position.x);
            EXPECT_EQ(c->contacts[i].feature.outEdgeB, d.contacts[i].feature.outEdgeB);
        }
        // Formatting is a fixed point: text that was parsed prints again as the same text, so a
        // committed line can be compared as a string.
        EXPECT_EQ(FormatInspectCase(c->a, c->b), line);
    }
}

// Each row pairs a bad line with the part of the reason it must give. The check is a substring
// search, so the parser may add context around that part.
TEST(InspectCase, MalformedLinesAreRefusedWithAReason) {
    const std::string good = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2 count 0 axis none";
    ASSERT_TRUE(ParseInspectCase(good));
    struct Row { const char* line; const char* reason; };
    // Count 3 is refused because a pair has at most two contacts. Count 1 without a contact word
    // runs out of words, and an edge number 5 lies outside the four edges.
    const Row rows[] = {
        {"", "expected \"boxbed-case\" at the end"},
        {"case A 0 0 0 2 2", "expected \"boxbed-case\""},
        {"boxbed-case A 0 0 0 2", "missing height"},
        {"boxbed-case A 0 0 zero 2 2", "bad angle \"zero\""},
        {"boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 nan count 0 axis none", "bad height \"nan\""},
        {"boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2 count 3 axis none", "bad count \"3\""},
        {"boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2 count 0 axis FaceCX", "bad axis \"FaceCX\""},
        {"boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2 count 1 axis FaceAX", "expected \"contact\" at the end"},
        {"boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2 count 1 axis FaceAX contact -1 1 1 0 0 5 2", "bad edge \"5\""},
        {"boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2 count 0 axis none extra", "unexpected \"extra\""},
    };
    // Each row must both fail and say why; a row that parses fails the first expectation.
    for (const Row& r : rows) {
        std::string why;
        EXPECT_FALSE(ParseInspectCase(r.line, &why)) << r.line;
        EXPECT_NE(why.find(r.reason), std::string::npos) << r.line << " -> " << why;
    }
}

// Every committed case: the core must give today exactly what it gave when
// the case was printed.
TEST(InspectCase, CommittedCasesStillGiveTheSameContacts) {
    // BOXBED_INSPECT_CASES is the path of the committed case file, given by the build.
    std::ifstream in(BOXBED_INSPECT_CASES);
    ASSERT_TRUE(in) << "cannot read " << BOXBED_INSPECT_CASES;
    int cases = 0;
    std::string line;
    // number counts every line, blank and comment lines included, so the trace names the file's
    // own line number.
    for (int number = 1; std::getline(in, line); ++number) {
        // Blank lines and lines starting with '#' are not cases.
        if (line.empty() || line[0] == '#') continue;
        SCOPED_TRACE(testing::Message() << BOXBED_INSPECT_CASES << ":" << number);
        std::string why;
        const auto c = ParseInspectCase(line, &why);
        ASSERT_TRUE(c) << why;
        ++cases;
        // Zero-filled two-contact array, the most CollideBoxes writes.
        std::array<Contact, 2> got{};
        // An assertion, so a count that changed stops here before the loop compares contacts the
        // core may not have written.
        ASSERT_EQ(CollideBoxes(got, c->a, c->b), c->count);
        // Compared by name so a failure prints readable axes on both sides.
        EXPECT_EQ(AxisName(CollideBoxesDetail(c->a, c->b).axis), AxisName(c->axis));
        for (std::size_t i = 0; i < c->contacts.size(); ++i) {
            const Contact& want = c->contacts[i];
            EXPECT_EQ(got[i].separation, want.separation) << "contact " << i;
            EXPECT_EQ(got[i].position.x, want.position.x) << "contact " << i;
            EXPECT_EQ(got[i].position.y, want.position.y) << "contact " << i;
            EXPECT_EQ(got[i].feature.inEdgeA, want.feature.inEdgeA) << "contact " << i;
            EXPECT_EQ(got[i].feature.outEdgeA, want.feature.outEdgeA) << "contact " << i;
            EXPECT_EQ(got[i].feature.inEdgeB, want.feature.inEdgeB) << "contact " << i;
            EXPECT_EQ(got[i].feature.outEdgeB, want.feature.outEdgeB) << "contact " << i;
        }
        // The line is exactly what the inspector prints for the pair today.
        EXPECT_EQ(FormatInspectCase(c->a, c->b), line);
    }
    // At least one real case, so an empty file or one of only comments cannot pass unnoticed.
    EXPECT_GE(cases, 1);
}

}  // namespace
