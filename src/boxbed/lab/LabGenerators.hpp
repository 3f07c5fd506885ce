// LabGenerators: the contact generators the lab judges, behind one call:
// `core` (CollideBoxes), `rules` (the step-by-step generator with other
// face-choice rules) and `chipmunk` (Chipmunk2D, when built with it).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/collision/Contact.hpp>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

struct LabGenerator {
    enum Kind : std::int32_t { Core, Rules, Chipmunk } kind = Core;
    std::string name;         // "core", "rules1", "rules2", ..., "chipmunk"
    FaceChoiceRules rules{};  // Rules: the rules it runs with
};

// What a generator made of a pair. Chipmunk2D's points carry no features
// (all edges 0) and no reference face (axis 0); its separations are its
// depths and its positions are rounded to single.
struct LabContacts {
    std::int32_t count = 0;
    std::array<Contact, 2> contacts{};
    std::int32_t axis = 0;       // the reference face (FaceAX..FaceBY), 0 when none
    bool hasFeatures = true;     // false for a generator that has no feature keys
};

// Whether this build can run the generator (Chipmunk2D may be missing).
bool LabGeneratorAvailable(LabGenerator::Kind kind);

LabContacts RunLabGenerator(const LabGenerator& generator, const std::array<Body, 2>& pair);

// "REL,ABS,SCALE" with SCALE one of own, larger, smaller, none (for example
// "1.0,0,none"); nothing, and why in `error`, for anything else.
std::optional<FaceChoiceRules> ParseFaceChoiceRules(std::string_view text, std::string* error = nullptr);
// The same form back: "1.02,0.01,own" for the core's rules.
std::string FormatFaceChoiceRules(const FaceChoiceRules& rules);

}  // namespace boxbed
