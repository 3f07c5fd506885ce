// libFuzzer target: the case-line reader on any bytes, a line at a time as a
// case file gives them. What it reads must write back and read again to the
// same singles; what it refuses it must say in a short message of printable
// characters, whatever bytes the line held.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boxbed/cases/CaseLine.hpp>

#include "FuzzInput.hpp"

using namespace boxbed;
using namespace boxbed::fuzz;

namespace {

bool SameSingle(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

bool SameBox(const Body& a, const Body& b) {
    return SameSingle(a.position.x, b.position.x) && SameSingle(a.position.y, b.position.y) &&
           SameSingle(a.rotation, b.rotation) && SameSingle(a.width.x, b.width.x) && SameSingle(a.width.y, b.width.y);
}

void OneLine(std::string_view line) {
    std::string why;
    const auto c = ParseCaseLine(line, &why);
    if (!c) {
        FUZZ_CHECK(!why.empty());
        FUZZ_CHECK(PrintableText(why.data(), why.size()) && why.find('\n') == std::string::npos);
        // Two quoted words at most, each cut at 40 characters.
        FUZZ_CHECK(why.size() <= 256);
        return;
    }
    FUZZ_CHECK(c->count >= 0 && c->count <= 2);
    FUZZ_CHECK(c->axis >= 0 && c->axis <= FaceBY);
    // What the reader took, written and read again, is the same pair.
    const std::string pair = FormatCasePair(c->a, c->b);
    const auto back = ParseCaseLine(pair);
    FUZZ_CHECK(back && !back->hasResults);
    FUZZ_CHECK(SameBox(back->a, c->a) && SameBox(back->b, c->b));
    // And the line the core writes for it reads back and agrees with itself.
    const auto now = ParseCaseLine(FormatCaseLine(c->a, c->b));
    FUZZ_CHECK(now && now->hasResults);
    FUZZ_CHECK(CompareCaseLine(*now).verdict == CaseVerdict::Same);
    const CaseComparison cmp = CompareCaseLine(*c);
    FUZZ_CHECK((cmp.verdict == CaseVerdict::None) == !c->hasResults);
    FUZZ_CHECK((cmp.verdict == CaseVerdict::Differs) == !cmp.differences.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Any word as a number: what it reads writes back to the same single.
    const std::string_view first = text.substr(0, text.find_first_of(" \n"));
    if (const auto v = ParseSingle(first)) {
        const auto again = ParseSingle(FormatSingle(*v));
        FUZZ_CHECK(again && SameSingle(*again, *v));
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!IsCaseComment(line)) OneLine(line);
        start = end + 1;
    }
    return 0;
}
