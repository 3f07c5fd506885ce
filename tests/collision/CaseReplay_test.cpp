// The committed regression cases: the core must still give, bit for bit, what
// each line records, and the reference generator must agree with it there.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <string>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/collision/modCollide.hpp>

namespace boxbed {
namespace {

TEST(CommittedCases, StillGiveWhatTheyRecord) {
    std::ifstream in(BOXBED_CASES_FILE);
    ASSERT_TRUE(in) << "cannot read " << BOXBED_CASES_FILE;
    int recorded = 0;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (IsCaseComment(line)) continue;
        SCOPED_TRACE(testing::Message() << "cases.txt:" << number);
        std::string why;
        const auto c = ParseCaseLine(line, &why);
        ASSERT_TRUE(c) << why;
        const CaseComparison cmp = CompareCaseLine(*c);
        EXPECT_NE(cmp.verdict, CaseVerdict::Differs) << cmp.differences;
        recorded += cmp.verdict == CaseVerdict::Same;

        std::array<Contact, 2> tuned{}, reference{};
        CollideTrace trace;
        EXPECT_EQ(CollideBoxes(tuned, c->a, c->b), CollideBoxesReference(reference, c->a, c->b, trace));
        EXPECT_EQ(std::memcmp(&tuned, &reference, sizeof tuned), 0);
    }
    EXPECT_GT(recorded, 0) << "no case with results in " << BOXBED_CASES_FILE;
}

}  // namespace
}  // namespace boxbed
