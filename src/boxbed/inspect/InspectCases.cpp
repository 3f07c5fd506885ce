#include <boxbed/inspect/InspectCases.hpp>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <boxbed/inspect/InspectState.hpp>

namespace boxbed {

std::optional<CaseEntry> ReadCaseLine(const std::string& text, std::string* error) {
    const auto c = ParseCaseLine(text, error);
    if (!c) return std::nullopt;
    CaseEntry e;
    // Sized with the inspector's masses, so that the controls can resize them.
    e.pair = {InspectBox(c->a.position, c->a.rotation, c->a.width, kInspectMassA),
              InspectBox(c->b.position, c->b.rotation, c->b.width, kInspectMassB)};
    e.recorded = *c;
    return e;
}

CaseFile ReadCaseText(const std::string& text, const std::string& path) {
    CaseFile file;
    file.path = path;
    std::istringstream in(text);
    std::string line;
    for (std::int32_t number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsCaseComment(line)) continue;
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

std::string FormatCaseLine(const std::array<Body, 2>& pair) { return boxbed::FormatCaseLine(pair[0], pair[1]); }

}  // namespace boxbed
