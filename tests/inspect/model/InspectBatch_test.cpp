// The batch mode against the core, bit for bit: every JSON object read back
// and compared with what CollideBoxes gives for the same pair, on the
// committed cases and on hostile pairs; and its exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/model/InspectBatch.hpp>
#include <boxbed/inspect/model/InspectCases.hpp>
#include <boxbed/inspect/model/InspectJson.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>

using namespace boxbed;

namespace {

// ---------------------------------------------------------------- a small JSON reader

struct Json {
    // null, number (kept as its text, to be read as a single or a double), string, array, object
    std::variant<std::monostate, std::string, std::vector<Json>, std::map<std::string, Json>> v;
    // Set only by the number branch of JsonReader::Value. It lets Special tell the bare number
    // text 5 from the string "5", since both are held as std::string in v.
    bool isNumber = false;

    // Throws std::out_of_range when the key is missing and std::bad_variant_access when the value
    // is not an object. The tests use the first to check that a key is absent, as with "skipped".
    const Json& operator[](const std::string& k) const { return std::get<3>(v).at(k); }
    // Array access through at(), so an index past the end throws and fails the test instead of
    // reading beyond the array.
    const Json& operator[](std::size_t i) const { return std::get<2>(v).at(i); }
    // Only arrays have a size here; calling it on any other kind of value throws
    // bad_variant_access.
    std::size_t size() const { return std::get<2>(v).size(); }
    // Index 0 is std::monostate, which is what both a default-built Json and a parsed null hold.
    bool null() const { return v.index() == 0; }
    const std::string& text() const { return std::get<1>(v); }
    // A number, or one of the strings "nan", "inf", "-inf".
    float Single() const { return Special() ? float(*Special()) : std::strtof(text().c_str(), nullptr); }
    // Same rule as Single but read to double precision, so a value written from a double is
    // compared without first being rounded to float.
    double Double() const { return Special() ? *Special() : std::strtod(text().c_str(), nullptr); }
    // std::stoi reads the leading integer and throws on text that does not start with one. It is
    // used for counts, line numbers and feature indices.
    int Int() const { return std::stoi(text()); }

private:
    // Returns nullopt for real numbers, so Single and Double fall through to strtof and strtod.
    // For strings it maps the three names to their values: the string "inf" gives +infinity.
    std::optional<double> Special() const {
        if (isNumber) return std::nullopt;
        if (text() == "nan") return std::numeric_limits<double>::quiet_NaN();
        if (text() == "inf") return std::numeric_limits<double>::infinity();
        if (text() == "-inf") return -std::numeric_limits<double>::infinity();
        // Any other string in a numeric place is reported as a failure, but the test goes on with
        // 0.0, so one bad field does not stop the remaining checks.
        ADD_FAILURE() << "not a number: \"" << text() << "\"";
        return 0.0;
    }
};

// A recursive-descent reader for the one-line objects the batch writes. It holds a reference to
// the text, so the string must outlive the reader, and it records failure in ok instead of
// throwing.
struct JsonReader {
    const std::string& s;
    // The read position. Every step moves it forward and none moves it back.
    std::size_t i = 0;
    // Cleared on any malformed input and never set again, so one failure deep inside nesting fails
    // the whole parse.
    bool ok = true;

