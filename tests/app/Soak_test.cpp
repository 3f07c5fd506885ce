// Soak: the whole program in-process and headless for many frames, its
// resident memory read from /proc/self/statm as it runs. After the first
// second the resident size must stay flat: a frame that keeps anything would
// show here long before it showed on a desktop. Under the sanitizer build the
// same run ends with LeakSanitizer's check of the whole process.
//
// BOXBED_SOAK_FRAMES sets the number of frames (scripts/soak runs 100 000);
// BOXBED_SOAK_REPORT=1 prints every sample.
#include <SDL.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ProgramRunner.hpp"
#include "SdlEvents.hpp"
#include <boxbed/app/frmMain.hpp>

namespace boxbed {
namespace {

// Resident set size in KiB, from the second field of /proc/self/statm (pages).
// Read without the heap: a stream's buffer, freed and held in the sanitizer's
// quarantine, would itself show as growth.
long ResidentKiB() {
    char text[128] = {};
    const int fd = open("/proc/self/statm", O_RDONLY);
    if (fd < 0) return -1;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    long size = 0, resident = 0;
    if (n <= 0 || std::sscanf(text, "%ld %ld", &size, &resident) != 2) return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long EnvNumber(const char* name, long fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::strtol(v, nullptr, 10);
}

struct Sample {
    int frame;
    double seconds;
    long rssKiB;
};

// Allowed growth of the resident size after the first second. The frames
// allocate nothing (see FrameAllocation_test.cpp), so anything above a few
// pages is a frame keeping memory.
constexpr long kFlatKiB = 256;

TEST(Soak, ResidentMemoryStaysFlatAfterTheFirstSecond) {
    const int frames = int(EnvNumber("BOXBED_SOAK_FRAMES", 6000));
    const int every = std::max(1, frames / 200);
    const bool report = EnvNumber("BOXBED_SOAK_REPORT", 0) != 0;
    ASSERT_GT(frames, 0);

    std::vector<Sample> samples;
    samples.reserve(std::size_t(frames / every) + 2);
    ProgramRun run;
    run.record = false;
    run.frameLimit = frames + 10;
    const auto start = std::chrono::steady_clock::now();
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    run.afterPresent = [&](int frame) {
        if (frame == 1 || frame % every == 0 || frame == frames) samples.push_back({frame, seconds(), ResidentKiB()});
        if (frame == frames) PushKey(frmMain, SDLK_ESCAPE, KMOD_NONE);
    };
    const long before = ResidentKiB();
    RunProgram(run);
    const double total = seconds();

    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.presents, frames);

    // The reference: the first sample at or after one second, or the middle
    // sample if the whole run is shorter than that.
    std::size_t ref = samples.size() / 2;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i].seconds >= 1.0) {
            ref = i;
            break;
        }
    long peakAfter = samples[ref].rssKiB;
    for (std::size_t i = ref; i < samples.size(); ++i) peakAfter = std::max(peakAfter, samples[i].rssKiB);

    if (report)
        for (const Sample& s : samples) std::printf("soak frame %d  %.3f s  RSS %ld KiB\n", s.frame, s.seconds, s.rssKiB);
    std::printf("soak: %d frames in %.2f s (%.0f per second); RSS before %ld KiB, first frame %ld KiB, "
                "at %.2f s (frame %d) %ld KiB, highest after %ld KiB, last %ld KiB\n",
                frames, total, frames / total, before, samples.front().rssKiB, samples[ref].seconds,
                samples[ref].frame, samples[ref].rssKiB, peakAfter, samples.back().rssKiB);
    EXPECT_LE(peakAfter - samples[ref].rssKiB, kFlatKiB)
        << "resident memory grew after frame " << samples[ref].frame;
}

}  // namespace
}  // namespace boxbed
