// Every single in the fast range of SinCosSingle and SinCosSingle2 (both
// signs, zero and the subnormals included) against the C library through the
// precision rule, and the two-lane kernel against the one-lane kernel.
// Not part of the test suite: scripts/check-trig runs it (minutes).
//
//   FastTrig_exhaustive [threads] [--list FILE]
//
// Prints the number of angles checked, the mismatches (must be 0), how often
// the guard sent an angle to the library, how many of those the unguarded
// kernel would have rounded differently, and the kernel's largest distance
// from the library's double, in double ulps; and the nonzero angles whose
// reduced argument comes out 0 (must be none: an angle of -0 is the only
// one the batch's sixteen-lane guard needs to send to the library for that
// reason). --list writes the contents of
// tests/math/FastTrig_guarded_angles.inc: an even sample of the angles the
// kernel alone would have rounded differently, which only the guard saves.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boxbed/math/detail/FastTrig.hpp>
#include <boxbed/math/Math.hpp>

#include "UlpDistance.hpp"

namespace {

using namespace boxbed;

struct Tally {
    std::uint64_t checked = 0;
    std::uint64_t mismatches = 0;
    std::uint64_t guarded = 0;       // the guard sent the angle to the library
    std::uint64_t neededGuard = 0;   // ... and the kernel alone would have been wrong
    std::uint64_t maxUlps = 0;       // kernel vs library double
    std::uint64_t zeroRemainders = 0;  // nonzero angles whose reduced argument is 0
    std::vector<std::uint32_t> neededAngles;  // bit patterns of those the guard saved
    std::vector<std::uint32_t> bad;  // first few mismatches
};

bool SameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// One magnitude, both signs: SinCosSingle on each, SinCosSingle2 on the pair
// (each sign in each lane), and the two-lane kernel against the one-lane one.
void CheckMagnitude(std::uint32_t m, Tally& t) {
    const float pos = std::bit_cast<float>(m);
    const float neg = std::bit_cast<float>(m | 0x80000000u);
    SinCos ref[2];
    double ls[2], lc[2];
    fasttrig::SinCosDouble k[2];
    const float xs[2] = {pos, neg};
    for (int i = 0; i < 2; ++i) {
        ls[i] = std::sin(double(xs[i]));
        lc[i] = std::cos(double(xs[i]));
        ref[i] = {ToSingle(ls[i]), ToSingle(lc[i])};
        k[i] = fasttrig::SinCosKernel(double(xs[i]));
    }
    SinCos pair[2][2];
    SinCosSingle2(pos, neg, pair[0][0], pair[0][1]);
    SinCosSingle2(neg, pos, pair[1][1], pair[1][0]);
    fasttrig::SinCosDouble k2[2][2];
    fasttrig::SinCosKernel2(double(pos), double(neg), k2[0][0], k2[0][1]);
    fasttrig::SinCosKernel2(double(neg), double(pos), k2[1][1], k2[1][0]);

    for (int i = 0; i < 2; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(xs[i]);
        ++t.checked;
        const SinCos one = SinCosSingle(xs[i]);
        bool ok = SameBits(one.sine, ref[i].sine) && SameBits(one.cosine, ref[i].cosine);
        for (int lane = 0; lane < 2; ++lane) {
            ok = ok && SameBits(pair[lane][i].sine, ref[i].sine) && SameBits(pair[lane][i].cosine, ref[i].cosine);
            ok = ok && SameBits(k2[lane][i].sine, k[i].sine) && SameBits(k2[lane][i].cosine, k[i].cosine);
        }
        if (!ok) {
            ++t.mismatches;
            if (t.bad.size() < 20) t.bad.push_back(bits);
        }
        t.maxUlps = std::max({t.maxUlps, UlpDistance(k[i].sine, ls[i]), UlpDistance(k[i].cosine, lc[i])});
        // The kernel's reduction, as it does it: the batch's sixteen-lane
        // kernel drops the select that keeps sin(-0) = -0 and hands -0 to the
        // library, which is right only if r is 0 for no other angle.
        const double x = double(xs[i]);
        const double kq = (x * fasttrig::kTwoOverPi + fasttrig::kRoundShift) - fasttrig::kRoundShift;
        if (m != 0 && (x - kq * fasttrig::kPio2A) - kq * fasttrig::kPio2B == 0.0) {
            ++t.zeroRemainders;
            ++t.mismatches;
            if (t.bad.size() < 20) t.bad.push_back(bits);
        }
        if (fasttrig::NearSingleHalfway(k[i].sine) || fasttrig::NearSingleHalfway(k[i].cosine)) {
            ++t.guarded;
            if (!SameBits(ToSingle(k[i].sine), ref[i].sine) || !SameBits(ToSingle(k[i].cosine), ref[i].cosine)) {
                ++t.neededGuard;
                t.neededAngles.push_back(bits);
            }
        }
    }
}

void CheckRange(std::uint32_t first, std::uint32_t last, Tally& t) {
    for (std::uint64_t m = first; m <= last; ++m) CheckMagnitude(std::uint32_t(m), t);
}

}  // namespace