    // The cast to unsigned char keeps isspace defined for bytes above 127.
    void Space() {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    }
    // Consumes c only when it is the next non-space character, so it both tests for a separator
    // and takes it. On false, i has still moved past the whitespace.
    bool Eat(char c) {
        Space();
        if (i < s.size() && s[i] == c) return ++i, true;
        return false;
    }
    // Dispatches on the first non-space character: { starts an object, [ an array, " a string, the
    // word null a null, and anything else is tried as a number. Nested values recurse through
    // here.
    Json Value() {
        Space();
        Json j;
        // Running out of text where a value is due is an error; the Json returned is an empty
        // null.
        if (i >= s.size()) return ok = false, j;
        if (Eat('{')) {
            std::map<std::string, Json> m;
            // An empty object {} is taken by the first Eat('}'). Otherwise key:value pairs are
            // read until no comma follows.
            if (!Eat('}')) do {
                    const Json k = Value();
                    // A key must be a string (variant index 1). A number or object as a key, or a
                    // missing colon, fails the parse.
                    if (!Eat(':') || k.v.index() != 1) return ok = false, j;
                    // A repeated key keeps its last value, because the map entry is overwritten.
                    m[k.text()] = Value();
                } while (Eat(','));
            if (!Eat('}') && !m.empty() && s[i - 1] != '}') ok = false;
            j.v = std::move(m);
        } else if (Eat('[')) {
            std::vector<Json> a;
            // [] gives an empty array. Otherwise elements are read until no comma follows, and the
            // closing ] is required.
            if (!Eat(']')) {
                do a.push_back(Value());
                while (Eat(','));
                // The && keeps an earlier failure a failure.
                ok = ok && Eat(']');
            }
            j.v = std::move(a);
        } else if (s[i] == '"') {
            // Strings run to the next quote with no escape handling; the text between the quotes
            // is kept as it is.
            const std::size_t end = s.find('"', i + 1);
            if (end == std::string::npos) return ok = false, j;
            // For "nan" starting at i, end is i + 4 and substr(i + 1, 3) gives nan.
            j.v = s.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (s.compare(i, 4, "null") == 0) {
            i += 4;
        } else {
            // A number is the longest run of digits and + - . e E. The text is kept as written and
            // converted only when Single, Double or Int asks, so the float is rebuilt from exactly
            // the digits the batch printed.
            const std::size_t start = i;
            while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || std::strchr("+-.eE", s[i]))) ++i;
            // If nothing matched, as with a letter or a stray word, the parse fails.
            if (i == start) return ok = false, j;
            j.v = s.substr(start, i - start);
            j.isNumber = true;
        }
        return j;
    }
};

// Parses one output line. It succeeds only when the whole line, apart from trailing whitespace, is
// one value; {"a": 1} x leaves i at x and is refused.
std::optional<Json> ParseJson(const std::string& line) {
    JsonReader r{line};
    Json j = r.Value();
    // Trailing whitespace such as a carriage return is allowed; anything else after the value is
    // not.
    r.Space();
    if (!r.ok || r.i != line.size()) return std::nullopt;
    return j;
}

// ---------------------------------------------------------------- comparing with the core

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// The object for one pair says exactly what the core says.
void ExpectAgreesWithTheCore(const Json& j, const std::array<Body, 2>& pair, const std::string& where) {
    // Zero-initialized so the unused slots are defined; only the first n are compared.
    std::array<Contact, 2> c{};
    // The core is run afresh on the same pair, so the test needs no stored expectations: whatever
    // the batch printed must equal this call's result.
    const std::int32_t n = CollideBoxes(c, pair[0], pair[1]);
    // ASSERT returns on a count mismatch, so nothing below compares contacts against the wrong
    // count.
    ASSERT_EQ(j["count"].Int(), n) << where;
    // The object names the two boxes "a" and "b", in the order of pair.
    const char* names[2] = {"a", "b"};
    for (std::size_t k = 0; k < 2; ++k) {
        const Json& box = j[names[k]];
        // Positions, rotation and widths echo the input. Comparing their bits checks that each
        // float is printed exactly, including signed zero, subnormals and NaN.
        EXPECT_TRUE(SameBits(box["position"][0].Single(), pair[k].position.x)) << where;
        EXPECT_TRUE(SameBits(box["position"][1].Single(), pair[k].position.y)) << where;
        EXPECT_TRUE(SameBits(box["rotation"].Single(), pair[k].rotation)) << where;
        EXPECT_TRUE(SameBits(box["width"][0].Single(), pair[k].width.x)) << where;
        EXPECT_TRUE(SameBits(box["width"][1].Single(), pair[k].width.y)) << where;
    }
    // The contacts array must hold exactly n entries before they are indexed by the core's count.
    ASSERT_EQ(j["contacts"].size(), std::size_t(n)) << where;
    for (std::int32_t i = 0; i < n; ++i) {
        const Json& o = j["contacts"][std::size_t(i)];
        const Contact& k = c[std::size_t(i)];
        EXPECT_TRUE(SameBits(o["position"][0].Single(), k.position.x)) << where << " contact " << i;
        EXPECT_TRUE(SameBits(o["position"][1].Single(), k.position.y)) << where << " contact " << i;
        EXPECT_TRUE(SameBits(o["normal"][0].Single(), k.normal.x)) << where << " contact " << i;
        EXPECT_TRUE(SameBits(o["normal"][1].Single(), k.normal.y)) << where << " contact " << i;
        EXPECT_TRUE(SameBits(o["separation"].Single(), k.separation)) << where << " contact " << i;
        // The JSON feature array is in the order inEdgeA, outEdgeA, inEdgeB, outEdgeB.
        const std::int32_t f[4] = {k.feature.inEdgeA, k.feature.outEdgeA, k.feature.inEdgeB, k.feature.outEdgeB};
        for (std::size_t e = 0; e < 4; ++e) EXPECT_EQ(o["feature"][e].Int(), f[e]) << where << " contact " << i;
    }
    // "axis" is none exactly when a face separation shows a gap.
    bool apart = false;
    // Any of the four face separations above zero marks the pair apart. A NaN compares false and
    // does not count.
    for (std::size_t f = 0; f < 4; ++f) apart |= j["faces"][f].Single() > 0;
    EXPECT_EQ(j["axis"].text() == "none", apart) << where << ": axis " << j["axis"].text();
    // A pair with contacts must always name an axis.
    if (n > 0) {
        EXPECT_NE(j["axis"].text(), "none") << where;
    }
}

