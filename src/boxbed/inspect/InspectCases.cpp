#include <boxbed/inspect/InspectCases.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/InspectCaseLine.hpp>

namespace boxbed {

const char* AxisName(std::int32_t axis) {
    switch (axis) {
        case FaceAX: return "FaceAX";
        case FaceAY: return "FaceAY";
        case FaceBX: return "FaceBX";
        case FaceBY: return "FaceBY";
        default: return "none";
    }
}

const char* RecordedName(Recorded r) {
    switch (r) {
        case Recorded::Same: return "same";
        case Recorded::Differs: return "differs";
        case Recorded::None: break;
    }
    return "none";
}

std::optional<CaseEntry> ReadCaseLine(const std::string& text, std::string* error) {
    return ParseCaseLineText(text, error);
}

CaseFile ReadCaseText(const std::string& text, const std::string& path) {
    CaseFile file;
    file.path = path;
    std::istringstream in(text);
    std::string line;
    for (std::int32_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string why;
        if (auto entry = ReadCaseLine(line, &why)) {
            entry->line = number;
            file.entries.push_back(std::move(*entry));
        } else {
            file.problems.push_back({number, why});
        }
    }
    return file;
}

std::optional<CaseFile> ReadCaseFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open \"" + path + "\": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream all;
    all << in.rdbuf();
    return ReadCaseText(all.str(), path);
}

std::string FormatCaseLine(const std::array<Body, 2>& pair) { return FormatCaseLineText(pair); }

CaseVerdict JudgeCase(const CaseEntry& entry) {
    CaseVerdict v;
    if (!entry.record) return v;
    std::array<Contact, 2> now{};
    const std::int32_t n = CollideBoxes(now, entry.pair[0], entry.pair[1]);
    const CaseRecord& r = *entry.record;
    std::string diff;
    auto add = [&](const std::string& s) { diff += (diff.empty() ? "" : "; ") + s; };
    if (n != r.count) add("count " + std::to_string(n) + ", recorded " + std::to_string(r.count));
    for (std::int32_t i = 0; i < n && i < r.count && std::size_t(i) < r.contacts.size(); ++i) {
        const Contact& a = now[std::size_t(i)];
        const Contact& b = r.contacts[std::size_t(i)];
        const bool same = std::memcmp(&a.separation, &b.separation, 4) == 0 &&
                          std::memcmp(&a.position, &b.position, 8) == 0 && a.feature.inEdgeA == b.feature.inEdgeA &&
                          a.feature.outEdgeA == b.feature.outEdgeA && a.feature.inEdgeB == b.feature.inEdgeB &&
                          a.feature.outEdgeB == b.feature.outEdgeB;
        if (!same) add("contact " + std::to_string(i));
    }
    v.recorded = diff.empty() ? Recorded::Same : Recorded::Differs;
    v.differences = diff;
    return v;
}

}  // namespace boxbed
