/*
 * Carries out a parsed lab command and prints what it produced. LabMain dispatches on the kind. A
 * run builds its contenders and case source, runs RunLab while a progress thread redraws a line on
 * standard error, and writes per-pair rows to the sink in blocks. A merge reads the shards' JSON
 * summaries line by line and combines them. Both end in Finish, which prints the table, the JSON
 * lines or one worst pair's case line, then writes the report. Every failure is printed once to
 * err, prefixed with the program's name, and turns into kLabBadInput; errMutex keeps the progress
 * line and problem messages from interleaving.
 */
#include <boxbed/lab/LabCommand.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <ostream>
#include <thread>

#include <boxbed/lab/LabCrashGuard.hpp>
#include <boxbed/lab/LabJson.hpp>
#include <boxbed/lab/LabReport.hpp>
#include <boxbed/lab/LabTable.hpp>
#include <boxbed/platform/AtomicFile.hpp>

namespace boxbed {

namespace {

// A block is flushed once it reaches this size, so it can exceed it by up to one row.
constexpr std::size_t kOutBuffer = 64 * 1024;  // per-pair rows are written in blocks of about this

// A line on a terminal that says how far the run is, redrawn in place, and
// wiped when the run ends.
class ProgressLine {
public:
    // Nothing runs unless `on` is true. `p` is only read here; RunLab updates it from its own
    // threads while the line is drawn.
    ProgressLine(const std::string& me, const LabProgress& p, std::ostream& err, std::mutex& errMutex, bool on)
        : me_(me), progress_(p), err_(err), errMutex_(errMutex) {
        // Started in the body, after every other member has been constructed, so Loop never sees
        // an unready mutex or flag.
        if (on) thread_ = std::thread([this] { Loop(); });
    }
    ~ProgressLine() {
        // With no thread, nothing was drawn, so there is nothing to wipe.
        if (!thread_.joinable()) return;
        {
            // stop_ is set under the loop's lock so that the wait predicate cannot miss it, and
            // the thread is woken rather than left to sleep out its 250 ms.
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
        // After join, so the wipe cannot race with a last redraw. "\r\033[K" returns to the start
        // of the line and clears it.
        std::lock_guard lock(errMutex_);
        err_ << "\r\033[K" << std::flush;
    }

private:
    const std::string& me_;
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
            // Read before drawing, so the drawing made after stop shows the final counts and is
            // then the last one.
            const bool last = stop_;
            const std::int64_t done = progress_.done, total = progress_.total;
            char line[128];
            // 250 of 1000 draws "(25%)". With no known total, only the count is shown.
            if (total > 0)
                std::snprintf(line, sizeof line, "lab: %lld of %lld pairs (%d%%)", static_cast<long long>(done),
                              static_cast<long long>(total), int(100 * done / total));
            else
                std::snprintf(line, sizeof line, "lab: %lld pairs", static_cast<long long>(done));
            // Taken after mutex_ and on its own by the problem callback, so the two locks are
            // never held in the opposite order.
            std::lock_guard errLock(errMutex_);
            err_ << "\r" << me_ << line << "\033[K" << std::flush;
            if (last) return;
            // Sleeps up to 250 ms between redraws and wakes early when the destructor sets stop_.
            wake_.wait_for(lock, std::chrono::milliseconds(250), [&] { return stop_; });
        }
    }
};

// A path in a message, whole: QuoteWord would cut a long one short, and the
// file's own name, at its end, would be the part lost.
std::string QuotedPath(const std::string& path) { return "\"" + SafeText(path) + "\""; }

// The case line of a contender's worst pair on a metric, over every family.
std::optional<std::string> WorstLine(const std::vector<LabSummary>& summaries, const std::string& which) {
    // ParseLabArgs has already made sure there is a colon. The last one separates contender from
    // metric.
    const std::size_t colon = which.rfind(':');
    const std::string contender = which.substr(0, colon), metric = which.substr(colon + 1);
    const LabWorst* worst = nullptr;
    for (const LabSummary& s : summaries) {
        if (s.contender.name != contender) continue;
        const auto it = s.worst.find(metric);
        if (it == s.worst.end() || it->second.empty()) continue;
        // Only the first pair of each family's list is compared.
        const LabWorst& w = it->second.front();
        // The largest value across families wins. A NaN beats any number, since a comparison with
        // NaN is always false, and once chosen a NaN is never replaced.
        if (!worst || w.value > worst->value || (std::isnan(w.value) && !std::isnan(worst->value))) worst = &w;
    }
    // The contender or metric may not appear in any summary; the caller reports that as bad input.
    if (!worst) return std::nullopt;
    return worst->caseLine;
}

// The summaries as --json or the table (or one worst pair's case line), the
// report when asked for.
int Finish(const std::string& me, const LabArgs& args, const LabSettings& settings,
           const std::vector<LabSummary>& summaries, const TextSink& out, std::ostream& err, int status) {
    // The whole output is built first and handed to the sink in a single call, which returns an
    // empty string on success.
    std::string text;
    if (!args.worst.empty()) {
        const std::optional<std::string> line = WorstLine(summaries, args.worst);
        if (!line) {
            err << me << "no worst pair for " << QuoteWord(args.worst) << "\n";
            return kLabBadInput;
        }
        text = *line + "\n";
    } else if (args.json) {
        for (const LabSummary& s : summaries) text += LabSummaryJson(s) + "\n";
    } else {
        text = LabTable(summaries);
    }
    if (const std::string why = out(text); !why.empty()) {
        err << me << why << "\n";
        return kLabBadInput;
    }
    // The report comes after standard output, so a report that cannot be written fails the command
    // even though the data was already printed.
    if (!args.html.empty()) {
        if (const std::string why = WriteLabReport(args.html, settings, summaries); !why.empty()) {
            err << me << "cannot write " << QuotedPath(args.html) << ": " << Uncapitalised(why) << "\n";
            return kLabBadInput;
        }
    }
    // The caller's status passes through, so problems found in a case file still end the command
    // as bad input after full output.
    return status;
}

// The report must not replace what the run reads: refused before anything
// is read or written.
std::string OutputIsInput(const std::string& output, const std::vector<std::string>& inputs) {
    // With no report asked for, there is nothing to compare.
    if (output.empty()) return {};
    // "-" is standard input and has no path to compare against.
    for (const std::string& input : inputs)
        if (input != "-" && SameFile(output, input))
            return "--html " + QuotedPath(output) + " is " + (input == output ? "" : QuotedPath(input) + ", ") +
                   "one of the run's inputs: it would be replaced";
    return {};
}

}  // namespace