// What the batch writes on standard output, gathered.
BatchSink Into(std::string& out) {
    // Appends to the caller's string and returns an empty message, which the batch takes as a
    // successful write. out must outlive the returned sink.
    return [&out](std::string_view text) {
        out.append(text);
        return std::string();
    };
}

// Runs the whole batch on a path with an empty picture folder and no picture writer. It returns
// standard output, sets status, and fills errors with standard error only when errors is given.
std::string BatchOnFile(const std::string& file, int& status, std::string* errors = nullptr) {
    std::string out;
    std::ostringstream err;
    status = RunBatch(BatchOptions{file, {}, {}}, Into(out), err, {});
    if (errors) *errors = err.str();
    return out;
}

// Splits the output on newlines and parses each line. A line that does not parse fails the test
// and is left out, so the caller's count check also catches it.
std::vector<Json> Objects(const std::string& out) {
    std::vector<Json> all;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const auto j = ParseJson(line);
        EXPECT_TRUE(j) << "not one JSON object: " << line;
        if (j) all.push_back(*j);
    }
    return all;
}

// Writes in binary mode, so the bytes land unchanged, under a fixed subfolder of the test temp
// dir. Reusing a name overwrites the earlier file.
std::string TempFile(const std::string& name, const std::string& text) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "inspect-batch";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// ---------------------------------------------------------------- cases

TEST(InspectBatch, CommittedCasesAgreeWithTheCoreBitForBit) {
    std::string errors;
    int status = -1;
    const std::string out = BatchOnFile(BOXBED_INSPECT_CASES, status, &errors);
    EXPECT_EQ(status, kBatchAgrees) << errors;
    EXPECT_EQ(errors, "");
    // The case file is read a second time so that each output object can be paired, in order, with
    // its entry.
    const auto file = ReadCaseFile(BOXBED_INSPECT_CASES);
    ASSERT_TRUE(file);
    const std::vector<Json> objects = Objects(out);
    // One object per entry. ASSERT_FALSE(empty) keeps the test from passing with nothing compared.
    ASSERT_EQ(objects.size(), file->entries.size());
    ASSERT_FALSE(objects.empty());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const CaseEntry& e = file->entries[i];
        EXPECT_EQ(objects[i]["line"].Int(), e.line);
        // "same" is expected for entries that carried recorded results and "none" for entries that
        // gave the pair alone.
        EXPECT_EQ(objects[i]["recorded"].text(), e.recorded.hasResults ? "same" : "none") << "line " << e.line;
        ExpectAgreesWithTheCore(objects[i], e.pair, "line " + std::to_string(e.line));
    }
}

