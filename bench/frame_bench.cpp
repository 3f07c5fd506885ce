// The whole program's frame loop against a loop that only clears and
// presents through the same display layer, full screen (640x480 16-bit,
// scaled to the desktop) and windowed; the full-screen frame against one
// memcpy of the desktop-sized picture (32 bits a pixel), at three desktop
// sizes. Also the start-up: from the program's start to its first frame
// presented. Prints Google Benchmark's lines, then a table and the ratios.
//
// Headless by default (SDL's dummy driver: no display, no vertical sync; the
// desktop sizes are given to it). With --x11 it runs on the X server that
// DISPLAY names, at that server's desktop, presenting as the program does
// there (scripts/bench starts an Xvfb at 3840x2160 for it).
//
// The program runs in-process through the tests' program runner: the start-up
// question answered by a script, the end of the process turned into an
// exception. A frame is timed from one Present to the next, so each timed
// iteration is one whole frame: pump, clear, draw, contacts, title, present.
// CPU time is the process's.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/app/frmMain.hpp>
#include <boxbed/platform/toolkit/NativeScreen.hpp>
#include <boxbed/render/DirectX.hpp>

#include "ProgramRunner.hpp"
#include "SdlEvents.hpp"

namespace boxbed {
namespace {

using Clock = std::chrono::steady_clock;

// ---- the benchmarks ----

// Frames presented before the timing starts.
constexpr int kWarmFrames = 20;

struct Desktop {
    int width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};

// Headless, the desktop the full-screen picture is scaled to; under X11 the
// server's own (SetHeadlessDesktopSize is ignored there).
struct OnDesktop {
    explicit OnDesktop(const Desktop& d) { SetHeadlessDesktopSize(d.width, d.height); }
    ~OnDesktop() { SetHeadlessDesktopSize(0, 0); }
};

void FrameLoop(benchmark::State& state, std::int16_t answer, Desktop desktop) {
    OnDesktop on(desktop);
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
void ClearAndPresent(benchmark::State& state, std::int16_t answer, Desktop desktop) {
    OnDesktop on(desktop);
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

// One copy of the desktop-sized picture, 32 bits a pixel: the floor a
// full-screen present is measured against.
void Memcpy(benchmark::State& state, Desktop desktop) {
    const std::size_t bytes = std::size_t(desktop.width) * std::size_t(desktop.height) * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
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
    const char* name;  // benchmark name part
    std::int16_t answer;
};
constexpr Mode kModes[] = {{"FullScreen", kAnswerYes}, {"Windowed", kAnswerNo}};

// The desktops the full-screen frame is measured at: headless the three of
// the targets, under X11 the server's.
std::vector<Desktop> g_desktops = {{1024, 768}, {1920, 1080}, {3840, 2160}};
bool g_x11 = false;

// Microseconds by benchmark name: real time, and the process's CPU time,
// which other work on a shared machine disturbs less. With repetitions, the
// fastest repetition: other work only ever adds time, so the least disturbed
// run is the best estimate of the work itself.
std::map<std::string, double> g_us, g_cpuUs;

double Fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool fastest = r.run_type == Run::RT_Aggregate && r.aggregate_name == "fastest";
            if (r.run_type != Run::RT_Iteration && !fastest) continue;
            const std::string name = r.run_name.function_name;
            if (fastest || !fastestSeen_.count(name)) {
                g_us[name] = r.GetAdjustedRealTime() * UsPerUnit(r.time_unit);
                g_cpuUs[name] = r.GetAdjustedCPUTime() * UsPerUnit(r.time_unit);
            }
            if (fastest) fastestSeen_[name] = true;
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
    std::map<std::string, bool> fastestSeen_;
};

void Register() {
    for (const Desktop& d : g_desktops) {
        const std::string at = std::string("/").append(d.Name());
        benchmark::RegisterBenchmark((std::string("FrameLoop/FullScreen") + at).c_str(),
                                     [d](benchmark::State& s) { FrameLoop(s, kAnswerYes, d); })
            ->MeasureProcessCPUTime()
            ->ComputeStatistics("fastest", Fastest)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("ClearAndPresent/FullScreen") + at).c_str(),
                                     [d](benchmark::State& s) { ClearAndPresent(s, kAnswerYes, d); })
            ->MeasureProcessCPUTime()
            ->ComputeStatistics("fastest", Fastest)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Memcpy") + at).c_str(), [d](benchmark::State& s) { Memcpy(s, d); })
            ->ComputeStatistics("fastest", Fastest)
            ->Unit(benchmark::kMicrosecond);
    }
    // Windowed the picture is the window's client area, whatever the desktop.
    const Desktop own = g_desktops.front();
    benchmark::RegisterBenchmark("FrameLoop/Windowed", [own](benchmark::State& s) { FrameLoop(s, kAnswerNo, own); })
        ->MeasureProcessCPUTime()
        ->ComputeStatistics("fastest", Fastest)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("ClearAndPresent/Windowed",
                                 [own](benchmark::State& s) { ClearAndPresent(s, kAnswerNo, own); })
        ->MeasureProcessCPUTime()
        ->ComputeStatistics("fastest", Fastest)
        ->Unit(benchmark::kMicrosecond);
    for (const Mode& m : kModes) {
        const std::int16_t answer = m.answer;
        benchmark::RegisterBenchmark((std::string("StartUp/") + m.name).c_str(),
                                     [answer](benchmark::State& s) { StartUp(s, answer); })
            ->UseManualTime()
            ->ComputeStatistics("fastest", Fastest)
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
    const char* where = g_x11 ? "under X11" : "headless";
    const auto row = [](const char* label, const std::vector<std::string>& cells, const char* target) {
        std::printf("%-46s", label);
        for (const std::string& c : cells) std::printf("%12s", c.c_str());
        std::printf("%10s\n", target);
    };
    const auto perDesktop = [&](const Times& t, const std::string& bench, double scale) {
        std::vector<std::string> cells;
        for (const Desktop& d : g_desktops) cells.push_back(Cell(t, bench + "/" + d.Name(), scale, "%.1f"));
        return cells;
    };
    const auto ratios = [&](const Times& t, const std::string& num, const std::string& den) {
        std::vector<std::string> cells;
        for (const Desktop& d : g_desktops) cells.push_back(Ratio(t, num + "/" + d.Name(), den + "/" + d.Name()));
        return cells;
    };

    std::printf("\nfull screen, %s: the 640x480 picture scaled to the desktop\n", where);
    std::vector<std::string> names;
    for (const Desktop& d : g_desktops) names.push_back(d.Name());
    row("desktop", names, "target");
    row("frame loop, us per frame (CPU)", perDesktop(g_cpuUs, "FrameLoop/FullScreen", 1), "");
    row("frame loop, us per frame (real)", perDesktop(g_us, "FrameLoop/FullScreen", 1), "");
    row("clear and present, us per frame (CPU)", perDesktop(g_cpuUs, "ClearAndPresent/FullScreen", 1), "");
    row("one memcpy of the desktop picture, us", perDesktop(g_cpuUs, "Memcpy", 1), "");
    row("frame loop / memcpy (CPU)", ratios(g_cpuUs, "FrameLoop/FullScreen", "Memcpy"), "<= 3");
    row("frame loop / clear and present (CPU)",
        ratios(g_cpuUs, "FrameLoop/FullScreen", "ClearAndPresent/FullScreen"), "<= 1.15");
    row("frame loop / clear and present (real)",
        ratios(g_us, "FrameLoop/FullScreen", "ClearAndPresent/FullScreen"), "<= 1.15");

    if (g_cpuUs.count("FrameLoop/Windowed") || g_cpuUs.count("ClearAndPresent/Windowed")) {
        std::printf("\nwindowed, %s: the client area as it is\n", where);
        row("frame loop, us per frame (CPU)", {Cell(g_cpuUs, "FrameLoop/Windowed", 1, "%.1f")}, "");
        row("clear and present, us per frame (CPU)", {Cell(g_cpuUs, "ClearAndPresent/Windowed", 1, "%.1f")}, "");
        row("frame loop / clear and present (CPU)", {Ratio(g_cpuUs, "FrameLoop/Windowed", "ClearAndPresent/Windowed")},
            "<= 1.15");
        row("frame loop / clear and present (real)", {Ratio(g_us, "FrameLoop/Windowed", "ClearAndPresent/Windowed")},
            "<= 1.15");
    }

    std::printf("\nstart-up to first frame presented, ms: full screen %s, windowed %s\n",
                Cell(g_us, "StartUp/FullScreen", 1e-3, "%.2f").c_str(),
                Cell(g_us, "StartUp/Windowed", 1e-3, "%.2f").c_str());
    if (coldStartMs > 0) std::printf("first start in the process (video start-up included): %.2f ms, windowed\n", coldStartMs);
}

}  // namespace
}  // namespace boxbed

int main(int argc, char** argv) {
    // --x11: on the X server DISPLAY names, at its desktop, instead of headless.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--x11") != 0) continue;
        boxbed::g_x11 = true;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        break;
    }
    if (boxbed::g_x11) {
        // Before any SDL call; the tests' headless setting has run already.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        SDL_DisplayMode desk{};
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0 || SDL_GetDesktopDisplayMode(0, &desk) != 0) {
            std::fprintf(stderr, "--x11: no X server to run on (%s)\n", SDL_GetError());
            return 1;
        }
        boxbed::g_desktops = {{desk.w, desk.h}};
    }
    // The machine is shared: each benchmark is repeated, the repetitions of
    // all of them interleaved in random order, and the table takes each one's
    // fastest repetition, so that a ratio compares runs made side by side and
    // least disturbed. Flags given on the command line come later and win.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=5";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char minTime[] = "--benchmark_min_time=0.25";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {repetitions, interleave, minTime, aggregates});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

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
