#include <boxbed/lab/LabRun.hpp>

namespace boxbed {

// FIXME(lab): first draft.
std::vector<LabGenerator> LabGenerators(const LabSettings&) { return {LabGenerator{LabGenerator::Core, "core", {}}}; }

LabResult RunLab(const LabSettings&, LabProgress*, const std::function<void(const std::string&)>&) { return {}; }

std::string LabTable(const std::vector<LabSummary>&) { return {}; }
std::string LabSummaryJson(const LabSummary&) { return "{}"; }
std::optional<LabSummary> ParseLabSummaryJson(std::string_view, std::string* error) {
    if (error) *error = "not read yet";
    return std::nullopt;
}
std::vector<LabSummary> MergeLabSummaries(const std::vector<LabSummary>& s) { return s; }

}  // namespace boxbed