LabCaseSource LabCaseFileSource(const std::string& path, const std::function<void(const std::string&)>& problem) {
    // The file is opened afresh each time the returned source is called, not when the source is
    // made.
    return [path, problem](const std::function<bool(LabCase&&)>& emit) -> std::string {
        const bool standardInput = path == "-";
        const std::string name = standardInput ? "standard input" : path;
        // O_CLOEXEC keeps the descriptor out of any process started while it is open.
        const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return path + ": " + SystemReason(errno);
        // Once emit returns false, the reader below reports end of input and any line already in
        // hand is dropped, so reading stops without draining the rest of the file.
        bool wanted = true;
        const ByteSource bytes = DescriptorSource(fd);
        const std::string why = ReadCaseLines(
            [&](char* buffer, std::size_t size) -> std::ptrdiff_t { return wanted ? bytes(buffer, size) : 0; }, name,
            [&](std::int64_t line, CaseLine&& c) {
                if (!wanted) return;
                LabCase lc;
                lc.line = line;
                lc.pair = {c.a, c.b};
                // A recorded result is kept only when the line carries one; contenders that judge
                // recordings rely on it.
                if (c.hasResults) lc.recorded = std::move(c);
                wanted = emit(std::move(lc));
            },
            [&](std::int64_t line, std::string&& reason) { problem(name + ":" + std::to_string(line) + ": " + reason); });
        // Standard input stays open, since closing it would free its descriptor number for the
        // next file opened.
        if (!standardInput) ::close(fd);
        return why;
    };
}

