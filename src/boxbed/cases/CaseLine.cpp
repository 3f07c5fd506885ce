/*
 * Reads and writes the one-line text form of a box-pair case, and checks recorded results against
 * what the core gives now. Parsing runs through Reader, which takes blank-separated words off the
 * line one at a time, turns each into a single, a count, an edge or an axis name, and keeps only
 * the first complaint; ParseCaseLine drives it in the line's order. The writers use the same word
 * order, so what FormatCaseLine writes, ParseCaseLine reads back. FormatCaseLine and
 * CompareCaseLine both get fresh results from ResultsNow, which runs CollideBoxes and
 * ReferenceFace on the pair.
 */
#include <boxbed/cases/CaseLine.hpp>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>
#include <utility>

#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/collision/modCollide.hpp>

namespace boxbed {

namespace {

// The first word of every case line: ParseCaseLine requires it and FormatCasePairInto writes it.
constexpr std::string_view kTag = "boxbed-case";

// The six blanks of isspace in the C locale, tested directly so that splitting never depends on
// the current locale.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// OutOfRange is kept apart from NotANumber so that Reader::Single can say which in its message.
enum class NumberStatus { Ok, NotANumber, OutOfRange };

// With hex set, a-f and A-F count as digits too; exponent digits are always checked with hex
// false, since both forms take a decimal exponent.
bool IsDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// The mantissa (digits with at most one point, one digit at least) and an
// optional exponent ("e" for decimal, "p" for hex, signed, decimal digits).
// from_chars alone is looser: it takes "inf", "nan(...)" and, after a "0x"
// that was taken off, a second sign.
bool WellFormed(std::string_view t, bool hex) {
    // Example: "1.5e-3" counts two digits and one point, stops at 'e', takes the sign and the
    // digit 3, and passes; "1e" fails at the end after the 'e', and "." fails with no digit.
    std::size_t i = 0, digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (IsDigit(t[i], hex)) ++digits;
        else if (t[i] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return false;
    if (i == t.size()) return true;
    const char e = t[i];
    if (hex ? (e != 'p' && e != 'P') : (e != 'e' && e != 'E')) return false;
    if (++i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (!IsDigit(t[i], false)) return false;
    return true;
}

// Decimal through from_chars (correctly rounded to single, whatever the
// locale), hex after its "0x"; a sign only in front, taken off first so
// that both forms accept it the same way, and put back by negation (exact,
// -0 too). Of the values that are not finite, only the words the writer
// uses.
NumberStatus ReadSingle(std::string_view text, float& value) {
    // Only these exact words: "+inf", "-nan" or "NaN" fall through, lose their sign below and then
    // fail WellFormed, since i, n and a are not decimal digits.
    if (text == "nan") return value = std::numeric_limits<float>::quiet_NaN(), NumberStatus::Ok;
    if (text == "inf") return value = std::numeric_limits<float>::infinity(), NumberStatus::Ok;
    if (text == "-inf") return value = -std::numeric_limits<float>::infinity(), NumberStatus::Ok;
    bool negative = false;
    // The sign comes off before the "0x" test, so "-0x1p0" reads as "0x1p0" and is negated after;
    // a second sign, as in "--1" or "-0x-1", stays in the text and fails WellFormed.
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::chars_format format = std::chars_format::general;
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (hex) {
        // from_chars with chars_format::hex takes no "0x" prefix, so it is removed here.
        text.remove_prefix(2);
        format = std::chars_format::hex;
    }
    if (!WellFormed(text, hex)) return NumberStatus::NotANumber;
    float v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, format);
    // Checked first so that a value too large for a single gets its own message rather than "not a
    // number".
    if (ec == std::errc::result_out_of_range) return NumberStatus::OutOfRange;
    if (ec != std::errc() || end != text.data() + text.size()) return NumberStatus::NotANumber;
    // Negation is exact: "-0" gives -0.0, whose bits differ from 0.0 when SameSingle compares
    // them.
    value = negative ? -v : v;
    return NumberStatus::Ok;
}

// A count or an edge number: plain decimal digits, no sign, no leading zero.
bool ReadCount(std::string_view text, std::int32_t& value) {
    // At most nine digits, so n stays below 1,000,000,000 and cannot overflow int32 before
    // Integer's range check; "0" passes, while "00" and "07" do not.
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == '0')) return false;
    std::int32_t n = 0;
    for (const char c : text) {
        if (!IsDigit(c, false)) return false;
        n = n * 10 + (c - '0');
    }
    value = n;
    return true;
}

bool SameSingle(float a, float b) {
    // Any two NaNs match whatever their payloads; otherwise the bits must agree, so 0 and -0 count
    // as different although == calls them equal.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The words of a line, read one at a time; the first complaint is kept.
struct Reader {
    std::string_view rest;
    std::string error;

    // Skips leading blanks, takes the run of non-blanks and drops both from rest; at the end of
    // the line it returns an empty word, which the callers report as missing.
    std::string_view Next() {
        std::size_t i = 0;
        while (i < rest.size() && IsBlank(rest[i])) ++i;
        std::size_t j = i;
        while (j < rest.size() && !IsBlank(rest[j])) ++j;
        const std::string_view word = rest.substr(i, j - i);
        rest.remove_prefix(j);
        return word;
    }
    // Looks ahead without consuming anything, so blanks after the last word still count as the
    // end.
    bool AtEnd() {
        std::size_t i = 0;
        while (i < rest.size() && IsBlank(rest[i])) ++i;
        return i == rest.size();
    }
    // Only the first reason is kept: a direct call after an earlier failure leaves the earlier
    // reason in place. Always returns false so that it can end a chain of reads.
    bool Fail(std::string why) {
        if (error.empty()) error = std::move(why);
        return false;
    }
    static std::string Quoted(std::string_view word) { return QuoteWord(word); }

    // which is appended to the expectation: Word("count", " or the end of the line after the
    // pair") on "x" gives: expected "count" or the end of the line after the pair, got "x".
    bool Word(std::string_view expected, const std::string& which = {}) {
        const std::string_view w = Next();
        if (w == expected) return true;
        const std::string what = "expected " + Quoted(expected) + which;
        return Fail(w.empty() ? what + " at the end of the line" : what + ", got " + Quoted(w));
    }
    bool Single(float& v, const std::string& what) {
        const std::string_view w = Next();
        if (w.empty()) return Fail("missing " + what);
        switch (ReadSingle(w, v)) {
            case NumberStatus::Ok: return true;
            case NumberStatus::OutOfRange: return Fail("bad " + what + " " + Quoted(w) + ": out of range for a single");
            case NumberStatus::NotANumber: break;
        }
        return Fail("bad " + what + " " + Quoted(w) + ": not a number");
    }
    bool Integer(std::int32_t& v, const std::string& what, std::int32_t lo, std::int32_t hi, const char* allowed) {
        const std::string_view w = Next();
        if (w.empty()) return Fail("missing " + what);
        std::int32_t n = 0;
        if (!ReadCount(w, n) || n < lo || n > hi)
            return Fail("bad " + what + " " + Quoted(w) + ": " + allowed);
        v = n;
        return true;
    }
    // Reads into locals and fills box only once all five numbers are read, so a failed box leaves
    // the caller's Body untouched; the Body{} reset zeroes every other field.
    bool Box(std::string_view name, Body& box) {
        const std::string n(name);
        Vec2 position{}, width{};
        float angle = 0;
        if (!Word(name) || !Single(position.x, n + " x") || !Single(position.y, n + " y") ||
            !Single(angle, n + " angle") || !Single(width.x, n + " width") || !Single(width.y, n + " height"))
            return false;
        box = Body{};
        box.position = position;
        box.rotation = angle;
        box.width = width;
        return true;
    }
    // Matching is exact, case included, as FaceAxisFromName compares whole names.
    bool Axis(std::int32_t& axis) {
        const std::string_view w = Next();
        if (w.empty()) return Fail("missing axis");
        const std::optional<std::int32_t> named = FaceAxisFromName(w);
        if (!named) return Fail("bad axis " + Quoted(w) + ": FaceAX, FaceAY, FaceBX, FaceBY or none");
        axis = *named;
        return true;
    }
    // c is reset first so that a contact that fails part way holds zeros past the failure; index
    // only labels the messages, e.g. "missing contact #1 inEdgeB".
    bool RecordedContact(Contact& c, std::int32_t index) {
        const std::string which = "contact #" + std::to_string(index);
        constexpr const char* kEdge = "an edge number from 0 to 4";
        c = Contact{};
        return Word("contact", " (" + which + ")") && Single(c.separation, which + " separation") &&
               Single(c.position.x, which + " x") && Single(c.position.y, which + " y") &&
               Integer(c.feature.inEdgeA, which + " inEdgeA", 0, 4, kEdge) &&
               Integer(c.feature.outEdgeA, which + " outEdgeA", 0, 4, kEdge) &&
               Integer(c.feature.inEdgeB, which + " inEdgeB", 0, 4, kEdge) &&
               Integer(c.feature.outEdgeB, which + " outEdgeB", 0, 4, kEdge);
    }
};

// The results the core gives now: CollideBoxes' contacts, the reference
// generator's choice of face.
struct CoreResults {
    std::int32_t count;
    std::int32_t axis;
    std::array<Contact, 2> contacts;
};

// r{} zeroes both contact slots, so slots past the returned count hold zeros rather than stale
// values.
CoreResults ResultsNow(const Body& a, const Body& b) {
    CoreResults r{};
    r.count = CollideBoxes(r.contacts, a, b);
    r.axis = ReferenceFace(a, b);
    return r;
}

// "what: now X, recorded Y", added to the list of differences.
void Note(std::string& out, const std::string& what, const std::string& now, const std::string& recorded) {
    if (!out.empty()) out += "; ";
    out += what + ": now " + now + ", recorded " + recorded;
}

}  // namespace

namespace {

// The shortest decimal that reads back as `value` in its own type; NaN and
// the infinities by name.
template <class T>
std::string FormatShortest(T value) {
    // to_chars with no format or precision writes the shortest text that reads back as the same
    // value; 32 characters cover the longest double form, such as "-2.2250738585072014e-308" at
    // 24.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

}  // namespace

std::string FormatSingle(float value) { return FormatShortest(value); }

std::string FormatDouble(double value) { return FormatShortest(value); }

std::string SafeText(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    const auto escaped = [&](unsigned char byte) {
        out += "\\x";
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Control characters and DEL are escaped, e.g. a tab becomes \x09; all other ASCII passes
        // as it is.
        if (c < 0x20 || c == 0x7f) {
            escaped(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        // A whole, shortest UTF-8 sequence passes; any other byte is escaped.
        const std::size_t need = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool whole = need > 0 && i + need <= s.size();
        for (std::size_t k = 1; whole && k < need; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (whole && need >= 3) {
            const auto c1 = static_cast<unsigned char>(s[i + 1]);
            // Overlong forms, surrogates, and code points past U+10FFFF.
            whole = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0) && !(c == 0xF0 && c1 < 0x90) &&
                    !(c == 0xF4 && c1 >= 0x90);
        }
        // A failed sequence escapes its lead byte only and scanning resumes at the next byte, so
        // for C3 followed by 'A' the C3 becomes \xc3 and the A passes.
        if (!whole) {
            escaped(c);
            ++i;
            continue;
        }
        out.append(s.substr(i, need));
        i += need;
    }
    return out;
}

std::string QuoteWord(std::string_view word) {
    constexpr std::size_t kMost = 40;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string q(1, '"');
    // shown counts characters on screen, one per printable byte and four per \xHH; an item that
    // would pass 40 is not split but replaced by the ellipsis. Example: 41 letters show 40, then
    // "…"; 38 letters followed by byte 0x01 show the 38, then "…".
    std::size_t shown = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto byte = static_cast<unsigned char>(word[i]);
        const bool printable = byte >= 0x20 && byte < 0x7f;
        const std::size_t width = printable ? 1 : 4;
        if (shown + width > kMost) {
            q += "\xe2\x80\xa6";  // …
            break;
        }
        if (printable) {
            q += char(byte);
        } else {
            q += "\\x";
            q += kHex[byte >> 4];
            q += kHex[byte & 15];
        }
        shown += width;
    }
    q += '"';
    return q;
}

// Malformed text and a value out of range for a single both come back as nothing.
std::optional<float> ParseSingle(std::string_view text) {
    float v = 0;
    if (ReadSingle(text, v) != NumberStatus::Ok) return std::nullopt;
    return v;
}

const char* FaceAxisName(std::int32_t axis) {
    switch (axis) {
        case FaceAX: return "FaceAX";
        case FaceAY: return "FaceAY";
        case FaceBX: return "FaceBX";
        case FaceBY: return "FaceBY";
        default: return "none";
    }
}

std::optional<std::int32_t> FaceAxisFromName(std::string_view name) {
    // Tries each value from 0 to FaceBY through FaceAxisName, so names match exactly as written;
    // "none" maps to the first value in that range that is none of the four faces.
    for (std::int32_t axis = 0; axis <= FaceBY; ++axis)
        if (name == FaceAxisName(axis)) return axis;
    return std::nullopt;
}

const char* CaseVerdictName(CaseVerdict verdict) {
    switch (verdict) {
        case CaseVerdict::Same: return "same";
        case CaseVerdict::Differs: return "differs";
        case CaseVerdict::None: break;
    }
    return "none";
}

// Returns at the first non-blank character; an empty or all-blank line has none and counts as a
// comment.
bool IsCaseComment(std::string_view line) {
    for (const char c : line) {
        if (IsBlank(c)) continue;
        return c == '#';
    }
    return true;
}

std::optional<CaseLine> ParseCaseLine(std::string_view line, std::string* error) {
    Reader r{line, {}};
    CaseLine c{};
    // The pair alone is a whole case; anything after it must start the results, read in the order
    // count, axis, then exactly count contacts.
    bool ok = r.Word(kTag) && r.Box("A", c.a) && r.Box("B", c.b);
    if (ok && !r.AtEnd()) {
        c.hasResults = true;
        ok = r.Word("count", " or the end of the line after the pair") &&
             r.Integer(c.count, "count", 0, 2, "0, 1 or 2") && r.Word("axis") && r.Axis(c.axis);
        for (std::int32_t i = 0; ok && i < c.count; ++i) ok = r.RecordedContact(c.contacts[std::size_t(i)], i);
        // Any word after the last contact is an error, so "count 0 axis none" ends a line that has
        // results but no contacts.
        if (ok && !r.AtEnd()) ok = r.Fail("unexpected " + Reader::Quoted(r.Next()) + " after the case");
    }
    // On failure the partly filled CaseLine is dropped; error gets the first complaint only when a
    // pointer was given.
    if (!ok) {
        if (error) *error = r.error;
        return std::nullopt;
    }
    return c;
}

std::size_t FormatCasePairInto(char* out, std::size_t size, const float a[5], const float b[5]) {
    // Written by hand into the caller's buffer, with nothing allocated: a
    // crash handler writes the pairs a crashed contender was given this way.
    std::size_t at = 0;
    // put copies what fits and drops the rest, so a small buffer gives a cut line and never an
    // overrun; the return value tells how much landed.
    const auto put = [&](std::string_view text) {
        for (const char c : text)
            if (at < size) out[at++] = c;
    };
    // A number takes a blank and at most 15 characters (sign, nine digits, point, "e-38"), so the
    // tag, the two box names and ten numbers come to under 180 bytes.
    const auto number = [&](float v) {
        char digits[32];
        std::string_view text;
        if (std::isnan(v)) text = "nan";
        else if (std::isinf(v)) text = v > 0 ? "inf" : "-inf";
        else text = std::string_view(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
        put(" ");
        put(text);
    };
    put(kTag);
    // Writes " A" and A's five numbers, then " B" and B's five, in the order Reader::Box reads
    // them back.
    for (const auto& [name, box] : {std::pair{" A", a}, std::pair{" B", b}}) {
        put(name);
        for (int i = 0; i < 5; ++i) number(box[i]);
    }
    return at;
}

std::string FormatCasePair(const Body& a, const Body& b) {
    // x, y, angle, width, height: the order ParseCaseLine reads.
    const float boxA[5] = {a.position.x, a.position.y, a.rotation, a.width.x, a.width.y};
    const float boxB[5] = {b.position.x, b.position.y, b.rotation, b.width.x, b.width.y};
    char text[kCasePairMaxBytes];
    return std::string(text, FormatCasePairInto(text, sizeof text, boxA, boxB));
}

std::string FormatCaseLine(const Body& a, const Body& b) {
    // Writes exactly now.count contacts, each as separation, x, y and four edge numbers, as
    // RecordedContact expects them; the axis goes by name, so a value that is none of the faces is
    // written "none".
    const CoreResults now = ResultsNow(a, b);
    std::string out = FormatCasePair(a, b);
    out += " count " + std::to_string(now.count) + " axis " + FaceAxisName(now.axis);
    for (std::int32_t i = 0; i < now.count; ++i) {
        const Contact& c = now.contacts[std::size_t(i)];
        out += " contact " + FormatSingle(c.separation) + " " + FormatSingle(c.position.x) + " " +
               FormatSingle(c.position.y);
        for (const std::int32_t edge : {c.feature.inEdgeA, c.feature.outEdgeA, c.feature.inEdgeB, c.feature.outEdgeB})
            out.append(" ").append(std::to_string(edge));
    }
    return out;
}

CaseComparison CompareCaseLine(const CaseLine& recorded) {
    // A pair with no results has nothing to compare against, so the core is not run.
    if (!recorded.hasResults) return {CaseVerdict::None, {}};
    const CoreResults now = ResultsNow(recorded.a, recorded.b);
    std::string diff;
    if (now.count != recorded.count)
        Note(diff, "count", std::to_string(now.count), std::to_string(recorded.count));
    if (now.axis != recorded.axis) Note(diff, "axis", FaceAxisName(now.axis), FaceAxisName(recorded.axis));
    // Only contacts present on both sides are compared field by field; a count difference is
    // reported once above. Example: now 1, recorded 2 gives "count: now 1, recorded 2" plus any
    // differences in contact #0.
    const std::int32_t both = now.count < recorded.count ? now.count : recorded.count;
    for (std::int32_t i = 0; i < both; ++i) {
        const Contact& got = now.contacts[std::size_t(i)];
        const Contact& want = recorded.contacts[std::size_t(i)];
        const std::string which = "contact #" + std::to_string(i) + " ";
        const struct {
            const char* name;
            float now, recorded;
        } singles[] = {{"separation", got.separation, want.separation},
                       {"x", got.position.x, want.position.x},
                       {"y", got.position.y, want.position.y}};
        for (const auto& s : singles)
            if (!SameSingle(s.now, s.recorded)) Note(diff, which + s.name, FormatSingle(s.now), FormatSingle(s.recorded));
        const struct {
            const char* name;
            std::int32_t now, recorded;
        } edges[] = {{"inEdgeA", got.feature.inEdgeA, want.feature.inEdgeA},
                     {"outEdgeA", got.feature.outEdgeA, want.feature.outEdgeA},
                     {"inEdgeB", got.feature.inEdgeB, want.feature.inEdgeB},
                     {"outEdgeB", got.feature.outEdgeB, want.feature.outEdgeB}};
        for (const auto& e : edges)
            if (e.now != e.recorded) Note(diff, which + e.name, std::to_string(e.now), std::to_string(e.recorded));
    }
    if (diff.empty()) return {CaseVerdict::Same, {}};
    return {CaseVerdict::Differs, diff};
}

}  // namespace boxbed
