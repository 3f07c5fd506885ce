// Shared by the fuzz targets: turns raw bytes into the core's records, and
// small checks that abort with a message, so that libFuzzer (and the replay
// driver) report the input that broke an invariant.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/math/Math.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed::fuzz {

// Reads values from the front of the input; once it runs dry every value is 0.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    std::uint32_t Word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= std::uint32_t(Byte()) << (8 * i);
        return w;
    }

    std::int32_t Int() { return static_cast<std::int32_t>(Word()); }

    // A tag byte picks how the value is made, so that the fuzzer reaches
    // ordinary geometry as easily as the hostile values: raw bit patterns
    // (NaN payloads, infinities, subnormals), small multiples of 1/8, wider
    // multiples of 1/256, a table of special values, or turns in radians.
    float Float() {
        switch (Byte() % 5) {
        case 0: {
            const std::uint32_t bits = Word();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        case 1:
            return static_cast<float>(static_cast<std::int8_t>(Byte())) / 8.0f;
        case 2: {
            const auto v = static_cast<std::int16_t>(Byte() | (Byte() << 8));
            return static_cast<float>(v) / 256.0f;
        }
        case 3: {
            constexpr float kSpecial[] = {
                0.0f, -0.0f, 1.0f, -1.0f, 0.5f,
                std::numeric_limits<float>::infinity(),
                -std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::quiet_NaN(),
                -std::numeric_limits<float>::quiet_NaN(),
                std::numeric_limits<float>::denorm_min(),
                -std::numeric_limits<float>::denorm_min(),
                std::numeric_limits<float>::min(),
                std::numeric_limits<float>::max(),
                -std::numeric_limits<float>::max(),
                1e-30f, 1e30f, -1e30f, 1e19f, 1e-19f, 50.0f, 25.0f, 45.0f,
                1.5707964f, 3.1415927f, 0.7853982f, -1.5707964f, 1e7f, 16777217.0f,
            };
            return kSpecial[Byte() % (sizeof kSpecial / sizeof kSpecial[0])];
        }
        default:
            return static_cast<float>(Byte()) * (6.2831855f / 256.0f);
        }
    }

    Vec2 Vector() {
        const float x = Float();
        return Vec2{x, Float()};
    }

    // Only the fields the generator reads are decoded; the rest is a fixed
    // pattern so that a stray read of them would still be deterministic.
    Body Box() {
        Body b;
        std::memset(&b, 0x3C, sizeof b);
        b.position = Vector();
        b.rotation = Float();
        b.width = Vector();
        return b;
    }

    // Either a rotation built the way the generator builds one, or four
    // arbitrary entries.
    Mat2 Matrix() {
        if (Byte() & 1) return Mat2FromAngle(Float());
        const Vec2 c1 = Vector();
        return Mat2{Int(), c1, Vector()};
    }

    ContactFeature Feature() {
        ContactFeature f;
        f.inEdgeA = Int();
        f.outEdgeA = Int();
        f.inEdgeB = Int();
        f.outEdgeB = Int();
        f.extra = Int();
        return f;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "invariant broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond) \
    ((cond) ? (void)0 : ::boxbed::fuzz::Fail(#cond, __FILE__, __LINE__))

inline bool Finite(float f) { return std::isfinite(f); }
inline bool Finite(const Vec2& v) { return Finite(v.x) && Finite(v.y); }

// Equal as values, or both NaN (the sign of a NaN is not part of the result).
inline bool SameValue(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

inline bool SameBytes(const void* a, const void* b, std::size_t n) {
    return std::memcmp(a, b, n) == 0;
}

// Safe to show on a terminal: printable ASCII, line ends, and the ellipsis
// that marks a word cut short.
inline bool PrintableText(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 2 < n && std::memcmp(s + i, "\xe2\x80\xa6", 3) == 0) {
            i += 2;
            continue;
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (c != '\n' && (c < 0x20 || c > 0x7e)) return false;
    }
    return true;
}

inline bool IsEdge(std::int32_t e) { return e >= 0 && e <= 4; }

// A pattern written before a call, to show afterwards what the call wrote.
inline constexpr unsigned char kPattern = 0xA5;

template <typename T>
void Poison(T* records, std::size_t n) {
    std::memset(static_cast<void*>(records), kPattern, n * sizeof(T));
}

template <typename T>
bool Untouched(const T* records, std::size_t n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(records);
    for (std::size_t i = 0; i < n * sizeof(T); ++i)
        if (bytes[i] != kPattern) return false;
    return true;
}

}  // namespace boxbed::fuzz