// Pairs no control produces: NaN, infinities, signed zeros, subnormals, huge
// and tiny sizes, angles near and beyond 65536.
std::vector<std::array<Body, 2>> HostilePairs() {
    // Odd values: NaN, both infinities, both zeros, a subnormal, huge and tiny magnitudes, and
    // values at or just past 65536.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 0.0f, -0.0f, 0x1p-149f, -0x1p-126f, 1e30f,
                         -3e38f, 1e-30f, 65536.0f, -65536.01f, 1e7f};
    // A fixed seed, so every run builds the same 300 pairs and a failure can be repeated.
    std::mt19937 rng(20240601);
    std::uniform_real_distribution<float> near(-3, 3), size(0.5f, 4), angle(-4, 4);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(odd) - 1), field(0, 9);
    std::vector<std::array<Body, 2>> pairs;
    for (int i = 0; i < 300; ++i) {
        // Box A sits at the origin with only its angle and size drawn at random. B lies within 3
        // of it on each axis.
        float v[10] = {0, 0, angle(rng), size(rng), size(rng), near(rng), near(rng), angle(rng), size(rng), size(rng)};
        // Pair i gets 1 + i mod 3 fields overwritten; for i = 4 that is two picks. The same field
        // may be picked twice.
        for (int k = 0; k < 1 + i % 3; ++k) v[field(rng)] = odd[pick(rng)];
        // Fields 0 to 4 build box A and fields 5 to 9 build box B, each in the order x, y, angle,
        // width x, width y.
        pairs.push_back({InspectBox({v[0], v[1]}, v[2], {v[3], v[4]}, kInspectMassA),
                         InspectBox({v[5], v[6]}, v[7], {v[8], v[9]}, kInspectMassB)});
    }
    return pairs;
}

TEST(InspectBatch, HostilePairsAgreeWithTheCoreAndWhatCPrintsReadsBack) {
    const auto pairs = HostilePairs();
    std::string text = "# hostile pairs, pair-only lines and lines with results\n";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        // Each pair is written in the case format and read straight back, so the text round trip
        // is checked before the batch sees the line.
        const std::string line = FormatCaseLine(pairs[i]);
        // What C prints reads back as the same pair.
        std::string why;
        const auto back = ReadCaseLine(line, &why);
        ASSERT_TRUE(back) << line << ": " << why;
        for (std::size_t k = 0; k < 2; ++k) {
            const Body &a = back->pair[k], &b = pairs[i][k];
            // Compared by bits, so -0 must come back as -0 and NaN as some NaN.
            for (auto [x, y] : {std::pair{a.position.x, b.position.x}, std::pair{a.position.y, b.position.y},
                                std::pair{a.rotation, b.rotation}, std::pair{a.width.x, b.width.x},
                                std::pair{a.width.y, b.width.y}})
                EXPECT_TRUE(SameBits(x, y)) << line;
        }
        text += line + "\n";
    }
    int status = -1;
    std::string errors;
    const std::vector<Json> objects = Objects(BatchOnFile(TempFile("hostile.txt", text), status, &errors));
    EXPECT_EQ(status, kBatchAgrees) << errors;
    ASSERT_EQ(objects.size(), pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_EQ(objects[i]["line"].Int(), int(i) + 2);
        ExpectAgreesWithTheCore(objects[i], pairs[i], "pair " + std::to_string(i));
    }
}

TEST(InspectBatch, StatusesNameEachCaseThatDiffersAndEachUnreadableLine) {
    const std::string same = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2";
    // The same pair as same, built through InspectBox and FormatCaseLine with masses 2 and 1.
    const std::string recorded = FormatCaseLine({InspectBox({0, 0}, 0, {2, 2}, 2), InspectBox({1.5f, 0}, 0, {2, 2}, 1)});
    // The same pair, recorded with one contact too few.
    const std::string wrong = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2 count 1 axis FaceAX contact -0.5 1 1 0 0 1 2";
    // One row per batch file: its text, the expected status, the path:line: prefixes that must
    // appear on standard error, and the object count.
    struct Row {
        const char* name;
        std::string text;
        int status;
        std::vector<std::string> errors;  // each must appear on standard error
        std::size_t objects;
    };
    const Row rows[] = {
        {"agree", "# ok\n" + same + "\n" + recorded + "\n", kBatchAgrees, {}, 2},
        {"differs", recorded + "\n" + wrong + "\n" + wrong + "\n", kBatchDiffers, {":2: ", ":3: "}, 3},
        {"unreadable", recorded + "\nboxbed-case A 1 2\n" + wrong + "\n", kBatchUnreadable, {":2: ", ":3: "}, 2},
    };
    for (const Row& r : rows) {
        int status = -1;
        std::string errors;
        const std::string path = TempFile(std::string(r.name) + ".txt", r.text);
        const std::vector<Json> objects = Objects(BatchOnFile(path, status, &errors));
        EXPECT_EQ(status, r.status) << r.name << ": " << errors;
        EXPECT_EQ(objects.size(), r.objects) << r.name;
        // Each prefix is matched as the path followed by :line:, so every report is tied to the
        // right file and line.
        for (const std::string& e : r.errors)
            EXPECT_NE(errors.find(path + e), std::string::npos) << r.name << ": " << errors;
        // When every case agrees, nothing is printed on standard error.
        if (r.errors.empty()) {
            EXPECT_EQ(errors, "") << r.name;
        }
    }
    int status = -1;
    std::string errors;
    // A path that cannot be opened gives the unreadable status, and the message names the path.
    BatchOnFile("/nonexistent/cases.txt", status, &errors);
    EXPECT_EQ(status, kBatchUnreadable);
    EXPECT_NE(errors.find("/nonexistent/cases.txt"), std::string::npos) << errors;
}

