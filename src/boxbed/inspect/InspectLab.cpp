/*
 * Runs the lab from the command line and merges shard results. RunLabCommand feeds RunLab from an
 * optional case file, buffers its per-pair lines into the output sink in blocks, shows a progress
 * line on a background thread, and hands the summaries to Finish. RunLabMergeCommand reads summary
 * JSON lines from several files, rejects any bad input before merging, checks the shards of each
 * merged summary and rebuilds settings for the report. The progress thread and the problem
 * messages share standard error under one mutex, and the progress line is wiped before the final
 * messages.
 */
#include <boxbed/inspect/InspectLab.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <thread>

#include <boxbed/inspect/InspectCases.hpp>
#include <boxbed/lab/LabReport.hpp>

namespace boxbed {

namespace {

constexpr const char* kMe = "boxbed-inspect: ";
constexpr std::size_t kOutBuffer = 64 * 1024;  // per-pair lines are written in blocks of about this

// A line on a terminal that says how far the run is, redrawn in place, and
// wiped when the run ends.
class ProgressLine {
public:
    // The thread starts only when on is set, so only then does the destructor find a joinable
    // thread to stop and wipe.
    ProgressLine(const LabProgress& p, std::ostream& err, std::mutex& errMutex, bool on)
        : progress_(p), err_(err), errMutex_(errMutex) {
        if (on) thread_ = std::thread([this] { Loop(); });
    }
    // Stop is set under the loop's mutex so the wait cannot miss it. The line is wiped with a
    // carriage return and the ANSI erase-to-end-of-line only after the thread has drawn its last
    // line.
    ~ProgressLine() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        std::lock_guard lock(errMutex_);
        err_ << "\r\033[K" << std::flush;
    }

private:
    const LabProgress& progress_;
    std::ostream& err_;
    std::mutex& errMutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;

    // Shown at once, redrawn, and drawn a last time at the end: even a short
    // run says what it did before the line goes.
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Reading stop before drawing makes the loop draw once more after the stop, then
            // return.
            const bool last = stop_;
            const std::int64_t done = progress_.done, total = progress_.total;
            char line[128];
            // The percentage uses integer division: 37 of 200 pairs gives 100 × 37 / 200 = 18%. An
            // unknown total shows the count alone.
            if (total > 0)
                std::snprintf(line, sizeof line, "lab: %lld of %lld pairs (%d%%)", static_cast<long long>(done),
                              static_cast<long long>(total), int(100 * done / total));
            else
                std::snprintf(line, sizeof line, "lab: %lld pairs", static_cast<long long>(done));
            std::lock_guard errLock(errMutex_);
            err_ << "\r" << kMe << line << "\033[K" << std::flush;
            if (last) return;
            // Redraws every 250 ms, or at once when the destructor signals.
            wake_.wait_for(lock, std::chrono::milliseconds(250), [&] { return stop_; });
        }
    }
};

// A line of --per-pair output: not a summary, and skipped by the merge.
bool IsPerPairLine(const std::string& line) {
    // rfind from position 0 is a starts-with test.
    return line.rfind("{\"index\":", 0) == 0 || line.rfind("{\"line\":", 0) == 0;
}

// The summaries as --json or the table, the report when asked for.
int Finish(const InspectArgs& args, const LabSettings& settings, const std::vector<LabSummary>& summaries,
           const BatchSink& out, std::ostream& err, int status) {
    std::string text;
    if (args.labJson) {
        for (const LabSummary& s : summaries) text += LabSummaryJson(s) + "\n";
    } else {
        text = LabTable(summaries);
    }
    // A sink that cannot write makes the run fail even though the lab itself finished.
    if (const std::string why = out(text); !why.empty()) {
        err << kMe << why << "\n";
        return kLabBadInput;
    }
    if (!args.labHtml.empty()) {
        if (const std::string why = WriteLabReport(args.labHtml, settings, summaries); !why.empty()) {
            err << kMe << "cannot write \"" << args.labHtml << "\": " << Uncapitalised(why) << "\n";
            return kLabBadInput;
        }
    }
    // Otherwise the caller's status stands, so problems met while reading cases still fail the run
    // after the summaries are printed.
    return status;
}

}  // namespace

LabCaseSource LabCaseFileSource(const std::string& path, const std::function<void(const std::string&)>& problem) {
    // The closure keeps its own copies of path and problem, so it can outlive the caller's
    // arguments.
    return [path, problem](const std::function<bool(LabCase&&)>& emit) -> std::string {
        const bool standardInput = path == "-";
        const std::string name = standardInput ? "standard input" : path;
        const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return path + ": " + SystemReason(errno);
        // Once emit returns false, the byte source reports end of input, and ReadCases stops
        // reading instead of parsing the rest.
        bool wanted = true;
        const ByteSource bytes = DescriptorSource(fd);
        const std::string why = ReadCases(
            [&](char* buffer, std::size_t size) -> std::ptrdiff_t { return wanted ? bytes(buffer, size) : 0; }, name,
            [&](CaseEntry&& e) {
                if (wanted) wanted = emit(LabCase{e.line, e.pair});
            },
            [&](CaseProblem&& p) { problem(name + ":" + std::to_string(p.line) + ": " + p.reason); });
        if (!standardInput) ::close(fd);
        return why;
    };
}

