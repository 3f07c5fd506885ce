// CollideBoxPairs: the box-versus-box contact generator over many pairs at
// once, for callers such as a broad phase that hand over pairs in bulk.
// Several pairs are worked side by side on the processor's SIMD lanes; each
// pair's result is the one CollideBoxes gives, to the bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <boxbed/contact/Contact.hpp>

namespace boxbed {

struct Body;

// Pair i is (a[i], b[i]). counts[i] is what CollideBoxes(…, a[i], b[i]) returns,
// and its contacts are contacts[2*i] and contacts[2*i + 1], bit for bit the ones
// CollideBoxes writes; entries past a pair's count hold unspecified values
// (their reserved words, like those of every contact, are never written).
// Returns the number of pairs done.
//
// a and b of different lengths, or counts or contacts too short for them, are
// a caller error: an assertion in debug builds; otherwise only the pairs that
// fit are done.
std::size_t CollideBoxPairs(std::span<const Body> a, std::span<const Body> b,
                            std::span<Contact> contacts, std::span<std::int32_t> counts);

// The instruction sets CollideBoxPairs can work on, narrowest first. Scalar is
// CollideBoxes pair by pair; the others evaluate 2, 4 or 16 pairs at once.
enum class SimdLevel : std::int32_t { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// The widest level this processor and this build support.
SimdLevel SimdLevelSupported();

// The level CollideBoxPairs works on: the widest supported, unless the
// environment variable BOXBED_SIMD (scalar, sse2, avx2 or avx512), read on
// first use, asks for a narrower one.
SimdLevel CollideBoxPairsSimd();

// Makes CollideBoxPairs work on `level`, or on the widest supported level
// below it when the processor lacks it; returns the level now in use. For
// tests and benchmarks that compare the levels.
SimdLevel SetCollideBoxPairsSimd(SimdLevel level);

// "scalar", "sse2", "avx2" or "avx512".
const char* SimdLevelName(SimdLevel level);

}  // namespace boxbed