// Bytes handed out a line per read, as a terminal or a pipe gives them.
struct LineByLine {
    // Each string is handed out whole by one read, in order.
    std::vector<std::string> lines;
    // Index of the next line to hand out. Tests read it to count how many lines were taken.
    std::size_t next = 0;
    ByteSource Source() {
        // The lambda captures this, so the LineByLine must outlive every source made from it.
        // Returning 0 means end of input.
        return [this](char* buffer, std::size_t size) -> std::ptrdiff_t {
            if (next == lines.size()) return 0;
            const std::string& l = lines[next++];
            // A line longer than the buffer fails the test and returns -1, since splitting it
            // would break the one-line-per-read pattern.
            if (l.size() > size) return ADD_FAILURE() << "line longer than a read", -1;
            std::memcpy(buffer, l.data(), l.size());
            return std::ptrdiff_t(l.size());
        };
    }
};

TEST(InspectBatch, EachObjectIsWrittenBeforeTheNextLineIsRead) {
    const std::string good = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2\n";
    LineByLine in{{good, "# a note\n", good, "boxbed-case A 1\n", good}};
    // Objects(out).size() is taken just before each read, so it shows how many objects had been
    // written when the batch asked for more.
    std::vector<std::size_t> writtenAtRead;  // objects out when each line was asked for
    std::string out;
    // in.Source() is rebuilt on every call but reads through the same LineByLine state, so the
    // lines still go out in order.
    const ByteSource counting = [&](char* b, std::size_t n) {
        writtenAtRead.push_back(Objects(out).size());
        return in.Source()(b, n);
    };
    std::ostringstream err;
    EXPECT_EQ(boxbed::RunBatchOn({"cases.txt", {}, {}}, counting, "cases.txt", Into(out), err, {}), kBatchUnreadable);
    // Six reads for five lines, the last returning 0. The count rises right after each good line
    // (0, 1, 1, 2, 2, 3), so each object was written before the next read.
    EXPECT_EQ(writtenAtRead, (std::vector<std::size_t>{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(err.str(), "boxbed-inspect: cases.txt:4: missing A y\n");
}

TEST(InspectBatch, AFailedWriteEndsTheBatchWithTheReason) {
    const std::string good = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2\n";
    LineByLine in{{good, good, good, good, good}};
    std::size_t writes = 0;
    // The first write succeeds and every later one returns a reason, which the batch prints after
    // its prefix.
    const BatchSink full = [&](std::string_view) {
        return ++writes < 2 ? std::string() : std::string("standard output: no space left on device");
    };
    std::ostringstream err;
    EXPECT_EQ(boxbed::RunBatchOn({"c.txt", {}, {}}, in.Source(), "c.txt", full, err, {}), kBatchUnreadable);
    EXPECT_EQ(err.str(), "boxbed-inspect: standard output: no space left on device\n");
    // Exactly two writes: the batch stopped at the first failed one.
    EXPECT_EQ(writes, 2u);
    // Only two lines were taken, so no input is read after the output fails.
    EXPECT_EQ(in.next, 2u) << "went on reading after the output failed";
}

TEST(InspectBatch, PictureProblemsAreSaidOncePerReasonAndTheJsonStaysWhole) {
    const std::string good = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2\n";
    // A picture folder is given in the options, and the writer is then called once per case.
    const std::string dir = (std::filesystem::path(testing::TempDir()) / "inspect-batch-pictures").string();
    struct Row {
        const char* name;
        // An empty reason means the writer succeeds for that case.
        std::vector<std::string> reasons;  // what the writer says for each case, after the path
        std::string err;
    };
    // Each writer error becomes a folder-level message with the reason in lower case, and each
    // distinct reason is said once. In "two problems" the repeated permission denied appears once,
    // while the tally still counts all 3 pictures.
    const std::string folder = "boxbed-inspect: cannot write pictures in \"" + dir + "\": ";
    const Row rows[] = {
        {"a full disk", {"No space left on device", "No space left on device", "No space left on device"},
         folder + "no space left on device\nboxbed-inspect: 3 pictures not written\n"},
        {"two problems", {"Permission denied", "No space left on device", "Permission denied"},
         folder + "permission denied\n" + folder + "no space left on device\nboxbed-inspect: 3 pictures not written\n"},
        {"one case", {"", "Is a directory", ""}, folder + "is a directory\nboxbed-inspect: 1 picture not written\n"},
    };
    for (const Row& r : rows) {
        std::size_t k = 0;
        std::vector<std::string> sources;
        // Records the source it was given and returns false with a message naming the path, unless
        // the reason is empty.
        const PictureWriter writer = [&](const PairReport&, const std::string& source, const std::string& path,
                                         std::string& error) {
            sources.push_back(source);
            const std::string& why = r.reasons.at(k++);
            if (why.empty()) return true;
            error = "cannot write \"" + path + "\": " + why;
            return false;
        };
        LineByLine in{{good, good, good}};
        std::string out;
        std::ostringstream err;
        // Picture failures give the unreadable status even though every line was read and all
        // three objects were written.
        EXPECT_EQ(boxbed::RunBatchOn({"c.txt", dir, {}}, in.Source(), "c.txt", Into(out), err, writer), kBatchUnreadable)
            << r.name;
        EXPECT_EQ(err.str(), r.err) << r.name;
        EXPECT_EQ(Objects(out).size(), 3u) << r.name;
        // Each case's source is the input name and its line number.
        EXPECT_EQ(sources, (std::vector<std::string>{"c.txt:1", "c.txt:2", "c.txt:3"})) << r.name;
    }
}

TEST(InspectBatch, AFileThatCannotBeReadOrHoldsNoCaseIsRefusedWithItsReason) {
    // The folder TempFile uses, created here so that it can serve as a path that is a directory.
    const std::string dir = (std::filesystem::path(testing::TempDir()) / "inspect-batch").string();
    std::filesystem::create_directories(dir);
    const std::string good = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2\n";
    struct Row {
        const char* name;
        std::string path;
        std::string error;  // what ReadCaseFile says, as the window's --cases prints it
    };
    // Comment lines, an empty line, and a line of only whitespace and carriage return hold no case
    // line.
    const std::string comments = TempFile("comments.txt", "# note\n\n \t\r\n");
    const std::string endless = TempFile("long.txt", good + std::string(70000, 'x'));
    const Row rows[] = {
        {"a directory", dir, dir + ": is a directory"},
        {"a missing file", dir + "/none.txt", dir + "/none.txt: no such file or directory"},
        {"comments only", comments, comments + ": no case lines"},
        {"nothing at all", "/dev/null", "/dev/null: no case lines"},
        {"a line without end", endless, endless + ":2: line longer than 64 KiB"},
        {"zeros", "/dev/zero", "/dev/zero:1: line longer than 64 KiB"},
    };
    for (const Row& r : rows) {
        std::string why;
        // ReadCaseFile refuses each file with a reason. The batch on the same path must give the
        // unreadable status and print that very reason after its prefix.
        EXPECT_FALSE(ReadCaseFile(r.path, &why)) << r.name;
        EXPECT_EQ(why, r.error) << r.name;
        int status = -1;
        std::string errors;
        BatchOnFile(r.path, status, &errors);
        EXPECT_EQ(status, kBatchUnreadable) << r.name;
        EXPECT_EQ(errors, "boxbed-inspect: " + r.error + "\n") << r.name;
    }
    // A last line without its newline is still a line.
    const auto file = ReadCaseFile(TempFile("unended.txt", good + good.substr(0, good.size() - 1)));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->entries.size(), 2u);
}

TEST(InspectCases, AppendingEndsAnUnendedLastLineFirst) {
    const std::string line = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2";
    struct Row {
        const char* name;
        std::string before, after;
    };
    // Appending puts a newline first only when the file has text not ending in one; an empty file
    // gets the line alone.
    const Row rows[] = {
        {"ended", "# cases\n" + line + "\n", "# cases\n" + line + "\n" + line + "\n"},
        {"unended", "# cases\n" + line, "# cases\n" + line + "\n" + line + "\n"},
        {"an unended comment", "# cases", "# cases\n" + line + "\n"},
        {"empty", "", line + "\n"},
    };
    for (const Row& r : rows) {
        // The same name in every row, overwritten by TempFile.
        const std::string path = TempFile("append.txt", r.before);
        // An empty string means the append succeeded.
        EXPECT_EQ(AppendCaseLine(path, line), "") << r.name;
        std::ifstream f(path, std::ios::binary);
        // Reads the whole file byte for byte.
        const std::string after{std::istreambuf_iterator<char>(f), {}};
        EXPECT_EQ(after, r.after) << r.name;
        const auto file = ReadCaseFile(path);
        ASSERT_TRUE(file) << r.name;
        // After appending, the file reads back with no problem lines.
        EXPECT_TRUE(file->problems.empty()) << r.name;
    }
    // On failure, the message names the path and the reason.
    EXPECT_EQ(AppendCaseLine("/nonexistent/cases.txt", line),
              "cannot add to \"/nonexistent/cases.txt\": no such file or directory");
}

// A standard input or output inherited in non-blocking mode (a pipe shared
// with another program) is waited for, not taken for a failure.
TEST(InspectCases, NonBlockingDescriptorsAreWaitedFor) {
    const std::string good = "boxbed-case A 0 0 0 2 2 B 1.5 0 0 2 2\n";
    // in[0] is the read end, made non-blocking below; in[1] is the write end.
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    fcntl(in[0], F_SETFL, fcntl(in[0], F_GETFL) | O_NONBLOCK);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reader finds it empty first
        EXPECT_EQ(write(in[1], good.data(), good.size()), ssize_t(good.size()));
        // Closing the write end gives the reader end of file, which ends ReadCases.
        close(in[1]);
    });
    std::size_t cases = 0;
    // The first callback is called for each case and the second for each problem, so any problem
    // fails the test.
    const std::string why = ReadCases(DescriptorSource(in[0]), "pipe", [&](CaseEntry&&) { ++cases; },
                                      [](CaseProblem&& p) { ADD_FAILURE() << p.reason; });
    writer.join();
    close(in[0]);
    EXPECT_EQ(why, "");
    EXPECT_EQ(cases, 1u);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // Only the write end is non-blocking, so a full pipe makes write fail with EAGAIN, which
    // DescriptorSink must wait through.
    fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
    const std::string lots(1 << 20, 'x');  // more than a pipe holds
    std::size_t drained = 0;
    std::thread reader([&] {
        // The reader starts late, so the sink meets a full pipe first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        char buf[4096];
        // Reads until closing out[1] gives end of file.
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) drained += std::size_t(n);
    });
    // The sink must return an empty message after writing every byte.
    EXPECT_EQ(DescriptorSink(out[1], "pipe")(lots), "");
    close(out[1]);
    reader.join();
    close(out[0]);
    // drained equals 1 MiB only if no byte was dropped.
    EXPECT_EQ(drained, lots.size());
}