int RunLabCommand(const std::string& program, const LabArgs& args, const TextSink& out, std::ostream& err,
                  bool progress, const std::vector<LabContender>& extra) {
    const std::string me = program + ": ";
    // Checked before any contender is loaded or any input is read.
    if (const std::string why = OutputIsInput(args.html, {args.settings.casesPath}); !why.empty()) {
        err << me << why << "\n";
        return kLabBadInput;
    }
    std::string why;
    std::optional<std::vector<LabContender>> contenders;
    // Contenders from the caller stand in for the defaults; contenders built from the settings are
    // made only when there are none from the caller or when the words named some.
    if (extra.empty() || !args.settings.contenders.empty()) {
        contenders = MakeLabContenders(args.settings, &why);
        if (!contenders) {
            err << me << why << "\n";
            return kLabBadInput;
        }
    } else {
        contenders.emplace();
    }
    // Those from the caller always come last.
    contenders->insert(contenders->end(), extra.begin(), extra.end());
    if (const std::string problem = CheckLabContenders(*contenders); !problem.empty()) {
        err << me << problem << "\n";
        return kLabBadInput;
    }
    // A contender without reruns only judges what a case file records, so with the families it
    // would have nothing to judge.
    for (const LabContender& c : *contenders)
        if (!c.record.gives.reruns && args.settings.casesPath.empty()) {
            err << me << c.record.name << " judges what a case file records: it needs --cases\n";
            return kLabBadInput;
        }

    std::mutex errMutex;
    bool problems = false;
    LabCaseSource source;
    if (!args.settings.casesPath.empty()) {
        // Called from the run's threads. The lock and the "\r\033[K" put each problem on its own
        // line, clear of the progress line.
        source = LabCaseFileSource(args.settings.casesPath, [&](const std::string& message) {
            std::lock_guard lock(errMutex);
            // On a line of its own, not after the progress.
            err << (progress ? "\r\033[K" : "") << me << message << "\n";
            // The run still completes and prints, but its status becomes bad input.
            problems = true;
        });
    }
    LabProgress state;
    // Per-pair rows come in order, one caller at a time; written in blocks.
    std::string buffer, outError;
    const auto flush = [&] {
        // Only the first write failure is kept. After it, rows are discarded and cancel asks
        // RunLab to stop early.
        if (outError.empty() && !buffer.empty()) outError = out(buffer);
        buffer.clear();
        if (!outError.empty()) state.cancel = true;
    };
    const auto perPair = [&](const std::string& line) {
        if (!outError.empty()) return;
        buffer += line;
        buffer += '\n';
        // Rows arrive in order from one caller at a time, so no lock is needed here.
        if (buffer.size() >= kOutBuffer) flush();
    };
    LabResult result;
    {
        // The scope ends before anything else is printed: the destructor stops the thread and
        // wipes the line first.
        const ProgressLine line(me, state, err, errMutex, progress);
        result = RunLab(args.settings, *contenders, &state, perPair, source);
    }
    // Writes the last, partial block.
    flush();
    if (!outError.empty()) {
        err << me << outError << "\n";
        return kLabBadInput;
    }
    if (!result.error.empty()) {
        err << me << result.error << "\n";
        return kLabBadInput;
    }
    return Finish(me, args, args.settings, result.summaries, out, err, problems ? kLabBadInput : kLabDone);
}

// Every file is read even after a bad one, so that all problems are reported in one go.
int RunLabMergeCommand(const std::string& program, const LabArgs& args, const TextSink& out, std::ostream& err) {
    const std::string me = program + ": ";
    if (const std::string why = OutputIsInput(args.html, args.mergeFiles); !why.empty()) {
        err << me << why << "\n";
        return kLabBadInput;
    }
    std::vector<LabSummary> all;
    bool bad = false;
    for (const std::string& path : args.mergeFiles) {
        const bool standardInput = path == "-";
        const std::string name = standardInput ? "standard input" : path;
        const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            err << me << SafeText(path) << ": " << SystemReason(errno) << "\n";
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
            // Blank lines and per-pair rows are skipped, so a shard's --json --per-pair output can
            // be merged as it is. `number` counts every line, so messages give true line numbers.
            if (line.find_first_not_of(" \t\r") == std::string::npos || IsLabPerPairJson(line)) return;
            std::string problem;
            // A line that is not a summary is reported and reading goes on.
            if (auto s = ParseLabSummaryJson(line, &problem)) {
                all.push_back(std::move(*s));
                ++found;
            } else {
                err << me << SafeText(name) << ":" << number << ": not a lab summary: " << SafeText(problem) << "\n";
                bad = true;
            }
        };
        constexpr std::size_t kMaxLine = 16 * 1024 * 1024;
        const ByteSource bytes = DescriptorSource(fd);
        for (;;) {
            // A negative count means failure with errno set. EINTR retries the read.
            const std::ptrdiff_t n = bytes(buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                why = name + ": " + SystemReason(errno);
                break;
            }
            if (n == 0) break;
            std::string_view rest(buffer.data(), std::size_t(n));
            // The loop also stops as soon as `why` is set, here or by an earlier line.
            while (!rest.empty() && why.empty()) {
                const std::size_t end = rest.find('\n');
                const std::string_view part = rest.substr(0, end);
                // Checked before appending, with number + 1 because the line being built has not
                // been counted yet.
                if (line.size() + part.size() > kMaxLine) {
                    why = name + ":" + std::to_string(number + 1) + ": line longer than 16 MiB";
                    break;
                }
                line.append(part);
                // With no newline, the piece stays in `line` until the next read completes it.
                if (end == std::string_view::npos) break;
                take();
                line.clear();
                rest.remove_prefix(end + 1);
            }
            if (!why.empty()) break;
        }
        // A last line with no trailing newline.
        if (why.empty() && !line.empty()) take();
        if (!standardInput) ::close(fd);
        // A file that holds only blank lines or per-pair rows is an error. The check is skipped
        // once any earlier problem was reported.
        if (why.empty() && found == 0 && !bad) why = name + ": no lab summaries";
        if (!why.empty()) {
            err << me << SafeText(why) << "\n";
            bad = true;
        }
    }
    // A whole made of some of its parts would pass for the whole: nothing is printed.
    if (bad) return kLabBadInput;
    std::string why;
    // `why` may hold several lines; each is printed with the program's prefix.
    const std::vector<LabSummary> merged = MergeWholeLabRun(all, &why);
    if (!why.empty()) {
        std::size_t at = 0;
        while (at <= why.size()) {
            const std::size_t end = std::min(why.find('\n', at), why.size());
            err << me << why.substr(at, end - at) << "\n";
            at = end + 1;
        }
        return kLabBadInput;
    }
    // The report's settings are rebuilt from the merged summaries, since a merge has no run
    // settings of its own.
    return Finish(me, args, LabSettingsOfSummaries(merged), merged, out, err, kLabDone);
}

