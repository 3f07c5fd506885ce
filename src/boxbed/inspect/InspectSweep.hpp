// InspectSweep: one parameter of one box (its angle, x or y) run over a range
// while everything else is held, and what the core makes of the pair at each
// step: the count, the deepest separation, the reference face and the
// features. Where the face or the features change from one step to the next
// a solver's warm start is lost; those steps are the flips.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <boxbed/inspect/InspectState.hpp>

namespace boxbed {

struct SweepSettings {
    std::int32_t box = 1;                     // 0: A, 1: B
    BoxParameter parameter = BoxParameter::Angle;  // Angle, X or Y
    float from = -3.1415927f, to = 3.1415927f;
    std::int32_t steps = 721;                 // samples, ends included
};

struct SweepSample {
    float value = 0;          // the parameter, as the core was given it
    std::int32_t count = 0;
    float deepest = 0;        // the most negative separation; 0 with no contact
    std::int32_t axis = 0;    // the reference face; 0 when apart
    std::array<ContactFeature, 2> features{};
    bool flip = false;        // touching here and at the step before, with another face or features
};

std::vector<SweepSample> RunSweep(const std::array<Body, 2>& pair, const SweepSettings& settings);

// The pair with the swept parameter set to `value`.
std::array<Body, 2> SweepPair(const std::array<Body, 2>& pair, const SweepSettings& settings, float value);

// The features of a sample as one number per contact (for plotting):
// inA*1000 + outA*100 + inB*10 + outB.
std::int32_t FeatureCode(const ContactFeature& f);

}  // namespace boxbed
