/*
 * Runs the headless mode. RunBatch opens the file given, or takes standard input for "-", and
 * RunBatchOn streams its case lines through ReadCases. Each case gets a pair report and one JSON
 * line to the sink. A case whose record differs gets a message, and when a folder is set each case
 * also gets a picture. The status only rises, from agrees to differs to unreadable, and a sink
 * that fails stops all reading and ends the run as unreadable.
 */
#include <boxbed/inspect/model/InspectBatch.hpp>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <ostream>
#include <set>

#include <boxbed/inspect/model/InspectJson.hpp>

namespace boxbed {

namespace {

constexpr const char* kMe = "boxbed-inspect: ";

// The pictures of one batch: each problem is said once, not once a case.
struct Pictures {
    std::string dir;
    bool on = false;
    std::set<std::string> said;
    std::int64_t failed = 0;

    // Every failure is counted, but a reason is printed only the first time: a full disk over 500
    // cases gives one message here and "500 pictures not written" at the end.
    void Problem(std::ostream& err, const std::string& reason) {
        ++failed;
        const std::string why = Uncapitalised(reason);
        if (said.insert(why).second) err << kMe << "cannot write pictures in \"" << dir << "\": " << why << "\n";
    }
};

}  // namespace

std::string BatchPictureName(const std::string& dir, std::int64_t line) {
    return (std::filesystem::path(dir) / ("case-" + std::to_string(line) + ".png")).string();
}

int RunBatchOn(const BatchOptions& o, const ByteSource& in, const std::string& name, const BatchSink& out,
               std::ostream& err, const PictureWriter& picture) {
    int status = kBatchAgrees;
    std::string why;
    // Contenders are made once, before any line is read; one that cannot be made ends the run
    // before any output.
    const std::optional<std::vector<InspectContender>> contenders = MakeInspectContenders(o.contenders, &why);
    if (!contenders) {
        err << kMe << why << "\n";
        return kBatchUnreadable;
    }
    ReportOptions options;
    // Points at the local contenders, which outlive every MakePairReport call made in this
    // function.
    options.contenders = &*contenders;
    Pictures pictures;
    pictures.dir = o.pngDir;
    // Without a writer the folder is not made and no picture is tried.
    if (!o.pngDir.empty() && picture) {
        std::error_code ec;
        std::filesystem::create_directories(o.pngDir, ec);
        pictures.on = !ec;
        if (ec) {
            // The JSON is still wanted: only the pictures are off.
            err << kMe << "cannot make the folder \"" << o.pngDir << "\": " << SystemReason(ec.value()) << "\n";
            status = kBatchUnreadable;
        }
    }
    std::string outputFailed;
    std::string line;
    // The JSON line is written first: if the sink fails, that case gets no verdict message and no
    // picture, and every later case is skipped.
    const auto entry = [&](CaseEntry&& e) {
        if (!outputFailed.empty()) return;
        const PairReport report = MakePairReport(e.pair, options);
        const CaseComparison v = CompareCaseLine(e.recorded);
        line = ReportJson(e.line, report, v.verdict);
        line += '\n';
        outputFailed = out(line);
        if (!outputFailed.empty()) return;
        if (v.verdict == CaseVerdict::Differs) {
            err << kMe << name << ":" << e.line << ": differs from its record: " << v.differences << "\n";
            status = std::max(status, kBatchDiffers);
        }
        if (pictures.on) {
            const std::string path = BatchPictureName(o.pngDir, e.line);
            std::string problem;
            if (!picture(report, name + ":" + std::to_string(e.line), path, problem)) {
                // The writer names the file; the folder and the reason are what matter.
                const std::string prefix = "cannot write \"" + path + "\": ";
                // With the path stripped, the same reason from different cases reads alike, so
                // Pictures prints it once.
                if (problem.rfind(prefix, 0) == 0) problem.erase(0, prefix.size());
                pictures.Problem(err, problem);
                status = kBatchUnreadable;
            }
        }
    };
    const auto problem = [&](CaseProblem&& p) {
        if (!outputFailed.empty()) return;
        err << kMe << name << ":" << p.line << ": " << p.reason << "\n";
        status = kBatchUnreadable;
    };
    why = ReadCases(
        [&](char* buffer, std::size_t size) -> std::ptrdiff_t {
            // Nothing more is read once the output is gone.
            return outputFailed.empty() ? in(buffer, size) : 0;
        },
        name, entry, problem);
    // A failed sink overrides the rest: the reading's own reason is not printed, and the status is
    // unreadable whatever was found before.
    if (!outputFailed.empty()) {
        err << kMe << outputFailed << "\n";
        return kBatchUnreadable;
    }
    if (!why.empty()) {
        err << kMe << why << "\n";
        status = kBatchUnreadable;
    }
    if (pictures.failed > 0)
        err << kMe << pictures.failed << (pictures.failed == 1 ? " picture" : " pictures") << " not written\n";
    return status;
}

// The descriptor is closed after the run whatever its status; messages name the file by the path
// as given.
int RunBatch(const BatchOptions& o, const BatchSink& out, std::ostream& err, const PictureWriter& picture) {
    if (o.file == "-") return RunBatchOn(o, DescriptorSource(STDIN_FILENO), "standard input", out, err, picture);
    const int fd = ::open(o.file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err << kMe << o.file << ": " << SystemReason(errno) << "\n";
        return kBatchUnreadable;
    }
    const int status = RunBatchOn(o, DescriptorSource(fd), o.file, out, err, picture);
    ::close(fd);
    return status;
}

}  // namespace boxbed
