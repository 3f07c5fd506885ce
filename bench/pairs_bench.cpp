// CollideBoxPairs over pairs read from a file, for comparing with the same
// pairs handed to boxbed.collide_pairs from Python (bench/python_pairs.py
// writes the file and runs this program).
//
//   boxbed_pairs_bench FILE [ROUNDS]
//
// FILE holds N rows of A, then N rows of B, each row five little-endian
// float32 [x, y, angle, width, height], as NumPy's tofile writes them. Prints
// one line: the pairs, then the best and the median time per pair in ns over
// ROUNDS passes (default 7) after one pass that is not counted.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <boxbed/collision/CollideBoxPairs.hpp>
#include <boxbed/contact/Contact.hpp>
#include <boxbed/physics/modBody.hpp>

namespace {

using namespace boxbed;

// A row as the Python module turns it into a body: only what the generator
// reads is set.
Body FromRow(const float* r) {
    Body b{};
    b.position = {r[0], r[1]};
    b.rotation = r[2];
    b.width = {r[3], r[4]};
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 7;
    if (rounds < 1) {
        std::fprintf(stderr, "ROUNDS must be a positive whole number, not \"%s\"\n", argv[2]);
        return 2;
    }
    // BOXBED_SIMD names a level to run on; the widest the processor has otherwise.
    SimdLevel level = SimdLevelSupported();
    if (const char* wanted = std::getenv("BOXBED_SIMD")) {
        const std::optional<SimdLevel> named = SimdLevelNamed(wanted);
        if (!named) {
            std::fprintf(stderr, "BOXBED_SIMD: expected scalar, sse2, avx2 or avx512, not \"%s\"\n", wanted);
            return 2;
        }
        level = std::min(*named, level);
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<float> data;
    float chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, sizeof(float), 4096, f)) > 0) data.insert(data.end(), chunk, chunk + got);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || data.empty() || data.size() % 10 != 0) {
        std::fprintf(stderr, "%s: expected 2 x N rows of 5 float32, got %zu floats\n", argv[1], data.size());
        return 1;
    }
    const std::size_t n = data.size() / 10;
    std::vector<Body> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = FromRow(&data[5 * i]);
        b[i] = FromRow(&data[5 * (n + i)]);
    }
    std::vector<Contact> contacts(2 * n);
    std::vector<std::int32_t> counts(n);

    std::vector<double> ns;
    std::int64_t total = 0;  // kept, so that the passes cannot be left out
    for (int r = 0; r <= rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        CollideBoxPairs(a, b, contacts, counts, level);
        const auto t1 = std::chrono::steady_clock::now();
        for (const std::int32_t c : counts) total += c;
        if (r > 0) ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / double(n));
    }
    std::sort(ns.begin(), ns.end());
    std::printf("pairs %zu best_ns %.3f median_ns %.3f simd %s contacts %lld\n", n, ns.front(), ns[ns.size() / 2],
                SimdLevelName(level), static_cast<long long>(total / (rounds + 1)));
    return 0;
}
