#include <boxbed/inspect/InspectCase.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include <boxbed/inspect/CollisionDetail.hpp>
#include <boxbed/inspect/InspectState.hpp>

namespace boxbed {

namespace {

constexpr const char* kTag = "boxbed-case";

// Nine significant digits always read back as the same single.
std::string Number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", double(v));
    return buf;
}

void PutBox(std::string& out, const char* name, const Body& box) {
    out += std::string(" ") + name + " " + Number(box.position.x) + " " + Number(box.position.y) + " " +
           Number(box.rotation) + " " + Number(box.width.x) + " " + Number(box.width.y);
}

struct Reader {
    std::istringstream in;
    std::string error;

    bool Word(const char* expected) {
        std::string w;
        if (!(in >> w) || w != expected) return Fail(std::string("expected \"") + expected + "\"" + Got(w));
        return true;
    }
    bool Single(float& v, const char* what) {
        std::string w;
        if (!(in >> w)) return Fail(std::string("missing ") + what);
        char* end = nullptr;
        errno = 0;
        v = std::strtof(w.c_str(), &end);
        if (end == w.c_str() || *end != '\0' || !std::isfinite(v) || errno == ERANGE)
            return Fail(std::string("bad ") + what + " \"" + w + "\"");
        return true;
    }
    bool Integer(std::int32_t& v, const char* what, std::int32_t lo, std::int32_t hi) {
        std::string w;
        if (!(in >> w)) return Fail(std::string("missing ") + what);
        char* end = nullptr;
        const long n = std::strtol(w.c_str(), &end, 10);
        if (end == w.c_str() || *end != '\0' || n < lo || n > hi)
            return Fail(std::string("bad ") + what + " \"" + w + "\"");
        v = std::int32_t(n);
        return true;
    }
    bool Box(const char* name, float mass, Body& box) {
        float x, y, angle, w, h;
        if (!Word(name) || !Single(x, "x") || !Single(y, "y") || !Single(angle, "angle") || !Single(w, "width") ||
            !Single(h, "height"))
            return false;
        box = InspectBox(Vec2{x, y}, angle, Vec2{w, h}, mass);
        return true;
    }
    bool Fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
    static std::string Got(const std::string& w) { return w.empty() ? " at the end" : ", got \"" + w + "\""; }
};

}  // namespace

std::int32_t AxisFromName(const std::string& name) {
    for (std::int32_t axis = 0; axis <= FaceBY; ++axis)
        if (name == AxisName(axis)) return axis;
    return -1;
}

std::string FormatInspectCase(const Body& a, const Body& b) {
    const CollisionDetail d = CollideBoxesDetail(a, b);
    std::string out = kTag;
    PutBox(out, "A", a);
    PutBox(out, "B", b);
    out += " count " + std::to_string(d.count) + " axis " + AxisName(d.separated ? 0 : d.axis);
    for (std::int32_t i = 0; i < d.count; ++i) {
        const Contact& c = d.contacts[std::size_t(i)];
        out += " contact " + Number(c.separation) + " " + Number(c.position.x) + " " + Number(c.position.y) + " " +
               std::to_string(c.feature.inEdgeA) + " " + std::to_string(c.feature.outEdgeA) + " " +
               std::to_string(c.feature.inEdgeB) + " " + std::to_string(c.feature.outEdgeB);
    }
    return out;
}

std::optional<InspectCase> ParseInspectCase(const std::string& line, std::string* error) {
    Reader r{std::istringstream(line), {}};
    InspectCase c{};
    std::string axisName;
    bool ok = r.Word(kTag) && r.Box("A", kInspectMassA, c.a) && r.Box("B", kInspectMassB, c.b) &&
              r.Word("count") && r.Integer(c.count, "count", 0, 2) && r.Word("axis");
    if (ok && (!(r.in >> axisName) || (c.axis = AxisFromName(axisName)) < 0))
        ok = r.Fail("bad axis \"" + axisName + "\"");
    for (std::int32_t i = 0; ok && i < c.count; ++i) {
        Contact k{};
        ok = r.Word("contact") && r.Single(k.separation, "separation") && r.Single(k.position.x, "contact x") &&
             r.Single(k.position.y, "contact y") && r.Integer(k.feature.inEdgeA, "edge", 0, 4) &&
             r.Integer(k.feature.outEdgeA, "edge", 0, 4) && r.Integer(k.feature.inEdgeB, "edge", 0, 4) &&
             r.Integer(k.feature.outEdgeB, "edge", 0, 4);
        if (ok) c.contacts.push_back(k);
    }
    std::string rest;
    if (ok && (r.in >> rest)) ok = r.Fail("unexpected \"" + rest + "\" after the case");
    if (!ok) {
        if (error) *error = r.error;
        return std::nullopt;
    }
    return c;
}

}  // namespace boxbed