LabSettings LabSettingsOfSummaries(const std::vector<LabSummary>& summaries) {
    LabSettings settings;
    // Starts at zero so that the maximum over the families' counts is the result.
    settings.count = 0;
    for (const LabSummary& s : summaries) {
        // Seed and referee come from the last summary read.
        settings.seed = s.seed;
        settings.geos = s.referee == "geos";
        // A family name that no family has is the case file that stood in for the families.
        if (!LabFamilyFromName(s.family)) settings.casesPath = s.family;
        if (const auto f = LabFamilyFromName(s.family)) {
            if (std::find(settings.families.begin(), settings.families.end(), *f) == settings.families.end())
                settings.families.push_back(*f);
            settings.count = std::max(settings.count, s.count);
        }
        // Specifiers are kept in the order they were first met, with no duplicates.
        if (std::find(settings.contenders.begin(), settings.contenders.end(), s.contender.specifier) ==
            settings.contenders.end())
            settings.contenders.push_back(s.contender.specifier);
    }
    return settings;
}

int LabFinish(const std::string& program, const LabArgs& args, const LabSettings& settings,
              const std::vector<LabSummary>& summaries, const TextSink& out, std::ostream& err) {
    // The same guard as a run: the report must not overwrite the case file it read.
    if (const std::string why = OutputIsInput(args.html, {args.settings.casesPath}); !why.empty()) {
        err << program << ": " << why << "\n";
        return kLabBadInput;
    }
    return Finish(program + ": ", args, settings, summaries, out, err, kLabDone);
}

int LabMain(const std::string& program, const std::vector<std::string>& words) {
    const std::string me = program + ": ";
    // Only these two names are ever set, whatever the program is called.
    SetLabCrashProgram(program == "boxbed-inspect" ? "boxbed-inspect" : "boxbed-lab");
    const LabArgs args = ParseLabArgs(words);
    // Standard output is data: a write that failed is a failed run, said once.
    const auto outputFailed = [&](int error) {
        std::cerr << me << "standard output: " << SystemReason(error) << "\n";
        return kLabBadInput;
    };
    switch (args.kind) {
        case LabArgs::Help:
            // Help goes to standard output; a failed write or flush makes the command fail.
            if (std::fputs(LabUsage(program).c_str(), stdout) < 0 || std::fflush(stdout) != 0) return outputFailed(errno);
            return kLabDone;
        case LabArgs::Error:
            // The hint names the program as it was called.
            std::cerr << me << args.message << "\nTry \"" << program << " --help\".\n";
            return kLabBadInput;
        case LabArgs::Run:
        case LabArgs::Merge: break;
    }
    // Closed, its number would go to the next file opened (the report) and
    // the data with it.
    if (::fcntl(STDOUT_FILENO, F_GETFD) == -1) return outputFailed(errno);
    const TextSink out = DescriptorSink(STDOUT_FILENO, "standard output");
    // Progress is drawn only when standard error is a terminal.
    const int status = args.kind == LabArgs::Run
                           ? RunLabCommand(program, args, out, std::cerr, ::isatty(STDERR_FILENO) == 1)
                           : RunLabMergeCommand(program, args, out, std::cerr);
    // Every line was written as it came; close says what a delayed write
    // (a file on a network) could not do.
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR && status == kLabDone) return outputFailed(errno);
    return status;
}

}  // namespace boxbed
