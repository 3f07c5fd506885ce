// LabFamilies: populations of box pairs, each made from a seed and a pair's
// index alone, so that any thread or shard makes exactly the same pair.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <boxbed/physics/modBody.hpp>

namespace boxbed {

enum class LabFamily : std::int32_t {
    Random,        // "random"
    Resting,       // "resting": a box lying on a wide flat box, 0-5% in, tilted within +-0.1 rad
    Stacked,       // "stacked": boxes of similar size on top of each other
    NearParallel,  // "near-parallel": faces within 1e-3 rad of parallel
    Corner,        // "corner": a corner into a face
    ExactAngles,   // "exact-angles": 0, +-pi/2, +-pi/4, pi
    Touching,      // "touching": exactly touching, as singles allow
    SmallLarge,    // "small-large": size ratios 10-1000
    Far,           // "far": unit boxes at positions 1e3-1e5
};
inline constexpr std::array<LabFamily, 9> kLabFamilies = {
    LabFamily::Random,      LabFamily::Resting,  LabFamily::Stacked,    LabFamily::NearParallel, LabFamily::Corner,
    LabFamily::ExactAngles, LabFamily::Touching, LabFamily::SmallLarge, LabFamily::Far};

// "random", "resting", ..., as the command line and the report name them.
const char* LabFamilyName(LabFamily family);
std::optional<LabFamily> LabFamilyFromName(std::string_view name);
// What the family holds, in one line, for the report.
const char* LabFamilyDescription(LabFamily family);

// Pair `index` of `family` for `seed`: boxes with position, rotation and
// width set and the rest zero (as a case line reads them).
std::array<Body, 2> LabFamilyPair(LabFamily family, std::uint64_t seed, std::uint64_t index);

}  // namespace boxbed
