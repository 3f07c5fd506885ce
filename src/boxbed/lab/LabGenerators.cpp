#include <boxbed/lab/LabGenerators.hpp>

#include <boxbed/collision/modCollide.hpp>

namespace boxbed {

// FIXME(lab): first draft.
bool LabGeneratorAvailable(LabGenerator::Kind kind) { return kind != LabGenerator::Chipmunk; }

LabContacts RunLabGenerator(const LabGenerator&, const std::array<Body, 2>& pair) {
    LabContacts out;
    out.count = CollideBoxes(out.contacts, pair[0], pair[1]);
    return out;
}

std::optional<FaceChoiceRules> ParseFaceChoiceRules(std::string_view, std::string* error) {
    if (error) *error = "not read yet";
    return std::nullopt;
}

std::string FormatFaceChoiceRules(const FaceChoiceRules&) { return "1.02,0.01,own"; }

}  // namespace boxbed
