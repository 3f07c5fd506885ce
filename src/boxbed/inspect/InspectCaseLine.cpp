/*
 * Reads and writes the text form of a case: the word boxbed-case, boxes A and B each as x, y,
 * angle, width and height, then optionally count, axis and that many contact records. Parsing
 * takes one whitespace-separated word at a time from an istringstream through small helpers.
 * Formatting runs the collider on the pair, so the results written are the core's current ones.
 */
#include <boxbed/inspect/InspectCaseLine.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/InspectState.hpp>

namespace boxbed {
namespace {
// Nine significant digits are enough for a float to read back as the same value.
std::string Number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return buf;
}
// A word counts only when strtof consumes all of it: "1.5x" fails, and so does a read past the end
// of the stream.
bool Single(std::istringstream& in, float& v) {
    std::string w;
    if (!(in >> w)) return false;
    char* end = nullptr;
    v = std::strtof(w.c_str(), &end);
    return end != w.c_str() && *end == '\0';
}
bool Int(std::istringstream& in, std::int32_t& v) {
    std::string w;
    if (!(in >> w)) return false;
    char* end = nullptr;
    v = std::int32_t(std::strtol(w.c_str(), &end, 10));
    return end != w.c_str() && *end == '\0';
}
// The label must match exactly ("A" or "B") before the five numbers x, y, angle, width and height.
// The box is then built with the given mass.
bool Box(std::istringstream& in, const char* name, float mass, Body& b) {
    std::string w;
    float x, y, a, wd, h;
    if (!(in >> w) || w != name || !Single(in, x) || !Single(in, y) || !Single(in, a) || !Single(in, wd) ||
        !Single(in, h))
        return false;
    b = InspectBox({x, y}, a, {wd, h}, mass);
    return true;
}
}  // namespace

std::optional<CaseEntry> ParseCaseLineText(const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string w;
    CaseEntry e;
    e.text = text;
    if (!(in >> w) || w != "boxbed-case" || !Box(in, "A", kInspectMassA, e.pair[0]) ||
        !Box(in, "B", kInspectMassB, e.pair[1])) {
        if (error) *error = "not a case line";
        return std::nullopt;
    }
    // A line with only the two boxes is complete and carries no record.
    if (!(in >> w)) return e;
    CaseRecord r;
    std::string axis;
    if (w != "count" || !Int(in, r.count) || !(in >> w) || w != "axis" || !(in >> axis)) {
        if (error) *error = "bad results";
        return std::nullopt;
    }
    for (std::int32_t i = 0; i < r.count; ++i) {
        Contact k{};
        if (!(in >> w) || w != "contact" || !Single(in, k.separation) || !Single(in, k.position.x) ||
            !Single(in, k.position.y) || !Int(in, k.feature.inEdgeA) || !Int(in, k.feature.outEdgeA) ||
            !Int(in, k.feature.inEdgeB) || !Int(in, k.feature.outEdgeB)) {
            if (error) *error = "bad contact";
            return std::nullopt;
        }
        r.contacts.push_back(k);
    }
    // An axis name that matches none of 0 to FaceBY leaves r.axis untouched.
    for (std::int32_t a = 0; a <= FaceBY; ++a)
        if (axis == AxisName(a)) r.axis = a;
    e.record = r;
    return e;
}

std::string FormatCaseLineText(const std::array<Body, 2>& pair) {
    // Two slots: CollideBoxes returns how many it filled, and only those are written.
    std::array<Contact, 2> c{};
    const std::int32_t n = CollideBoxes(c, pair[0], pair[1]);
    std::string out = "boxbed-case";
    const char* names[2] = {"A", "B"};
    for (int k = 0; k < 2; ++k) {
        const Body& b = pair[std::size_t(k)];
        out += std::string(" ") + names[k] + " " + Number(b.position.x) + " " + Number(b.position.y) + " " +
               Number(b.rotation) + " " + Number(b.width.x) + " " + Number(b.width.y);
    }
    out += " count " + std::to_string(n) + " axis none";
    for (std::int32_t i = 0; i < n; ++i) {
        const Contact& k = c[std::size_t(i)];
        out += " contact " + Number(k.separation) + " " + Number(k.position.x) + " " + Number(k.position.y) + " " +
               std::to_string(k.feature.inEdgeA) + " " + std::to_string(k.feature.outEdgeA) + " " +
               std::to_string(k.feature.inEdgeB) + " " + std::to_string(k.feature.outEdgeB);
    }
    return out;
}

}  // namespace boxbed
