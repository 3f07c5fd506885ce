#include <boxbed/lab/LabFamilies.hpp>

namespace boxbed {

// FIXME(lab): first draft; every family is the same unit pair.
const char* LabFamilyName(LabFamily family) {
    switch (family) {
        case LabFamily::Random: return "random";
        case LabFamily::Resting: return "resting";
        case LabFamily::Stacked: return "stacked";
        case LabFamily::NearParallel: return "near-parallel";
        case LabFamily::Corner: return "corner";
        case LabFamily::ExactAngles: return "exact-angles";
        case LabFamily::Touching: return "touching";
        case LabFamily::SmallLarge: return "small-large";
        case LabFamily::Far: return "far";
    }
    return "?";
}

std::optional<LabFamily> LabFamilyFromName(std::string_view name) {
    for (const LabFamily f : kLabFamilies)
        if (name == LabFamilyName(f)) return f;
    return std::nullopt;
}

const char* LabFamilyDescription(LabFamily) { return ""; }

std::array<Body, 2> LabFamilyPair(LabFamily, std::uint64_t, std::uint64_t) {
    std::array<Body, 2> pair{};
    pair[0].width = Vec2{1, 1};
    pair[1].width = Vec2{1, 1};
    pair[1].position = Vec2{0.9f, 0.1f};
    return pair;
}

}  // namespace boxbed
