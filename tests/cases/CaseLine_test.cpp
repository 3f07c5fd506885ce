// Case lines: numbers, the grammar, what a line says when it is wrong, and
// the comparison of a recorded line with the core.
#include <boxbed/cases/CaseLine.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <boxbed/collision/modCollide.hpp>

#include "PairSamples.hpp"

namespace boxbed {
namespace {

using Limits = std::numeric_limits<float>;

// Compares two singles by their bits, so 0 and -0 differ, while any NaN matches any NaN whatever
// its sign or payload.
bool SameSingle(float a, float b) {
    // NaNs match one another because every NaN is written as "nan", so a -NaN read back from the
    // text need not keep its sign bit.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Compares bit patterns rather than using ==, because 0.0f == -0.0f holds and == would let a
    // lost sign pass.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Checks the five singles a case line carries for one box (x, y, angle, width x and width y), each
// with SameSingle.
bool SameBox(const Body& got, const Body& want) {
    return SameSingle(got.position.x, want.position.x) && SameSingle(got.position.y, want.position.y) &&
           SameSingle(got.rotation, want.rotation) && SameSingle(got.width.x, want.width.x) &&
           SameSingle(got.width.y, want.width.y);
}

// Two unrotated 2-by-2 boxes with B 1.5 to the right of A, so A spans x -1 to 1 and B spans 0.5 to
// 2.5. The line records 2 contacts on FaceAX, each with separation -0.5 at x 1 and y ±1. A
// contact's words are separation, x, y, inEdgeA, outEdgeA, inEdgeB and outEdgeB.
constexpr const char* kFaceToFace =
    "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2 count 2 axis FaceAX contact -0.5 1 1 0 0 1 2 contact -0.5 1 -1 0 0 2 3";

// Shortest round-trip text: 1/3 needs eight digits ("0.33333334"), and 13.2905083f needs only
// "13.290508". 2^24 is written plainly, while the extremes take exponents ("1e-45",
// "3.4028235e+38"). Both NaN signs give "nan".
TEST(CaseNumbers, WrittenAsTheShortestDecimalThatReadsBack) {
    const struct {
        float value;
        const char* text;
    } rows[] = {
        {0.1f, "0.1"},
        {1.0f / 3.0f, "0.33333334"},
        {13.2905083f, "13.290508"},
        {16777216.0f, "16777216"},
        {-0.0f, "-0"},
        {Limits::denorm_min(), "1e-45"},
        {-Limits::min(), "-1.1754944e-38"},
        {Limits::max(), "3.4028235e+38"},
        {Limits::quiet_NaN(), "nan"},
        {-Limits::quiet_NaN(), "nan"},
        {Limits::infinity(), "inf"},
        {-Limits::infinity(), "-inf"},
    };
    // Each row is checked both ways: the text written, then that text read back to the same bits.
    for (const auto& r : rows) {
        EXPECT_EQ(FormatSingle(r.value), r.text);
        const auto back = ParseSingle(r.text);
        ASSERT_TRUE(back) << r.text;
        EXPECT_TRUE(SameSingle(*back, r.value)) << r.text;
    }
}

// Doubles worked out from the singles are written the same way, to the
// double's last bit: a single's digits would lose what the double carries.
TEST(CaseNumbers, DoublesWrittenAsTheShortestDecimalThatReadsBack) {
    using DLimits = std::numeric_limits<double>;
    // double(0.1f) needs seventeen digits, "0.10000000149011612", where the single itself needs
    // only "0.1".
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {0.1, "0.1"},
        {double(0.1f), "0.10000000149011612"},
        {1.0 / 3.0, "0.3333333333333333"},
        {-0.0, "-0"},
        {DLimits::denorm_min(), "5e-324"},
        {DLimits::max(), "1.7976931348623157e+308"},
        {DLimits::quiet_NaN(), "nan"},
        {-DLimits::quiet_NaN(), "nan"},
        {DLimits::infinity(), "inf"},
        {-DLimits::infinity(), "-inf"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(FormatDouble(r.value), r.text);
        // Rows that are not finite are checked only for their text, since a NaN's sign and payload
        // are not written and strtod's NaN need not share their bits.
        if (!std::isfinite(r.value)) continue;
        // strtod reads the text independently of ParseSingle, so this round trip does not depend
        // on the code's own reader.
        const double back = std::strtod(r.text, nullptr);
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(r.value)) << r.text;
    }
}

// Decimal and hex-float spellings are both accepted, with a leading sign or point, a trailing
// point, and either case of x, p and e. The text is rounded once to the nearest single:
// "0.1000000001" gives 0.1f.
TEST(CaseNumbers, ReadAsDecimalOrHexFloats) {
    const struct {
        const char* text;
        float value;
    } rows[] = {
        {"1.40129846e-45", Limits::denorm_min()},  // the nine-digit form of the smallest subnormal
        {"0x1p-149", Limits::denorm_min()},
        {"-0x1.8p+3", -12.0f},
        {"0X1.8P3", 12.0f},
        {"+2.5", 2.5f},
        {"-0", -0.0f},
        {".5", 0.5f},
        {"3.4028235e38", Limits::max()},
        {"0.1000000001", 0.1f},  // rounded once, to the nearest single
        {"5.", 5.0f},
        {"1E+2", 100.0f},
        {"0x.8", 0.5f},
        {"-0x1", -1.0f},
        {"nan", Limits::quiet_NaN()},
        {"inf", Limits::infinity()},
        {"-inf", -Limits::infinity()},
    };
    for (const auto& r : rows) {
        const auto v = ParseSingle(r.text);
        ASSERT_TRUE(v) << r.text;
        EXPECT_TRUE(SameSingle(*v, r.value)) << r.text << " read as " << *v;
    }
    // These rejections cover partial words, suffixes, commas and blanks inside a word, and any
    // value that leaves a single's range instead of becoming infinity or zero. That includes
    // "1e39", "3.40282357e38", "1e-50" and "0x1p-200".
    for (const char* bad : {"", "-", "0x", "1.5f", "--1", "+-1", "1,5", "one", "1e", "0x1p", "1e39", "-1e39",
                            "1e-50", "0x1p-200", "3.40282357e38", "1 2", ".", "1.2.3", "1e+", "1e5.0", "0x1e5p1x"})
        EXPECT_FALSE(ParseSingle(bad)) << bad;
    // A sign only in front, and no other spelling of the values that are not
    // finite: each of these once read as a number.
    for (const char* bad : {"0x-1", "-0x-1", "0x+1", "0xinf", "0x-nan", "0xinfinity", "0xnan", "infinity", "INF",
                            "Inf", "-nan", "+nan", "+inf", "nan(1)", "-infinity", "NaN"})
        EXPECT_FALSE(ParseSingle(bad)) << bad;
}

// Each of 4000 sampled pairs (seed 7) goes through the whole cycle. The line written holds the
// core's results; parsing it gives the same singles; CompareCaseLine reruns the core and finds
// Same; and writing the parsed case again reproduces the line exactly.
TEST(CaseLines, EveryLineTheCoreWritesReadsBackTheSame) {
    // Ordinary and hostile pairs: each line gives back the very singles of the
    // pair, and the core's results compare the same.
    for (const BoxPair& p : SamplePairs(4000, 7)) {
        const std::string line = FormatCaseLine(p.a, p.b);
        std::string why;
        const auto c = ParseCaseLine(line, &why);
        ASSERT_TRUE(c) << line << ": " << why;
        EXPECT_TRUE(SameBox(c->a, p.a) && SameBox(c->b, p.b)) << line;
        const CaseComparison cmp = CompareCaseLine(*c);
        ASSERT_EQ(cmp.verdict, CaseVerdict::Same) << line << ": " << cmp.differences;
        EXPECT_EQ(FormatCaseLine(c->a, c->b), line);
    }
}

// A line with bodies only and no "count" part leaves hasResults false, so the comparison has
// nothing to check and gives None.
TEST(CaseLines, APairAloneHasNoResultsToCompare) {
    const Body a = SampleBox({-0.1f, 1.0f / 3.0f}, 2.7182817f, {Limits::denorm_min(), 7.0000005f});
    const Body b = SampleBox({Limits::quiet_NaN(), -Limits::infinity()}, -0.0f, {12.5f, 20});
    const std::string line = FormatCasePair(a, b);
    EXPECT_EQ(line, "boxbed-case A -0.1 0.33333334 2.7182817 1e-45 7.0000005 B nan -inf -0 12.5 20");
    const auto c = ParseCaseLine(line);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->hasResults);
    EXPECT_TRUE(SameBox(c->a, a) && SameBox(c->b, b));
    EXPECT_EQ(CompareCaseLine(*c).verdict, CaseVerdict::None);
    EXPECT_STREQ(CaseVerdictName(CompareCaseLine(*c).verdict), "none");
    // Blanks of any kind between the words, and a line end from another system.
    const auto spaced = ParseCaseLine("  boxbed-case\tA 0 0 0 2 2   B 0x1.8p0 0 0 2 2\r");
    // Leading blanks, a tab between words and a trailing \r are all accepted, and 0x1.8p0 reads as
    // 1.5.
    ASSERT_TRUE(spaced);
    EXPECT_EQ(spaced->b.position.x, 1.5f);
}

// B is compared byte for byte with a zero Body given only a position and widths, so every field
// the line does not carry must come out zero.
TEST(CaseLines, TheCasesOwnBodiesAreZeroButForWhatTheGeneratorReads) {
    const auto c = ParseCaseLine(kFaceToFace);
    ASSERT_TRUE(c);
    Body want{};
    want.position = {1.5f, 0};
    want.width = {2, 2};
    EXPECT_EQ(std::memcmp(&c->b, &want, sizeof want), 0);
    ASSERT_TRUE(c->hasResults);
    EXPECT_EQ(c->count, 2);
    EXPECT_EQ(c->axis, FaceAX);
    EXPECT_EQ(c->contacts[1].position.y, -1.0f);
    EXPECT_EQ(c->contacts[1].feature.outEdgeB, 3);
}

// Each line must fail, and its message must contain the row's reason. Running out of words reads
// "expected ... at the end of the line", while a wrong word is quoted. Counts (0 to 2) and edges
// (0 to 4) are accepted only as plain digits.
TEST(CaseLines, MalformedLinesSayWhatIsWrong) {
    const std::string pair = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2";
    const struct {
        std::string line;
        const char* reason;
    } rows[] = {
        {"", "expected \"boxbed-case\" at the end of the line"},
        {"case A 0 0 0 2 2", "expected \"boxbed-case\", got \"case\""},
        {"boxbed-case A 0 0 0 2", "missing A height"},
        {"boxbed-case A 0 0 zero 2 2", "bad A angle \"zero\": not a number"},
        {"boxbed-case A 0 0 0 2 2 C 0 0 0 2 2", "expected \"B\", got \"C\""},
        {"boxbed-case A 0 0 0 2 2 B 1e39 0 0 2 2", "bad B x \"1e39\": out of range for a single"},
        {pair + " 5", "expected \"count\" or the end of the line after the pair, got \"5\""},
        {pair + " count 3 axis none", "bad count \"3\": 0, 1 or 2"},
        // Counts and edges are plain digits: no sign, no leading zero.
        {pair + " count -0 axis none", "bad count \"-0\": 0, 1 or 2"},
        {pair + " count 01 axis FaceAX contact -1 1 1 0 0 1 2", "bad count \"01\": 0, 1 or 2"},
        {pair + " count +1 axis FaceAX contact -1 1 1 0 0 1 2", "bad count \"+1\": 0, 1 or 2"},
        {pair + " count 1 axis FaceAX contact -1 1 1 00 0 1 2", "bad contact #0 inEdgeA \"00\": an edge number"},
        {pair + " count 1 axis FaceAX contact -1 1 1 0 +2 1 2", "bad contact #0 outEdgeA \"+2\": an edge number"},
        {pair + " count 0", "expected \"axis\" at the end of the line"},
        {pair + " count 0 axis", "missing axis"},
        {pair + " count 0 axis FaceCX", "bad axis \"FaceCX\": FaceAX, FaceAY, FaceBX, FaceBY or none"},
        {pair + " count 1 axis FaceAX", "expected \"contact\" (contact #0) at the end of the line"},
        {pair + " count 1 axis FaceAX contact -1 1", "missing contact #0 y"},
        {pair + " count 2 axis FaceAX contact -1 1 1 0 0 1 2 contact -1 1 -1 0 0 5 2",
         "bad contact #1 inEdgeB \"5\": an edge number from 0 to 4"},
        {pair + " count 1 axis FaceAX contact -1 1 1 0 0 1 2 contact", "unexpected \"contact\" after the case"},
        {pair + " count 0 axis none extra", "unexpected \"extra\" after the case"},
    };
    for (const auto& r : rows) {
        std::string why;
        EXPECT_FALSE(ParseCaseLine(r.line, &why)) << r.line;
        // The reason only needs to appear somewhere within the message.
        EXPECT_NE(why.find(r.reason), std::string::npos) << r.line << "\n  said: " << why;
    }
}

TEST(CaseLines, BadWordsAreQuotedShortWithEveryUnprintableByteEscaped) {
    // Named, not temporaries: GCC 12 at -O3 warns -Wrestrict on "\"" + a temporary.
    const std::string forty(40, 'x'), z40(40, 'z'), x38(38, 'x'), x36(36, 'x');
    const struct {
        std::string word;
        std::string quoted;
    } rows[] = {
        {"plain", "\"plain\""},
        {forty, "\"" + forty + "\""},
        {forty + "y", "\"" + forty + "\u2026\""},
        {std::string(2'000'000, 'z'), "\"" + z40 + "\u2026\""},
        {std::string("a\0b", 3), "\"a\\x00b\""},
        {"\xff\xfe", "\"\\xff\\xfe\""},
        // A terminal's title sequence, and a byte-order mark before the tag.
        {"\x1b]0;owned\x07", "\"\\x1b]0;owned\\x07\""},
        {"\xef\xbb\xbf" "boxbed-case", "\"\\xef\\xbb\\xbfboxbed-case\""},
        // An escape is never split: it goes whole or not at all.
        {x38 + "\t", "\"" + x38 + "\u2026\""},
        {x36 + "\t", "\"" + x36 + "\\x09\""},
    };
    // Quoted words keep at most 40 characters before the ellipsis. Forty x's fit whole, and a
    // forty-first character cuts them. Thirty-six x's plus the four-character "\x09" make 40 and
    // fit, but thirty-eight plus four would make 42, so the escape is dropped whole.
    for (const auto& r : rows) EXPECT_EQ(QuoteWord(r.word), r.quoted) << r.quoted;

    // The reader's own messages quote that way.
    std::string why;
    // The byte-order mark makes the tag fail to match, and the message shows those bytes escaped.
    EXPECT_FALSE(ParseCaseLine("\xef\xbb\xbf" "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2", &why));
    EXPECT_EQ(why, "expected \"boxbed-case\", got \"\\xef\\xbb\\xbfboxbed-case\"");
    // The word of 100000 sevens is cut to forty before the escape sequence, so neither ESC nor NUL
    // reaches the message; the loop below confirms it.
    EXPECT_FALSE(ParseCaseLine("boxbed-case A 0 0 " + std::string(100000, '7') + "\x1b[2J 2 2", &why));
    EXPECT_EQ(why, "bad A angle \"" + std::string(40, '7') + "\u2026\": not a number");
    for (const char c : why) EXPECT_TRUE(c != '\x1b' && c != '\0');
}

// Differences appear as "now <core>, recorded <line>", joined by "; " in the order count, axis,
// then each contact's separation, x, y and edges. Contacts are compared by bits: -0 is not -1, and
// -0.49999997 is not -0.5. When only one contact is recorded and it matches the core's first, the
// count alone is named.
TEST(CaseLines, ComparisonNamesWhatDiffers) {
    const auto same = ParseCaseLine(kFaceToFace);
    ASSERT_TRUE(same);
    EXPECT_EQ(CompareCaseLine(*same).verdict, CaseVerdict::Same);
    EXPECT_STREQ(CaseVerdictName(CaseVerdict::Same), "same");

    const std::string pair = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2";
    const struct {
        std::string line;
        const char* differences;
    } rows[] = {
        {pair + " count 1 axis FaceAX contact -0.5 1 1 0 0 1 2", "count: now 2, recorded 1"},
        {pair + " count 0 axis none", "count: now 2, recorded 0; axis: now FaceAX, recorded none"},
        {pair + " count 2 axis FaceAX contact -0.49999997 1 1 0 0 1 2 contact -0.5 1 -1 0 0 2 3",
         "contact #0 separation: now -0.5, recorded -0.49999997"},
        {pair + " count 2 axis FaceAX contact -0.5 1 1 0 0 1 2 contact -0.5 1 -0 0 0 2 3",
         "contact #1 y: now -1, recorded -0"},
        {pair + " count 2 axis FaceAX contact -0.5 1 1 0 0 1 2 contact -0.5 nan -1 0 0 3 2",
         "contact #1 x: now 1, recorded nan; contact #1 inEdgeB: now 2, recorded 3; "
         "contact #1 outEdgeB: now 3, recorded 2"},
    };
    for (const auto& r : rows) {
        const auto c = ParseCaseLine(r.line);
        ASSERT_TRUE(c) << r.line;
        const CaseComparison cmp = CompareCaseLine(*c);
        EXPECT_EQ(cmp.verdict, CaseVerdict::Differs) << r.line;
        EXPECT_EQ(cmp.differences, r.differences) << r.line;
    }
    EXPECT_STREQ(CaseVerdictName(CaseVerdict::Differs), "differs");
}

TEST(CaseLines, NonFiniteResultsCompareTheSame) {
    // B's NaN angle passes every separation test; the contacts carry NaNs.
    const Body a = SampleBox({0, 0}, 0, {2, 2});
    // With B's NaN angle the results carry NaNs that the line can only write as "nan", yet the
    // comparison must still find Same.
    const Body b = SampleBox({1, 0}, Limits::quiet_NaN(), {2, 2});
    const std::string line = FormatCaseLine(a, b);
    EXPECT_NE(line.find("nan"), std::string::npos) << line;
    const auto c = ParseCaseLine(line);
    ASSERT_TRUE(c) << line;
    EXPECT_EQ(CompareCaseLine(*c).verdict, CaseVerdict::Same) << line;
}

TEST(CaseLines, AxisNamesAndComments) {
    // Each axis name reads back to its number, and any number outside the axes is named "none".
    // Names are case-sensitive, so "faceax" is refused.
    for (std::int32_t axis = 0; axis <= FaceBY; ++axis) EXPECT_EQ(FaceAxisFromName(FaceAxisName(axis)), axis);
    EXPECT_STREQ(FaceAxisName(7), "none");
    EXPECT_FALSE(FaceAxisFromName("faceax"));
    // A line counts as a comment when it is empty, holds only blanks, or has '#' as its first
    // non-blank character; a '#' later in the line does not make it one.
    for (const char* skipped : {"", "   ", "\t\r", "# a note", "  # indented note"}) EXPECT_TRUE(IsCaseComment(skipped));
    for (const char* kept : {"boxbed-case", " x # not a comment"}) EXPECT_FALSE(IsCaseComment(kept));
}

}  // namespace
}  // namespace boxbed
