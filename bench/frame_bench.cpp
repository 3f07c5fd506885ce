// The whole program's frame loop, headless (SDL's dummy driver: no display,
// no vertical sync), against a loop that only clears and presents through the
// same display layer; full screen (640x480 16-bit, scaled to the desktop) and
// windowed. Also the start-up: from the program's start to its first frame
// presented. Prints Google Benchmark's lines, then a table and the ratios.
//
// The program runs in-process through the tests' program runner: the start-up
// question answered by a script, the end of the process turned into an
// exception. A frame is timed from one Present to the next, so each timed
// iteration is one whole frame: pump, clear, draw, contacts, title, present.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/app/frmMain.hpp>
#include <boxbed/render/DirectX.hpp>

#include "ProgramRunner.hpp"
#include "SdlEvents.hpp"

namespace boxbed {
namespace {

using Clock = std::chrono::steady_clock;

// ---- the benchmarks ----

// Frames presented before the timing starts.
constexpr int kWarmFrames = 20;

void FrameLoop(benchmark::State& state, std::int16_t answer) {
    ProgramRun run;
    run.answer = answer;
    run.record = false;
    run.frameLimit = 0;
    // Each timed iteration is one whole frame, Present to Present; when the
    // benchmark has enough, Escape ends the program at the next pump.
    run.afterPresent = [&state](int frame) {
        if (frame > kWarmFrames && !state.KeepRunning()) PushKey(frmMain, SDLK_ESCAPE);
    };
    RunProgram(run);
    if (!run.error.empty() || run.status != 0)
        state.SkipWithError(("the program did not end with Escape: " + run.error).c_str());
}

// The same window, device and display settings as the program's, then
// nothing but Clear and Present.
void ClearAndPresent(benchmark::State& state, std::int16_t answer) {
    ResetProgram(answer);
    frmMain.handlers = {};  // no question, no loop: this loop is the bench's
    SetApplicationForm(&frmMain);
    FullScreen = answer == kAnswerYes ? kTrue16 : kFalse16;
    ScreenWidth = 640;
    ScreenHeight = 480;
    try {
        FormShow(frmMain);
        DoEvents();
        FormSetScaleMode(frmMain, kScalePixels);
        InitDirect3D();
        for (int i = 0; i < kWarmFrames; ++i) {
            Clear(Device, 0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            Present(Device, nullptr, nullptr, 0, nullptr);
        }
        for (auto _ : state) {
            Clear(Device, 0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            Present(Device, nullptr, nullptr, 0, nullptr);
        }
    } catch (const ProcessEnded&) {
        state.SkipWithError("the display could not be opened");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    ResetPlatform();
}

// One run to the first frame presented: until the loop, back from that
// Present, starts clearing the second frame.
double SecondsToFirstFrame(std::int16_t answer, std::string& error) {
    ProgramRun run;
    run.answer = answer;
    run.record = false;
    Clock::time_point backInLoop{};
    run.beforeClear = [&backInLoop](int frame) {
        if (frame == 2) {
            backInLoop = Clock::now();
            PushKey(frmMain, SDLK_ESCAPE);
        }
    };
    const Clock::time_point start = Clock::now();
    RunProgram(run);
    if (!run.error.empty() || run.status != 0 || run.presents < 1) {
        error = "the program did not start and end: " + run.error;
        return 0;
    }
    return std::chrono::duration<double>(backInLoop - start).count();
}

void StartUp(benchmark::State& state, std::int16_t answer) {
    for (auto _ : state) {
        std::string error;
        const double s = SecondsToFirstFrame(answer, error);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(s);
    }
}

// ---- the table ----

struct Mode {
    const char* name;   // benchmark name part
    const char* title;  // table column
    std::int16_t answer;
};
constexpr Mode kModes[] = {{"FullScreen", "full screen", kAnswerYes}, {"Windowed", "windowed", kAnswerNo}};

// Microseconds by benchmark name (the median when there are repetitions):
// real time, and the process's CPU time, which other work on a shared
// machine disturbs less.
std::map<std::string, double> g_us, g_cpuUs;

class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            const std::string name = r.run_name.function_name;
            if (median || !medianSeen_.count(name)) {
                g_us[name] = r.GetAdjustedRealTime() * UsPerUnit(r.time_unit);
                g_cpuUs[name] = r.GetAdjustedCPUTime() * UsPerUnit(r.time_unit);
            }
            if (median) medianSeen_[name] = true;
        }
    }

private:
    static double UsPerUnit(benchmark::TimeUnit u) {
        switch (u) {
        case benchmark::kNanosecond: return 1e-3;
        case benchmark::kMicrosecond: return 1;
        case benchmark::kMillisecond: return 1e3;
        default: return 1e6;
        }
    }
    std::map<std::string, bool> medianSeen_;
};

void Register() {
    for (const Mode& m : kModes) {
        const std::int16_t answer = m.answer;
        benchmark::RegisterBenchmark((std::string("FrameLoop/") + m.name).c_str(),
                                     [answer](benchmark::State& s) { FrameLoop(s, answer); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("ClearAndPresent/") + m.name).c_str(),
                                     [answer](benchmark::State& s) { ClearAndPresent(s, answer); })
            ->Unit(benchmark::kMicrosecond);
    }
    for (const Mode& m : kModes) {
        const std::int16_t answer = m.answer;
        benchmark::RegisterBenchmark((std::string("StartUp/") + m.name).c_str(),
                                     [answer](benchmark::State& s) { StartUp(s, answer); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

using Times = std::map<std::string, double>;

std::string Cell(const Times& t, const std::string& key, double scale, const char* format) {
    const auto it = t.find(key);
    if (it == t.end()) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, format, it->second * scale);
    return buf;
}

std::string Ratio(const Times& t, const std::string& num, const std::string& den) {
    const auto n = t.find(num), d = t.find(den);
    if (n == t.end() || d == t.end() || d->second <= 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", n->second / d->second);
    return buf;
}

void PrintTable(double coldStartMs) {
    std::printf("\nframe loop, headless (real time)%-22s", "");
    for (const Mode& m : kModes) std::printf("%16s", m.title);
    std::printf("%10s\n", "target");
    const auto row = [](const Times& t, const char* label, const char* bench, double scale, const char* format) {
        std::printf("%-54s", label);
        for (const Mode& m : kModes)
            std::printf("%16s", Cell(t, std::string(bench) + "/" + m.name, scale, format).c_str());
        std::printf("\n");
    };
    const auto ratio = [](const Times& t, const char* label) {
        std::printf("%-54s", label);
        for (const Mode& m : kModes)
            std::printf("%16s",
                        Ratio(t, std::string("FrameLoop/") + m.name, std::string("ClearAndPresent/") + m.name).c_str());
        std::printf("%10s\n", "<= 1.15");
    };
    row(g_us, "frame loop, us per frame", "FrameLoop", 1, "%.1f");
    row(g_us, "clear-and-present loop, us per frame", "ClearAndPresent", 1, "%.1f");
    ratio(g_us, "frame loop / clear-and-present loop");
    row(g_cpuUs, "frame loop, CPU us per frame", "FrameLoop", 1, "%.1f");
    row(g_cpuUs, "clear-and-present loop, CPU us per frame", "ClearAndPresent", 1, "%.1f");
    ratio(g_cpuUs, "frame loop / clear-and-present loop, CPU time");
    row(g_us, "start-up to first frame presented, ms", "StartUp", 1e-3, "%.2f");
    if (coldStartMs > 0) std::printf("first start in the process (video start-up included): %.2f ms, windowed\n", coldStartMs);
}

}  // namespace
}  // namespace boxbed

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // SDL's video subsystem stays up between runs in one process, so only the
    // very first start pays for it: timed once, before anything else.
    std::string error;
    const double cold = boxbed::SecondsToFirstFrame(boxbed::kAnswerNo, error);
    if (!error.empty()) std::fprintf(stderr, "first start: %s\n", error.c_str());

    boxbed::Register();
    boxbed::TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    boxbed::PrintTable(cold * 1e3);
    return 0;
}
