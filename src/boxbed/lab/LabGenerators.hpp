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
#include <boxbed/contact/Contact.hpp>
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
    std::string skipped;         // the generator would not take the pair (chipmunk): why; else empty
};

// Whether this build can run the generator (Chipmunk2D may be missing).
bool LabGeneratorAvailable(LabGenerator::Kind kind);

LabContacts RunLabGenerator(const LabGenerator& generator, const std::array<Body, 2>& pair);

// The generator's own work alone, what a timing should measure: its contacts
// and their count, without the reference face `core` is asked for again.
std::int32_t RunLabGeneratorContacts(const LabGenerator& generator, const std::array<Body, 2>& pair,
                                     std::array<Contact, 2>& contacts);

// "REL,ABS,SCALE" with SCALE one of own, larger, smaller, none (for example
// "1.0,0,none"); nothing, and why in `error`, for anything else.
std::optional<FaceChoiceRules> ParseFaceChoiceRules(std::string_view text, std::string* error = nullptr);
// "own", "larger", "smaller", "none".
const char* FaceScaleName(FaceScale scale);
// The same form back, numbers as the shortest that read back the same:
// "1.02,0.01,own" for the core's rules.
std::string FormatFaceChoiceRules(const FaceChoiceRules& rules);

}  // namespace boxbed