int main(int argc, char** argv) {
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const char* listFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--list") == 0 && i + 1 < argc) listFile = argv[++i];
        else threads = unsigned(std::max(1, std::atoi(argv[i])));
    }

    // Work in chunks of magnitudes, handed out in order.
    constexpr std::uint32_t kChunk = 1u << 20;
    const std::uint32_t top = fasttrig::kFastRangeBits;
    std::atomic<std::uint64_t> next{0};
    std::mutex mutex;
    Tally total;
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < threads; ++w) {
        pool.emplace_back([&] {
            Tally mine;
            for (;;) {
                const std::uint64_t first = next.fetch_add(kChunk);
                if (first > top) break;
                const std::uint64_t last = std::min<std::uint64_t>(first + kChunk - 1, top);
                CheckRange(std::uint32_t(first), std::uint32_t(last), mine);
            }
            const std::lock_guard<std::mutex> lock(mutex);
            total.checked += mine.checked;
            total.mismatches += mine.mismatches;
            total.guarded += mine.guarded;
            total.neededGuard += mine.neededGuard;
            total.maxUlps = std::max(total.maxUlps, mine.maxUlps);
            total.zeroRemainders += mine.zeroRemainders;
            total.neededAngles.insert(total.neededAngles.end(), mine.neededAngles.begin(), mine.neededAngles.end());
            total.bad.insert(total.bad.end(), mine.bad.begin(), mine.bad.end());
        });
    }
    for (auto& t : pool) t.join();

    std::printf("angles checked: %" PRIu64 " (every single with |x| <= %a, both signs)\n", total.checked,
                double(std::bit_cast<float>(top)));
    std::printf("mismatches: %" PRIu64 "\n", total.mismatches);
    std::printf("nonzero angles whose reduced argument is 0: %" PRIu64 " (must be 0)\n", total.zeroRemainders);
    std::printf("guard sent to the library: %" PRIu64 " angles; the kernel alone would have rounded %" PRIu64
                " of them differently\n",
                total.guarded, total.neededGuard);
    std::printf("kernel vs library double: at most %" PRIu64 " ulps (guard: %lld ulps)\n", total.maxUlps,
                static_cast<long long>(fasttrig::kGuardUlps));
    for (const std::uint32_t b : total.bad) std::printf("  mismatch at %a\n", double(std::bit_cast<float>(b)));

    if (listFile) {
        // Sorted by magnitude, then every n-th, so that the sample spans the
        // whole range in a file the tests can compile.
        constexpr std::size_t kSample = 256;
        std::vector<std::uint32_t>& all = total.neededAngles;
        std::sort(all.begin(), all.end(),
                  [](std::uint32_t a, std::uint32_t b) { return (a & 0x7FFFFFFFu) < (b & 0x7FFFFFFFu) ||
                                                                ((a & 0x7FFFFFFFu) == (b & 0x7FFFFFFFu) && a < b); });
        const std::size_t step = std::max<std::size_t>(1, (all.size() + kSample - 1) / kSample);
        std::vector<std::uint32_t> sample;
        for (std::size_t i = 0; i < all.size(); i += step) sample.push_back(all[i]);
        if (FILE* f = std::fopen(listFile, "w")) {
            std::fprintf(f,
                         "// Generated by scripts/check-trig --list: one in %zu of the %zu angles of the\n"
                         "// fast range whose sine or cosine the kernel alone would round differently\n"
                         "// from the C library, which the guard hands to the library instead.\n",
                         step, all.size());
            for (std::size_t i = 0; i < sample.size(); ++i)
                std::fprintf(f, "%af,%s", double(std::bit_cast<float>(sample[i])),
                             (i % 6 == 5 || i + 1 == sample.size()) ? "\n" : " ");
            std::fclose(f);
        }
    }
    return total.mismatches == 0 ? 0 : 1;
}
