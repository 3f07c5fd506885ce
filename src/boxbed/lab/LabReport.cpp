#include <boxbed/lab/LabReport.hpp>

#include <boxbed/platform/AtomicFile.hpp>

namespace boxbed {

// FIXME(lab): first draft.
std::string LabReportHtml(const LabSettings&, const std::vector<LabSummary>&) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>boxbed lab</title></head><body></body></html>\n";
}

std::string WriteLabReport(const std::string& path, const LabSettings& settings,
                           const std::vector<LabSummary>& summaries) {
    const std::string page = LabReportHtml(settings, summaries);
    return WriteFileAtomically(path, page.data(), page.size());
}

}  // namespace boxbed