TEST(InspectJson, DeclinedPairsSayWhyAndOnlyAMissingLibraryIsNull) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        std::array<Body, 2> pair;
        const char* exact;  // the "skipped" reason, or nullptr when computed
        const char* peer;
    };
    // Non-finite values are declined by both parts; a zero size or a value past 1e12 is declined
    // by peer alone.
    const Row rows[] = {
        {"ordinary", {InspectBox({0, 0}, 0, {2, 2}, 2), InspectBox({1.5f, 0}, 0, {2, 2}, 1)}, nullptr, nullptr},
        {"NaN", {InspectBox({nan, 0}, 0, {2, 2}, 2), InspectBox({1.5f, 0}, 0, {2, 2}, 1)},
         "a value that is not finite", "a value that is not finite"},
        {"infinite size", {InspectBox({0, 0}, 0, {2, 2}, 2), InspectBox({1.5f, 0}, 0, {INFINITY, 2}, 1)},
         "a value that is not finite", "a value that is not finite"},
        {"zero size", {InspectBox({0, 0}, 0, {2, 2}, 2), InspectBox({1.5f, 0}, 0, {0, 2}, 1)}, nullptr,
         "a size of zero"},
        {"far", {InspectBox({1e20f, 0}, 0, {2, 2}, 2), InspectBox({1e20f, 0}, 0, {2, 2}, 1)}, nullptr,
         "a value beyond 1e12"},
    };
    for (const Row& r : rows) {
        const PairReport report = MakePairReport(r.pair);
        // Line number 1 and no recorded verdict.
        const auto j = ParseJson(ReportJson(1, report, CaseVerdict::None));
        ASSERT_TRUE(j) << r.name;
        const struct {
            const char* key;
            bool available;
            const char* skipped;
        } parts[] = {{"exact", ExactOverlapAvailable(), r.exact}, {"peer", PeerAvailable(), r.peer}};
        for (const auto& p : parts) {
            const Json& v = (*j)[p.key];
            if (!p.available) {
                EXPECT_TRUE(v.null()) << r.name << " " << p.key;
            } else if (p.skipped) {
                EXPECT_EQ(v["skipped"].text(), p.skipped) << r.name << " " << p.key;
            } else {
                EXPECT_FALSE(v.null()) << r.name << " " << p.key;
                // Json::operator[] throws out_of_range on a missing key, which is how the absence
                // is checked.
                EXPECT_THROW(v["skipped"], std::out_of_range) << r.name << " " << p.key;
            }
        }
    }
    // Line numbers past what 32 bits hold.
    const PairReport report = MakePairReport(rows[0].pair);
    // 1 << 40 is 1099511627776, which must be printed in full as the first key.
    EXPECT_EQ(ReportJson(std::int64_t(1) << 40, report, CaseVerdict::None).rfind("{\"line\": 1099511627776, ", 0), 0u);
    // The picture name carries the same full number.
    EXPECT_EQ(std::filesystem::path(BatchPictureName("p", std::int64_t(1) << 40)).filename(), "case-1099511627776.png");
}

