// LabContenders: everything the lab judges is a contender, behind one
// interface, and this is the one registry that names them:
//
//   core                 CollideBoxes (the manifolds of the batch)
//   rules:REL,ABS,SCALE  the step-by-step generator under other face-choice rules
//   chipmunk             Chipmunk2D, where the build has it
//   recorded             the contacts a case file's lines record
//   PATH[:OPTIONS]       a library exporting boxbed_contender_v1 (<boxbed/contender.h>)
//
// and the Python module adds functions. Each contender has one record (its
// name, description, colour and what it gives), and everything that shows a
// contender (the table, the JSON, the report, the inspector) reads that
// record: nothing else decides by a contender's name.
//
// A contender answers a batch of pairs in the manifolds of <boxbed/contender.h>;
// the lab checks every answer against that contract before it judges it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/contact/Contact.hpp>
#include <boxbed/contender.h>
#include <boxbed/physics/modBody.hpp>

namespace boxbed {

inline constexpr std::size_t kLabBatchPairs = 256;  // the most pairs one collide call is given

struct LabColour {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const LabColour&) const = default;
};

// What a contender's answer holds, beyond the count and the points'
// positions: which of the lab's metrics can judge it.
struct LabGives {
    bool normal = true;          // a normal worth judging
    bool separations = true;     // separations worth judging
    bool features = false;       // feature keys that mean something (coherence's feature changes)
    bool referenceFace = false;  // a reference face (coherence's face changes)
    bool reruns = true;          // can be asked about other pairs (swap, shift, coherence): not `recorded`
    bool operator==(const LabGives&) const = default;
};

struct LabContenderRecord {
    std::string name;         // [a-z0-9_-], 1 to 32 characters; unique in a run
    std::string description;  // one line
    LabColour colour;
    LabGives gives;
    // How the contender was named ("core", "rules:1,0,none", a library's
    // path and options), and what makes two runs' contenders the same one
    // (the rules; a library's contents): a merge refuses shards whose
    // identities differ.
    std::string specifier;
    std::string identity;
    std::string options;  // the rules for core and rules; a library's options; else empty
    bool operator==(const LabContenderRecord&) const = default;
};

// A batch handed to a contender: pair i is (a[i], b[i]).
struct LabBatch {
    std::span<const boxbed_box> a, b;
    std::span<boxbed_manifold> out;
    // What only the built-in contenders fill in, when not empty: each pair's
    // reference face (FaceAX..FaceBY, 0 for none), and why a pair was
    // declined (empty when it was answered).
    std::span<std::int32_t> axes;
    std::span<std::string> skipped;
    // `recorded` reads the pairs' case lines (null: none).
    std::span<const CaseLine* const> recorded;
};

// How a batch went. Invalid: the contender answered that it failed (a
// non-zero return), and every pair of the batch is invalid; the run goes
// on. Fatal: the run cannot go on (a Python exception), and stops with it.
struct LabCollideStatus {
    enum Kind : std::int32_t { Ok, Invalid, Fatal } kind = Ok;
    std::string why;
};

// One contender's working instance: made once per worker thread and used
// only from it.
class LabContenderInstance {
public:
    virtual ~LabContenderInstance() = default;
    virtual LabCollideStatus Collide(const LabBatch& batch) = 0;
};

struct LabContender {
    LabContenderRecord record;
    // A new instance, or null and why.
    std::function<std::unique_ptr<LabContenderInstance>(std::string& error)> create;
};

// The contender a SPEC names, as the command line gives it; nothing (and
// why, in one line) for a specifier that names none, a library that cannot be
// loaded or that breaks the interface. `order` is its place in the run, for
// a colour of its own.
std::optional<LabContender> MakeLabContender(std::string_view specifier, std::size_t order, std::string* error = nullptr);

// Whether the build has what a built-in contender needs (chipmunk: Chipmunk2D).
bool LabContenderBuiltIn(std::string_view specifier);

// What a run judges when no contender is named: core, and chipmunk where
// the build has it.
std::vector<std::string> LabDefaultContenderSpecs();

// The rules: contenders of a run named rules1, rules2, ... in their order.
void LabNumberContenders(std::vector<LabContender>& contenders);

// The colour of the contender at `order` in a run (the peer's is its own).
LabColour LabContenderColour(std::size_t order);

// The contenders these specifiers name, in order, their colours counted from
// `firstColour`, the rules numbered and the names checked; nothing, and why,
// when one cannot be made or two share a name.
std::optional<std::vector<LabContender>> MakeLabContenderList(const std::vector<std::string>& specifiers,
                                                              std::size_t firstColour, std::string* error = nullptr);

// The checks a run makes of its contenders as a whole: names unique. Empty
// when they pass, else why.
std::string CheckLabContenders(const std::vector<LabContender>& contenders);

// Whether `name` is a contender's name: [a-z0-9_-], 1 to 32 characters.
bool LabContenderNameValid(std::string_view name);

// A contender backed by a function of the caller's (the Python module's):
// `collide` answers one batch, and is called from the lab's threads.
LabContender LabFunctionContender(LabContenderRecord record,
                                  std::function<LabCollideStatus(const LabBatch& batch)> collide);

// ---- the contract ----

// Whether a manifold keeps the contract: a count of 0 to 2; for a count
// above 0, a finite normal of length 1 within 1e-3 and finite numbers in
// the points it covers. Cheap: the lab checks every answer.
bool LabManifoldValid(const boxbed_manifold& m);
// Why a manifold breaks the contract ("count 3", "normal not finite",
// "normal of length 0.5", "point 1 not finite"), or empty.
std::string LabManifoldProblem(const boxbed_manifold& m);

// ---- the core's records and the interface's, one to one ----

boxbed_box LabBox(const Body& body);
// Position, rotation and width; the rest zero, as a case line reads a box.
Body LabBody(const boxbed_box& box);

// What a contender made of one pair, in the core's records: positions,
// separations and the normal as given; each feature key unpacked into the
// four edge numbers, a byte each (lossless for any key).
struct LabContacts {
    std::int32_t count = 0;
    std::array<Contact, 2> contacts{};
    std::int32_t axis = 0;     // the reference face (FaceAX..FaceBY), 0 when none or not given
    std::string skipped;       // declined (chipmunk, recorded): why; else empty
    std::string invalid;       // broke the contract: how; else empty
};
LabContacts LabContactsFromManifold(const boxbed_manifold& m);
boxbed_manifold LabManifoldFromContacts(std::int32_t count, const std::array<Contact, 2>& contacts);

// One pair through a contender instance (the inspector's way): its answer
// checked against the contract. A fatal status comes back as `invalid`.
LabContacts RunLabContender(LabContenderInstance& instance, const std::array<Body, 2>& pair,
                            const CaseLine* recorded = nullptr);

// ---- the face-choice rules of `rules:` ----

// "REL,ABS,SCALE" with SCALE one of own, larger, smaller, none (for example
// "1.0,0,none"); nothing, and why in `error`, for anything else.
std::optional<FaceChoiceRules> ParseFaceChoiceRules(std::string_view text, std::string* error = nullptr);
// "own", "larger", "smaller", "none".
const char* FaceScaleName(FaceScale scale);
// The same form back, numbers as the shortest that read back the same:
// "1.02,0.01,own" for the core's rules.
std::string FormatFaceChoiceRules(const FaceChoiceRules& rules);

}  // namespace boxbed
