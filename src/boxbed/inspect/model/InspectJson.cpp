/*
 * Builds one pair report's JSON text by joining strings: helpers format boxes, contacts, exact
 * overlap and peer results, and ReportJson joins them with the line number, the trace's four face
 * separations, the reference axis and the recorded verdict. Every float and double goes through
 * JsonNumber, so values that are not finite come out quoted. The contenders key is added only when
 * the report has any contender answers.
 */
#include <boxbed/inspect/model/InspectJson.hpp>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/lab/LabJson.hpp>

#include <charconv>
#include <cmath>

namespace boxbed {

namespace {

// Non-finite values are strings: JSON has no numbers for them.
std::string Quoted(const std::string& word) { return "\"" + word + "\""; }

// Built by appending: GCC 12 warns falsely (-Wrestrict) about a literal
// prepended to a temporary string.
template <class T>
std::string Pair(T x, T y) {
    // Gives "[x, y]", with each coordinate written by JsonNumber.
    std::string s = "[";
    s.append(JsonNumber(x)).append(", ").append(JsonNumber(y)).append("]");
    return s;
}

std::string BoxJson(const Body& b) {
    // Rotation is one number, while position and width are each a two-number array.
    return "{\"position\": " + Pair(b.position.x, b.position.y) + ", \"rotation\": " + JsonNumber(b.rotation) +
           ", \"width\": " + Pair(b.width.x, b.width.y) + "}";
}

std::string ContactJson(const Contact& c) {
    const ContactFeature& f = c.feature;
    // The feature is written as four integers in the order inEdgeA, outEdgeA, inEdgeB, outEdgeB.
    return "{\"position\": " + Pair(c.position.x, c.position.y) + ", \"normal\": " + Pair(c.normal.x, c.normal.y) +
           ", \"separation\": " + JsonNumber(c.separation) + ", \"feature\": [" + std::to_string(f.inEdgeA) + ", " +
           std::to_string(f.outEdgeA) + ", " + std::to_string(f.inEdgeB) + ", " + std::to_string(f.outEdgeB) + "]}";
}

// Declined for this pair: why (our own few words), in place of the values.
std::string SkippedJson(const std::string& why) { return "{\"skipped\": \"" + why + "\"}"; }

std::string ExactJson(const std::optional<ExactOverlap>& e, const std::string& skipped) {
    // With no value, an empty reason gives null and a non-empty reason gives the skipped object.
    if (!e) return skipped.empty() ? "null" : SkippedJson(skipped);
    return "{\"area\": " + JsonNumber(e->area) + ", \"distance\": " + JsonNumber(e->distance) + "}";
}

std::string PeerJson(const std::optional<PeerResult>& p, const std::string& skipped) {
    if (!p) return skipped.empty() ? "null" : SkippedJson(skipped);
    std::string points;
    for (const PeerPoint& q : p->points) {
        // The separator goes only between points, so a result with no points gives "points": [].
        if (!points.empty()) points += ", ";
        points += "{\"position\": " + Pair(q.position.x, q.position.y) + ", \"distance\": " + JsonNumber(q.distance) +
                  "}";
    }
    // The count is written from the result itself, beside the points array rather than derived
    // from it.
    return "{\"count\": " + std::to_string(p->count) + ", \"normal\": " + Pair(p->normal.x, p->normal.y) +
           ", \"points\": [" + points + "]}";
}

}  // namespace

// A single as the case lines write it: the shortest decimal that reads back.
std::string JsonNumber(float v) { return std::isfinite(v) ? FormatSingle(v) : Quoted(FormatSingle(v)); }

// Same rule as the float overload, with double formatting.
std::string JsonNumber(double v) {
    return std::isfinite(v) ? FormatDouble(v) : Quoted(FormatDouble(v));
}

// Each contender's answer by name, in the lab's words; nothing without any.
static std::string ContendersJson(const PairReport& r) {
    // With no contenders, the empty string leaves the key out entirely instead of writing an empty
    // object.
    if (r.contenders.empty()) return {};
    std::string s;
    for (const ContenderAnswer& c : r.contenders)
        s += std::string(s.empty() ? "" : ", ") + LabJsonQuoted(c.record.name) + ": " + LabContactsJson(c.contacts);
    return ", \"contenders\": {" + s + "}";
}

std::string ReportJson(std::int64_t line, const PairReport& r, CaseVerdict recorded) {
    std::string contacts;
    // Only the first r.count contacts are written, matching the "count" field.
    for (std::int32_t i = 0; i < r.count; ++i) {
        if (i) contacts += ", ";
        contacts += ContactJson(r.contacts[std::size_t(i)]);
    }
    const CollideTrace& t = r.trace;
    // The faces array is faceA.x, faceA.y, faceB.x, faceB.y, and the axis is written by name.
    return "{\"line\": " + std::to_string(line) + ", \"a\": " + BoxJson(r.pair[0]) + ", \"b\": " + BoxJson(r.pair[1]) +
           ", \"count\": " + std::to_string(r.count) + ", \"axis\": \"" + FaceAxisName(ReportAxis(r)) +
           "\", \"faces\": [" + JsonNumber(t.faceA.x) + ", " + JsonNumber(t.faceA.y) + ", " + JsonNumber(t.faceB.x) +
           ", " + JsonNumber(t.faceB.y) + "], \"contacts\": [" + contacts + "], \"exact\": " + ExactJson(r.exact, r.exactSkipped) +
           ", \"peer\": " + PeerJson(r.peer, r.peerSkipped) + ", \"recorded\": \"" + CaseVerdictName(recorded) + "\"" +
           ContendersJson(r) + "}";
}

}  // namespace boxbed