TEST(InspectJson, NumbersAreTheShortestThatReadBackAndNonFiniteAreStrings) {
    struct Row { float v; const char* text; };
    for (const Row& r : {Row{0.1f, "0.1"}, Row{-0.0f, "-0"}, Row{16777216.0f, "16777216"}, Row{0x1p-149f, "1e-45"},
                         Row{3.4028235e38f, "3.4028235e+38"}, Row{1.0f / 3, "0.33333334"},
                         Row{std::numeric_limits<float>::quiet_NaN(), "\"nan\""},
                         Row{-std::numeric_limits<float>::infinity(), "\"-inf\""}})
        EXPECT_EQ(JsonNumber(r.v), r.text);
    // The double overload also prints the shortest form: 0.1 as a double is 0.1.
    EXPECT_EQ(JsonNumber(0.1), "0.1");
    EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "\"inf\"");
    // A missing library is null, not an empty object.
    PairReport r = MakePairReport({InspectBox({0, 0}, 0, {2, 2}, 2), InspectBox({3, 0}, 0, {2, 2}, 1)});
    // With both optional results empty, ReportJson must write null for each.
    r.exact.reset();
    r.peer.reset();
    const auto j = ParseJson(ReportJson(7, r, CaseVerdict::None));
    ASSERT_TRUE(j);
    EXPECT_TRUE((*j)["exact"].null());
    EXPECT_TRUE((*j)["peer"].null());
    // Centres 3 apart with sizes 2 are expected to give no axis.
    EXPECT_EQ((*j)["axis"].text(), "none");
    EXPECT_EQ((*j)["recorded"].text(), "none");
}

}  // namespace