int RunLabCommand(const InspectArgs& args, const BatchSink& out, std::ostream& err, bool progress) {
    std::mutex errMutex;
    bool problems = false;
    LabCaseSource source;
    if (!args.lab.casesPath.empty()) {
        // This callback can run while the progress thread draws, hence the shared errMutex, and
        // any problem makes the final status bad.
        source = LabCaseFileSource(args.lab.casesPath, [&](const std::string& message) {
            std::lock_guard lock(errMutex);
            // On a line of its own, not after the progress.
            err << (progress ? "\r\033[K" : "") << kMe << message << "\n";
            problems = true;
        });
    }
    LabProgress state;
    // Per-pair lines come in order, one caller at a time; written in blocks.
    std::string buffer, outError;
    // After the first sink error the buffer is dropped and the lab is asked to cancel, and perPair
    // ignores any later lines.
    const auto flush = [&] {
        if (outError.empty() && !buffer.empty()) outError = out(buffer);
        buffer.clear();
        if (!outError.empty()) state.cancel = true;
    };
    const auto perPair = [&](const std::string& line) {
        if (!outError.empty()) return;
        buffer += line;
        buffer += '\n';
        if (buffer.size() >= kOutBuffer) flush();
    };
    LabResult result;
    {
        const ProgressLine line(state, err, errMutex, progress);
        result = RunLab(args.lab, &state, perPair, source);
    }
    // Writes what is left below the block size, for example the last 10 KiB of a run.
    flush();
    if (!outError.empty()) {
        err << kMe << outError << "\n";
        return kLabBadInput;
    }
    if (!result.error.empty()) {
        err << kMe << result.error << "\n";
        return kLabBadInput;
    }
    return Finish(args, args.lab, result.summaries, out, err, problems ? kLabBadInput : kLabDone);
}

int RunLabMergeCommand(const InspectArgs& args, const BatchSink& out, std::ostream& err) {
    std::vector<LabSummary> all;
    bool bad = false;
    for (const std::string& path : args.mergeFiles) {
        const bool standardInput = path == "-";
        const std::string name = standardInput ? "standard input" : path;
        const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            err << kMe << path << ": " << SystemReason(errno) << "\n";
            bad = true;
            continue;
        }
        // Summaries are long lines, but lines: read as the case files are,
        // a bounded line at a time.
        std::string buffer(64 * 1024, '\0'), line;
        std::int64_t number = 0, found = 0;
        std::string why;
        const auto take = [&] {
            ++number;
            if (line.find_first_not_of(" \t\r") == std::string::npos || IsPerPairLine(line)) return;
            std::string problem;
            if (auto s = ParseLabSummaryJson(line, &problem)) {
                all.push_back(std::move(*s));
                ++found;
            } else {
                err << kMe << name << ":" << number << ": not a lab summary: " << problem << "\n";
                bad = true;
            }
        };
        // A line that grows past this limit without a newline stops the file with an error instead
        // of growing without bound.
        constexpr std::size_t kMaxLine = 16 * 1024 * 1024;
        const ByteSource bytes = DescriptorSource(fd);
        for (;;) {
            const std::ptrdiff_t n = bytes(buffer.data(), buffer.size());
            if (n < 0) {
                // An interrupted read is retried with the same buffer.
                if (errno == EINTR) continue;
                why = name + ": " + SystemReason(errno);
                break;
            }
            if (n == 0) break;
            std::string_view rest(buffer.data(), std::size_t(n));
            while (!rest.empty() && why.empty()) {
                const std::size_t end = rest.find('\n');
                const std::string_view part = rest.substr(0, end);
                // The check includes the part already collected from earlier reads, so a long line
                // split over many blocks is still caught.
                if (line.size() + part.size() > kMaxLine) {
                    // number counts finished lines, so the overlong line is number + 1.
                    why = name + ":" + std::to_string(number + 1) + ": line longer than 16 MiB";
                    break;
                }
                line.append(part);
                // When no newline is left, the partial line stays in line for the next read.
                if (end == std::string_view::npos) break;
                take();
                line.clear();
                rest.remove_prefix(end + 1);
            }
            if (!why.empty()) break;
        }
        // A last line without a trailing newline is still taken.
        if (why.empty() && !line.empty()) take();
        if (!standardInput) ::close(fd);
        // A readable file with no summaries is an error unless a problem was already reported.
        if (why.empty() && found == 0 && !bad) why = name + ": no lab summaries";
        if (!why.empty()) {
            err << kMe << why << "\n";
            bad = true;
        }
    }
    // A whole made of some of its parts would pass for the whole: nothing is printed.
    if (bad) return kLabBadInput;
    const std::vector<LabSummary> merged = MergeLabSummaries(all);
    // A shard given twice would count its pairs twice; one left out would
    // pass a part for the whole.
    for (const LabSummary& s : merged) {
        if (const std::string why = LabShardsProblem(s); !why.empty()) {
            err << kMe << s.family << ", " << s.generator << ": " << why << "\n";
            bad = true;
        }
    }
    if (bad) return kLabBadInput;
    // These settings only label the report. The seed comes from the last summary, a family name
    // the lab does not know is taken as a cases path, and count is the largest pair count among
    // the known families. For example, summaries of 1000 and 4000 pairs give a count of 4000.
    LabSettings settings;
    settings.count = 0;
    for (const LabSummary& s : merged) {
        settings.seed = s.seed;
        if (!LabFamilyFromName(s.family)) settings.casesPath = s.family;
        if (const auto f = LabFamilyFromName(s.family)) {
            if (std::find(settings.families.begin(), settings.families.end(), *f) == settings.families.end())
                settings.families.push_back(*f);
            settings.count = std::max(settings.count, s.pairs);
        }
    }
    return Finish(args, settings, merged, out, err, kLabDone);
}

}  // namespace boxbed
