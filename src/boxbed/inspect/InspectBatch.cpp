/*
 * Runs the headless batch. It reads the whole case file first, then writes one JSON line per
 * readable entry on out, naming every problem on err. All problems fold into one exit status that
 * only rises: an unreadable line or a failed picture sets kBatchUnreadable, and a differing record
 * raises the status to kBatchDiffers through std::max, so it never lowers an earlier 2. A file
 * that cannot be read, or a picture folder that cannot be made, stops the run before anything
 * reaches out.
 */
#include <boxbed/inspect/InspectBatch.hpp>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include <boxbed/inspect/InspectCases.hpp>
#include <boxbed/inspect/InspectJson.hpp>

namespace boxbed {

std::string BatchPictureName(const std::string& dir, std::int32_t line) {
    return (std::filesystem::path(dir) / ("case-" + std::to_string(line) + ".png")).string();
}

int RunBatch(const BatchOptions& o, std::ostream& out, std::ostream& err, const PictureWriter& picture) {
    const std::string me = "boxbed-inspect: ";
    std::string why;
    const auto file = ReadCaseFile(o.file, &why);
    if (!file) {
        err << me << why << "\n";
        return kBatchUnreadable;
    }
    int status = kBatchAgrees;
    if (!o.pngDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.pngDir, ec);
        if (ec) {
            err << me << "cannot make the folder \"" << o.pngDir << "\": " << ec.message() << "\n";
            return kBatchUnreadable;
        }
    }
    // Bad lines are reported all together before any entry's output, and the readable entries are
    // still processed.
    for (const CaseProblem& p : file->problems) {
        err << me << o.file << ":" << p.line << ": " << p.reason << "\n";
        status = kBatchUnreadable;
    }
    for (const CaseEntry& e : file->entries) {
        const PairReport report = MakePairReport(e.pair);
        const CaseComparison v = CompareCaseLine(e.recorded);
        out << ReportJson(e.line, report, v.verdict) << "\n";
        // A differing record is reported on err; its JSON line has already been written to out,
        // carrying the verdict.
        if (v.verdict == CaseVerdict::Differs) {
            err << me << o.file << ":" << e.line << ": differs from its record: " << v.differences << "\n";
            status = std::max(status, kBatchDiffers);
        }
        // Without a picture writer, --png makes no pictures, although the folder has still been
        // created.
        if (!o.pngDir.empty() && picture) {
            const std::string path = BatchPictureName(o.pngDir, e.line);
            std::string problem;
            if (!picture(report, o.file + ":" + std::to_string(e.line), path, problem)) {
                err << me << path << ": " << problem << "\n";
                status = kBatchUnreadable;
            }
        }
    }
    out.flush();
    return status;
}

}  // namespace boxbed
