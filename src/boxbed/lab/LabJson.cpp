/*
 * Writes the lab's results as JSON text (a summary for each family and contender, one line per
 * pair, a contender's record and a generator's contacts) and reads a summary back with a small
 * JSON reader of its own. Writing goes through LabJsonNumber, LabJsonSingle and LabJsonQuoted, so
 * non-finite numbers become quoted strings and text passes through SafeText before escaping.
 * Reading runs JReader over the whole text into a JValue tree, then Fields pulls each field out by
 * name and keeps only the first complaint, so the message names the first wrong field.
 * ParseLabSummaryJson then checks that the counts agree with one another before returning a
 * summary.
 */
#include <boxbed/lab/LabJson.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <boxbed/cases/CaseLine.hpp>

namespace boxbed {

// Non-finite values are not JSON numbers, so they are written as strings; Fields::Real and
// ReadContacts accept "nan", "inf" and "-inf" back.
std::string LabJsonNumber(double v) { return std::isfinite(v) ? FormatDouble(v) : "\"" + FormatDouble(v) + "\""; }

// The same rule for singles, used for contact positions, separations and normals.
std::string LabJsonSingle(float v) { return std::isfinite(v) ? FormatSingle(v) : "\"" + FormatSingle(v) + "\""; }

std::string LabJsonQuoted(std::string_view s) {
    // Made safe first, then escaped for JSON: "\xHH" reads back as the text
    // \xHH, which stays as it is however often it is written again.
    std::string out = "\"";
    // After SafeText only the quote and the backslash need escaping; a backslash that SafeText
    // itself wrote is doubled here.
    for (const char c : SafeText(s)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

namespace {

std::string Quoted(std::string_view s) { return LabJsonQuoted(s); }


// A metric the pair was not judged on becomes JSON null.
std::string Optional(const std::optional<double>& v) { return v ? LabJsonNumber(*v) : "null"; }

std::string DistributionJson(const LabDistribution& d) {
    // Nothing to read a percentile from: null, not a made-up zero.
    const auto read = [&](double q) { return d.n > 0 ? LabJsonNumber(LabDistributionQuantile(d, q)) : "null"; };
    std::string s = "{\"p50\": " + read(0.5) + ", \"p99\": " + read(0.99) +
                    ", \"max\": " + (d.n > 0 ? LabJsonNumber(d.max) : std::string("null")) + ", \"n\": " + std::to_string(d.n) + ", \"bins\": [";
    // Trailing empty bins are left off; a reader fills them in.
    std::size_t used = d.bins.size();
    while (used > 0 && d.bins[used - 1] == 0) --used;
    for (std::size_t i = 0; i < used; ++i) {
        if (i) s += ", ";
        s += std::to_string(d.bins[i]);
    }
    return s + "]}";
}

std::string Fraction(std::int64_t part, std::int64_t whole) {
    // With no whole the ratio is null rather than a division by zero; 3 of 12 gives 0.25.
    return whole > 0 ? LabJsonNumber(double(part) / double(whole)) : "null";
}

// ---- a small JSON reader, enough for what LabSummaryJson writes ----

struct JMember;

// One node of the parsed tree: kind says which of boolean, text, items or members holds the value.
// Numbers keep their characters as text, so each reader converts them to the type it needs and can
// refuse what does not fit.
struct JValue {
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool boolean = false;
    std::string text;  // a number's digits, or a string's contents
    std::vector<JValue> items;
    // A vector of a type not yet complete is fine; a pair of one is not
    // (libstdc++ under clang refuses it).
    std::vector<JMember> members;

    const JValue* Get(std::string_view key) const;
};

struct JMember {
    std::string key;
    JValue value;
};

const JValue* JValue::Get(std::string_view key) const {
    // A linear search that returns the first member with the key, so a later duplicate key is
    // never seen; null when the key is absent or when this is not an object, whose members are
    // empty.
    for (const auto& [k, v] : members)
        if (k == key) return &v;
    return nullptr;
}

// A recursive-descent reader over a string_view it does not own: at_ is the cursor, and error_
// gets a message only from the depth limit. Any other failure is reported by the byte where
// reading stopped.
class JReader {
public:
    explicit JReader(std::string_view s) : s_(s) {}

    std::optional<JValue> Document(std::string& error) {
        JValue v;
        // After the value only blanks may remain, so "{} x" fails; the comma operator runs Blank
        // before at_ is compared with the size.
        if (!Value(v, 0) || (Blank(), at_ != s_.size())) {
            // Byte numbers are 1-based: with at_ at 0 the message says byte 1.
            error = error_.empty() ? "not JSON at byte " + std::to_string(at_ + 1) : error_;
            return std::nullopt;
        }
        return v;
    }

private:
    std::string_view s_;
    std::size_t at_ = 0;
    std::string error_;

    void Blank() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
    }
    bool Eat(char c) {
        Blank();
        if (at_ < s_.size() && s_[at_] == c) return ++at_, true;
        return false;
    }
    bool Word(std::string_view w) {
        // Word does not skip blanks itself; Value calls Blank before trying it.
        if (s_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }

    bool String(std::string& out) {
        if (!Eat('"')) return false;
        while (at_ < s_.size()) {
            const char c = s_[at_++];
            if (c == '"') return true;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= s_.size()) return false;
            const char e = s_[at_++];
            switch (e) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (at_ + 4 > s_.size()) return false;
                    // from_chars in base 16 takes upper or lower case digits; if fewer than four
                    // are read, ptr falls short and the string fails.
                    const auto r = std::from_chars(s_.data() + at_, s_.data() + at_ + 4, code, 16);
                    if (r.ptr != s_.data() + at_ + 4) return false;
                    at_ += 4;
                    // UTF-8 of a code point of the basic plane.
                    if (code < 0x80) {
                        out += char(code);
                    } else if (code < 0x800) {
                        out += char(0xC0 | (code >> 6));
                        out += char(0x80 | (code & 0x3F));
                    } else {
                        out += char(0xE0 | (code >> 12));
                        out += char(0x80 | ((code >> 6) & 0x3F));
                        out += char(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    bool Value(JValue& v, int depth) {
        // depth counts the arrays and objects around the value; past 16 levels reading stops with
        // its own message.
        if (depth > 16) return error_ = "nested too deep", false;
        Blank();
        if (at_ >= s_.size()) return false;
        const char c = s_[at_];
        if (c == '{') {
            ++at_;
            v.kind = JValue::Object;
            if (Eat('}')) return true;
            do {
                std::string key;
                JValue item;
                // Keys must be strings; members are kept in the order read, duplicates included.
                if (!String(key) || !Eat(':') || !Value(item, depth + 1)) return false;
                v.members.push_back(JMember{std::move(key), std::move(item)});
            } while (Eat(','));
            return Eat('}');
        }
        if (c == '[') {
            ++at_;
            v.kind = JValue::Array;
            if (Eat(']')) return true;
            do {
                JValue item;
                if (!Value(item, depth + 1)) return false;
                v.items.push_back(std::move(item));
            } while (Eat(','));
            // A trailing comma, as in [1,], fails, because the next Value finds ']' and reads no
            // number.
            return Eat(']');
        }
        if (c == '"') {
            v.kind = JValue::String;
            return String(v.text);
        }
        if (Word("null")) return v.kind = JValue::Null, true;
        if (Word("true")) return v.kind = JValue::Bool, v.boolean = true, true;
        if (Word("false")) return v.kind = JValue::Bool, v.boolean = false, true;
        // Numbers are taken loosely: any run of digits, signs, dots and e or E is kept as text,
        // and is judged only when a reader runs from_chars on it.
        const std::size_t start = at_;
        while (at_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[at_])) || s_[at_] == '-' ||
                                   s_[at_] == '+' || s_[at_] == '.' || s_[at_] == 'e' || s_[at_] == 'E'))
            ++at_;
        if (at_ == start) return false;
        v.kind = JValue::Number;
        v.text = std::string(s_.substr(start, at_ - start));
        return true;
    }
};

// Reading a summary: each field is checked, and the first that is wrong is named.
struct Fields {
    // object is the parsed document. error keeps only the first complaint, because each check
    // writes it only while it is empty, and reading goes on with zeros after a failure.
    const JValue& object;
    std::string error;

    // Returns the member only when it is present and of the right kind; where is put in front of
    // the message to name the enclosing object, as in "in \"coherence\": ".
    const JValue* Need(const JValue& in, std::string_view key, JValue::Kind kind, std::string_view where) {
        const JValue* v = in.Get(key);
        if (!v || v->kind != kind) {
            if (error.empty()) error = std::string(where) + "\"" + std::string(key) + "\" missing or of the wrong kind";
            return nullptr;
        }
        return v;
    }
    // A count must be a whole, non-negative number that fits in int64: "12" gives 12, while "-1",
    // "1.5" and "1e3" fail and give 0.
    std::int64_t Count(const JValue& in, std::string_view key, std::string_view where = "") {
        const JValue* v = Need(in, key, JValue::Number, where);
        std::int64_t n = 0;
        if (!v) return 0;
        const auto r = std::from_chars(v->text.data(), v->text.data() + v->text.size(), n);
        if (r.ec != std::errc() || r.ptr != v->text.data() + v->text.size() || n < 0) {
            if (error.empty()) error = std::string(where) + "\"" + std::string(key) + "\" is not a count";
            return 0;
        }
        return n;
    }
    // A number as Number wrote it: digits, or "nan", "inf", "-inf".
    double Real(const JValue* v, std::string_view key) {
        // A missing member (null v) fails too; only a number read to its end, or one of the three
        // spellings, passes.
        double x = 0;
        if (v && v->kind == JValue::Number) {
            const auto r = std::from_chars(v->text.data(), v->text.data() + v->text.size(), x);
            if (r.ec == std::errc() && r.ptr == v->text.data() + v->text.size()) return x;
        } else if (v && v->kind == JValue::String) {
            if (v->text == "nan") return std::numeric_limits<double>::quiet_NaN();
            if (v->text == "inf") return std::numeric_limits<double>::infinity();
            if (v->text == "-inf") return -std::numeric_limits<double>::infinity();
        }
        if (error.empty()) error = "\"" + std::string(key) + "\" is not a number";
        return 0;
    }
    // Rebuilds a LabDistribution: assign fills kLabBinCount zeros first, so the bins
    // LabSummaryJson left off the end come back as zeros. The bins must add up to n; for example
    // bins [3, 0, 5] need n 8. With n 0, no bins may be given and max is not read.
    void Distribution(const JValue& in, std::string_view key, LabDistribution& d) {
        const JValue* o = Need(in, key, JValue::Object, "");
        if (!o) return;
        const std::string where = "in \"" + std::string(key) + "\": ";
        d.n = Count(*o, "n", where);
        const JValue* bins = Need(*o, "bins", JValue::Array, where);
        if (!bins) return;
        if (d.n > 0) {
            d.max = Real(o->Get("max"), key);
            if (bins->items.size() > std::size_t(kLabBinCount)) {
                if (error.empty()) error = where + "more bins than there are";
                return;
            }
            d.bins.assign(kLabBinCount, 0);
            std::int64_t total = 0;
            for (std::size_t i = 0; i < bins->items.size(); ++i) {
                // Each bin is wrapped in a one-member object so that Count checks it with the same
                // rules and messages as any other count.
                JValue wrapper;
                wrapper.kind = JValue::Object;
                wrapper.members.push_back(JMember{"bin", bins->items[i]});
                d.bins[i] = Count(wrapper, "bin", where);
                // Large counts could make total wrap; the builtin reports the overflow instead of
                // summing past it.
                if (__builtin_add_overflow(total, d.bins[i], &total)) {
                    if (error.empty()) error = where + "the bins' counts overflow";
                    return;
                }
            }
            if (total != d.n && error.empty()) error = where + "the bins do not add up to n";
        } else if (!bins->items.empty() && error.empty()) {
            error = where + "bins without values";
        }
    }
};

// Writes #rrggbb in lower case, two digits per channel with the high nibble first: r 255, g 16, b
// 0 gives #ff1000.
std::string Colour(const LabColour& c) {
    static const char hex[] = "0123456789abcdef";
    std::string s = "#";
    for (const std::uint8_t v : {c.r, c.g, c.b}) {
        s += hex[v >> 4];
        s += hex[v & 0xF];
    }
    return s;
}

// Exactly '#' and six hex digits, either case; from_chars reads them as one 24-bit number, and the
// channels are its three bytes, high to low.
std::optional<LabColour> ParseColour(std::string_view s) {
    if (s.size() != 7 || s[0] != '#') return std::nullopt;
    unsigned v = 0;
    const auto r = std::from_chars(s.data() + 1, s.data() + 7, v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + 7) return std::nullopt;
    return LabColour{std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// What a contender gives, by name, in the record's order.
constexpr std::pair<const char*, bool LabGives::*> kGives[] = {{"normal", &LabGives::normal},
                                                              {"separations", &LabGives::separations},
                                                              {"features", &LabGives::features},
                                                              {"reference_face", &LabGives::referenceFace},
                                                              {"reruns", &LabGives::reruns}};

// gives is written as an object of the five flags in kGives order, and ParseLabSummaryJson reads
// them back through the same table.
std::string RecordJson(const LabContenderRecord& r) {
    std::string gives;
    for (const auto& [name, field] : kGives) gives += std::string(gives.empty() ? "" : ", ") + "\"" + name + "\": " + (r.gives.*field ? "true" : "false");
    return "{\"name\": " + Quoted(r.name) + ", \"description\": " + Quoted(r.description) +
           ", \"colour\": " + Quoted(Colour(r.colour)) + ", \"gives\": {" + gives + "}, \"specifier\": " + Quoted(r.specifier) +
           ", \"identity\": " + Quoted(r.identity) + ", \"options\": " + Quoted(r.options) + "}";
}

// Each point is [x, y, separation, key], with the four feature edges packed into one number by
// BOXBED_FEATURE_KEY; ReadContacts unpacks it as four bytes, low byte first. No more than two
// points are written, whatever count says.
std::string ContactsBody(const LabContacts& c) {
    std::string points;
    for (std::int32_t i = 0; i < c.count && i < 2; ++i) {
        const Contact& k = c.contacts[std::size_t(i)];
        const std::uint32_t key = BOXBED_FEATURE_KEY(k.feature.inEdgeA, k.feature.outEdgeA, k.feature.inEdgeB, k.feature.outEdgeB);
        points += std::string(points.empty() ? "" : ", ") + "[" + LabJsonSingle(k.position.x) + ", " +
                  LabJsonSingle(k.position.y) + ", " + LabJsonSingle(k.separation) + ", " + std::to_string(key) + "]";
    }
    // Only the first contact's normal is written, and ReadContacts gives it to every point; with
    // no contacts a zero normal is written.
    const Vec2 n = c.count > 0 ? c.contacts[0].normal : Vec2{};
    return "\"count\": " + std::to_string(c.count) + ", \"normal\": [" + LabJsonSingle(n.x) + ", " + LabJsonSingle(n.y) +
           "], \"points\": [" + points + "], \"axis\": " + Quoted(FaceAxisName(c.axis));
}

// Reads what ContactsBody wrote (inside an object).
bool ReadContacts(const JValue& o, LabContacts& c) {
    // skipped and invalid are taken whenever they are strings, before count is looked at.
    if (const JValue* why = o.Get("skipped"); why && why->kind == JValue::String) c.skipped = why->text;
    if (const JValue* why = o.Get("invalid"); why && why->kind == JValue::String) c.invalid = why->text;
    const JValue* count = o.Get("count");
    // A skipped or invalid entry, as LabContactsJson writes it, has no count and is complete; an
    // object with neither a count nor a reason fails.
    if (!count) return !c.skipped.empty() || !c.invalid.empty();
    const JValue* normal = o.Get("normal");
    const JValue* points = o.Get("points");
    if (count->kind != JValue::Number || !normal || normal->kind != JValue::Array || normal->items.size() != 2 ||
        !points || points->kind != JValue::Array || points->items.size() > 2)
        return false;
    // Like Fields::Real, but narrowing to float, and it accepts only the three quoted spellings of
    // non-finite values.
    const auto single = [](const JValue& v, float& out) {
        double x = 0;
        if (v.kind == JValue::Number) {
            const auto r = std::from_chars(v.text.data(), v.text.data() + v.text.size(), x);
            if (r.ec != std::errc() || r.ptr != v.text.data() + v.text.size()) return false;
        } else if (v.kind == JValue::String && (v.text == "nan" || v.text == "inf" || v.text == "-inf")) {
            x = v.text == "nan" ? std::numeric_limits<double>::quiet_NaN()
                : v.text == "inf" ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
        } else {
            return false;
        }
        out = float(x);
        return true;
    };
    // count is set from the points actually listed; the written "count" member is only checked to
    // be a number.
    c.count = std::int32_t(points->items.size());
    Vec2 n{};
    if (!single(normal->items[0], n.x) || !single(normal->items[1], n.y)) return false;
    for (std::size_t i = 0; i < points->items.size(); ++i) {
        const JValue& p = points->items[i];
        if (p.kind != JValue::Array || p.items.size() != 4) return false;
        Contact& k = c.contacts[i];
        std::uint32_t key = 0;
        // The key's digits are parsed before its kind is checked; the combined test below refuses
        // it if it is not a number.
        const std::string& digits = p.items[3].text;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), key);
        if (!single(p.items[0], k.position.x) || !single(p.items[1], k.position.y) || !single(p.items[2], k.separation) ||
            p.items[3].kind != JValue::Number || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
            return false;
        k.normal = n;
        // The key's four bytes, low to high, fill the feature's first four fields in order, and
        // the fifth is 0: key 0x04030201 gives 1, 2, 3, 4.
        k.feature = {std::int32_t(key & 0xFF), std::int32_t((key >> 8) & 0xFF), std::int32_t((key >> 16) & 0xFF),
                     std::int32_t(key >> 24), 0};
    }
    // An unknown axis name reads as 0, no reference face, rather than failing.
    if (const JValue* axis = o.Get("axis"); axis && axis->kind == JValue::String)
        c.axis = FaceAxisFromName(axis->text).value_or(0);
    return true;
}

}  // namespace

std::string LabContactsJson(const LabContacts& c) {
    // invalid wins over skipped; exactly one of the three forms is written, and ReadContacts
    // accepts each of them.
    if (!c.invalid.empty()) return "{\"invalid\": " + Quoted(c.invalid) + "}";
    if (!c.skipped.empty()) return "{\"skipped\": " + Quoted(c.skipped) + "}";
    return "{" + ContactsBody(c) + "}";
}

bool IsLabPerPairJson(std::string_view line) {
    // rfind at position 0 is a starts-with test: per-pair lines begin with index (family pairs) or
    // line (case-file pairs), which tells them apart from a summary, which begins with family.
    return line.rfind("{\"index\":", 0) == 0 || line.rfind("{\"line\":", 0) == 0;
}

std::string LabPerPairJson(const std::string& family, bool isFamily, std::int64_t index, std::int64_t line,
                           const std::string& caseLine, const LabContenderRecord& contender, const PairMetrics& m) {
    const auto flag = [](bool b) { return b ? "true" : "false"; };
    // Family pairs are keyed by index and case-file pairs by line.
    std::string s = isFamily ? "{\"index\": " + std::to_string(index) : "{\"line\": " + std::to_string(line);
    s += ", \"family\": " + Quoted(family) + ", \"contender\": " + Quoted(contender.name) +
         ", \"case\": " + Quoted(caseLine) + ", \"count\": " + std::to_string(m.count) +
         ", \"invalid\": " + (m.invalid.empty() ? std::string("null") : Quoted(m.invalid)) +
         ", \"overlapping\": " + flag(m.overlapping) + ", \"apart\": " + flag(m.apart) +
         ", \"missed\": " + flag(m.missed) + ", \"phantom\": " + flag(m.phantom) +
         ", \"normal_error\": " + Optional(m.normalError) + ", \"depth_error\": " + Optional(m.depthError) +
         ", \"outside\": " + Optional(m.outside) + ", \"swap_angle\": " + Optional(m.swapAngle) +
         ", \"swap_points\": " + Optional(m.swapPoints) + ", \"shift\": " + Optional(m.shift) +
         ", \"coherence_judged\": " + flag(m.coherenceJudged) + ", \"face_changed\": " + flag(m.faceChanged) +
         ", \"features_changed\": " + flag(m.featuresChanged) + ", \"jump\": " + Optional(m.jump) + "}";
    return s;
}

// Every field that ParseLabSummaryJson needs is written here, and it reads them by name, not by
// position; of each distribution it uses only n, max and bins, the percentiles being for other
// readers.
std::string LabSummaryJson(const LabSummary& s) {
    std::string held;
    for (const std::int32_t k : s.shardsHeld) held += (held.empty() ? "" : ", ") + std::to_string(k);
    std::string j = "{\"family\": " + Quoted(s.family) + ", \"contender\": " + RecordJson(s.contender) +
                    ", \"rules\": " + (s.contender.options.empty() ? std::string("null") : Quoted(s.contender.options)) +
                    ", \"referee\": " + Quoted(s.referee) + ", \"seed\": " + std::to_string(s.seed) +
                    ", \"count\": " + std::to_string(s.count) + ", \"shards\": " + std::to_string(s.shards) +
                    ", \"shard\": [" + held + "]" + ", \"pairs\": " + std::to_string(s.pairs) +
                    ", \"overlapping\": " + std::to_string(s.overlapping) + ", \"invalid\": " + std::to_string(s.invalid) +
                    ", \"missed\": " + std::to_string(s.missed) + ", \"phantom\": " + std::to_string(s.phantom);
    j += ", \"normal_error\": " + DistributionJson(s.normalError);
    j += ", \"depth_error\": " + DistributionJson(s.depthError);
    j += ", \"outside\": " + DistributionJson(s.outside);
    j += ", \"swap\": {\"angle\": " + DistributionJson(s.swapAngle) + ", \"points\": " + DistributionJson(s.swapPoints) +
         "}";
    j += ", \"shift\": " + DistributionJson(s.shift);
    j += ", \"coherence\": {\"face\": " + Fraction(s.faceChanges, s.coherencePairs) +
         ", \"features\": " + Fraction(s.featureChanges, s.coherencePairs) +
         ", \"pairs\": " + std::to_string(s.coherencePairs) + ", \"face_changes\": " + std::to_string(s.faceChanges) +
         ", \"feature_changes\": " + std::to_string(s.featureChanges) + ", \"jump\": " + DistributionJson(s.jump) + "}";
    // Without timed pairs the time and its range are null; the parser reads them only when
    // timed_pairs is above 0.
    const bool timed = s.timedPairs > 0;
    j += ", \"ns_per_pair\": " + (timed ? LabJsonNumber(s.nsPerPair) : std::string("null")) +
         ", \"ns_per_pair_range\": " +
         (timed ? "[" + LabJsonNumber(s.nsLow) + ", " + LabJsonNumber(s.nsHigh) + "]" : std::string("null")) +
         ", \"timed_pairs\": " + std::to_string(s.timedPairs);
    // Where every distribution's bins lie, so that a reader can rebuild them.
    j += ", \"bin_edges\": {\"low\": " + LabJsonNumber(kLabBinLow) + ", \"high\": " + LabJsonNumber(kLabBinHigh) +
         ", \"per_decade\": " + std::to_string(kLabBinsPerDecade) + ", \"count\": " + std::to_string(kLabBinCount) +
         ", \"rule\": \"bin 0 holds values up to low; bin i holds (low x 10^((i-1)/per_decade), low x "
         "10^(i/per_decade)]; the last bin everything above high; quantiles are the upper edge of the bin that "
         "holds them, never above max\"}";
    // The case lines, and beside them what a merge needs to keep the worst
    // of several shards: each one's value, place and the contender's answer.
    std::string lines, places;
    // Only Count and Distribution metrics get worst lists; each one is written, with an empty list
    // when none was kept, so worst and worst_values have the same keys in the same order.
    for (const LabMetricInfo& metric : kLabMetrics) {
        if (metric.kind != LabMetricInfo::Count && metric.kind != LabMetricInfo::Distribution) continue;
        const auto it = s.worst.find(metric.json);
        std::string l, p;
        if (it != s.worst.end()) {
            for (const LabWorst& w : it->second) {
                if (!l.empty()) l += ", ", p += ", ";
                l += Quoted(w.caseLine);
                // A worst pair from a family has index 0 or more; one from a case file has a
                // negative index and carries line instead.
                p += "{\"value\": " + LabJsonNumber(w.value) +
                     (w.index >= 0 ? ", \"index\": " + std::to_string(w.index)
                                   : ", \"line\": " + std::to_string(w.line)) +
                     ", \"contacts\": " + LabContactsJson(w.contacts) + "}";
            }
        }
        if (!lines.empty()) lines += ", ", places += ", ";
        lines += Quoted(metric.json) + ": [" + l + "]";
        places += Quoted(metric.json) + ": [" + p + "]";
    }
    j += ", \"worst\": {" + lines + "}, \"worst_values\": {" + places + "}";
    std::string prov;
    // Provenance is written as flat string pairs, in the order held.
    for (const auto& [key, value] : s.provenance) prov += std::string(prov.empty() ? "" : ", ") + Quoted(key) + ": " + Quoted(value);
    j += ", \"provenance\": {" + prov + "}}";
    return j;
}

// Reads each field by name and records the first problem in error; any problem returns nullopt,
// even when the rest of the summary was read.
std::optional<LabSummary> ParseLabSummaryJson(std::string_view json, std::string* error) {
    std::string why;
    const std::optional<JValue> doc = JReader(json).Document(why);
    if (!doc || doc->kind != JValue::Object) {
        // A valid JSON document that is not an object gets its own message; otherwise the reader's
        // message is passed on.
        if (error) *error = doc ? "not a JSON object" : why;
        return std::nullopt;
    }
    Fields f{*doc, {}};
    LabSummary s;
    if (const JValue* v = f.Need(*doc, "family", JValue::String, "")) s.family = v->text;
    if (const JValue* c = f.Need(*doc, "contender", JValue::Object, "")) {
        const std::string in = "in \"contender\": ";
        LabContenderRecord& r = s.contender;
        // The five text fields of the record are read through one loop over key and destination.
        for (const auto& [key, field] : {std::pair{"name", &r.name}, std::pair{"description", &r.description},
                                         std::pair{"specifier", &r.specifier}, std::pair{"identity", &r.identity},
                                         std::pair{"options", &r.options}})
            if (const JValue* v = f.Need(*c, key, JValue::String, in)) *field = v->text;
        if (const JValue* v = f.Need(*c, "colour", JValue::String, in)) {
            if (const auto colour = ParseColour(v->text)) r.colour = *colour;
            else if (f.error.empty()) f.error = in + "\"colour\" is not #rrggbb";
        }
        if (const JValue* g = f.Need(*c, "gives", JValue::Object, in))
            for (const auto& [name, field] : kGives)
                if (const JValue* v = f.Need(*g, name, JValue::Bool, in + "in \"gives\": ")) r.gives.*field = v->boolean;
    }
    if (const JValue* v = f.Need(*doc, "referee", JValue::String, "")) s.referee = v->text;
    if (const JValue* v = f.Need(*doc, "seed", JValue::Number, "")) {
        // The whole text must convert into the seed's own type; a trailing character or a value
        // out of its range fails.
        const auto r = std::from_chars(v->text.data(), v->text.data() + v->text.size(), s.seed);
        if ((r.ec != std::errc() || r.ptr != v->text.data() + v->text.size()) && f.error.empty())
            f.error = "\"seed\" is not a seed";
    }
    s.count = f.Count(*doc, "count");
    const std::int64_t shards = f.Count(*doc, "shards");
    // shards is held as int32, so larger values are an error, and clamp keeps the cast in range
    // even then.
    if (shards > std::numeric_limits<std::int32_t>::max() && f.error.empty())
        f.error = "\"shards\" is " + std::to_string(shards) + ", more than a run is cut into";
    s.shards = std::int32_t(std::clamp<std::int64_t>(shards, 0, std::numeric_limits<std::int32_t>::max()));
    s.shardsHeld.clear();
    if (const JValue* held = f.Need(*doc, "shard", JValue::Array, "")) {
        for (const JValue& k : held->items) {
            JValue wrapper;
            wrapper.kind = JValue::Object;
            wrapper.members.push_back(JMember{"shard", k});
            const std::int64_t one = f.Count(wrapper, "shard");
            // Shard numbers run from 0 to shards - 1: with shards 4, [0, 2] passes and [4] fails.
            if (one >= shards && f.error.empty()) f.error = "\"shard\" holds a shard past \"shards\"";
            s.shardsHeld.push_back(std::int32_t(std::clamp<std::int64_t>(one, 0, std::numeric_limits<std::int32_t>::max())));
        }
        // An empty list or zero shards is an error; a summary holds at least one shard.
        if ((held->items.empty() || shards < 1) && f.error.empty()) f.error = "\"shard\" holds no shard";
    }
    s.pairs = f.Count(*doc, "pairs");
    s.overlapping = f.Count(*doc, "overlapping");
    s.invalid = f.Count(*doc, "invalid");
    s.missed = f.Count(*doc, "missed");
    s.phantom = f.Count(*doc, "phantom");
    f.Distribution(*doc, "normal_error", s.normalError);
    f.Distribution(*doc, "depth_error", s.depthError);
    f.Distribution(*doc, "outside", s.outside);
    if (const JValue* swap = f.Need(*doc, "swap", JValue::Object, "")) {
        f.Distribution(*swap, "angle", s.swapAngle);
        f.Distribution(*swap, "points", s.swapPoints);
    }
    f.Distribution(*doc, "shift", s.shift);
    if (const JValue* c = f.Need(*doc, "coherence", JValue::Object, "")) {
        s.coherencePairs = f.Count(*c, "pairs", "in \"coherence\": ");
        s.faceChanges = f.Count(*c, "face_changes", "in \"coherence\": ");
        s.featureChanges = f.Count(*c, "feature_changes", "in \"coherence\": ");
        f.Distribution(*c, "jump", s.jump);
    }
    s.timedPairs = f.Count(*doc, "timed_pairs");
    // The time fields are required only when some pairs were timed, matching what LabSummaryJson
    // writes as null.
    if (s.timedPairs > 0) {
        s.nsPerPair = f.Real(doc->Get("ns_per_pair"), "ns_per_pair");
        if (const JValue* range = f.Need(*doc, "ns_per_pair_range", JValue::Array, ""); range && range->items.size() == 2) {
            s.nsLow = f.Real(&range->items[0], "ns_per_pair_range");
            s.nsHigh = f.Real(&range->items[1], "ns_per_pair_range");
        } else if (f.error.empty()) {
            f.error = "\"ns_per_pair_range\" is not two numbers";
        }
    }
    const JValue* lines = f.Need(*doc, "worst", JValue::Object, "");
    const JValue* places = f.Need(*doc, "worst_values", JValue::Object, "");
    if (lines && places) {
        // Each metric in worst must be a known one, with a list of the same length in worst_values
        // and no longer than kLabWorstKept; the first mismatch stops reading the lists.
        for (const auto& [metric, list] : lines->members) {
            const JValue* where = places->Get(metric);
            if (!LabMetricNamed(metric) || list.kind != JValue::Array || !where || where->kind != JValue::Array ||
                where->items.size() != list.items.size() || list.items.size() > kLabWorstKept) {
                if (f.error.empty()) f.error = "the worst pairs of " + QuoteWord(metric) + " do not match their values";
                break;
            }
            // The entry is made at once and erased below if no pair was read into it, so an empty
            // list leaves no key.
            auto& mine = s.worst[metric];
            for (std::size_t i = 0; i < list.items.size(); ++i) {
                const JValue& at = where->items[i];
                LabWorst w;
                if (list.items[i].kind != JValue::String || at.kind != JValue::Object) {
                    if (f.error.empty()) f.error = "a worst pair of " + QuoteWord(metric) + " is not a case line";
                    break;
                }
                w.caseLine = list.items[i].text;
                w.value = f.Real(at.Get("value"), "value");
                // An index means a family pair; without one, line must be there.
                if (at.Get("index")) w.index = f.Count(at, "index");
                else w.line = f.Count(at, "line");
                const JValue* contacts = at.Get("contacts");
                if ((!contacts || contacts->kind != JValue::Object || !ReadContacts(*contacts, w.contacts)) &&
                    f.error.empty())
                    f.error = "a worst pair of " + QuoteWord(metric) + " has no contacts";
                mine.push_back(std::move(w));
            }
            if (mine.empty()) s.worst.erase(metric);
        }
    }
    if (const JValue* p = f.Need(*doc, "provenance", JValue::Object, ""))
        for (const auto& [key, value] : p->members)
            if (value.kind == JValue::String) s.provenance.emplace_back(key, value.text);
    // No metric may count more pairs than pairs, and the coherence changes no more than the
    // coherence pairs: pairs 10 with missed 11 fails.
    if (s.pairs < s.overlapping || s.pairs < s.missed || s.pairs < s.phantom || s.pairs < s.invalid ||
        s.pairs < s.coherencePairs || s.coherencePairs < s.faceChanges || s.coherencePairs < s.featureChanges) {
        if (f.error.empty()) f.error = "more pairs counted in a metric than there are";
    }
    // Each distribution's n is also checked against pairs; LabMetricDistribution gives null for
    // metrics without one, which are passed over.
    for (const LabMetricInfo& metric : kLabMetrics)
        if (const LabDistribution* d = LabMetricDistribution(s, metric); d && d->n > s.pairs && f.error.empty())
            f.error = "\"" + std::string(metric.json) + "\" covers " + std::to_string(d->n) + " pairs of " +
                      std::to_string(s.pairs);
    if (!f.error.empty()) {
        if (error) *error = f.error;
        return std::nullopt;
    }
    return s;
}

}  // namespace boxbed
