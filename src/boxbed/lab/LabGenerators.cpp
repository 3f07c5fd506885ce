/*
 * Runs the contact generator a LabGenerator names on a pair of boxes and hands back its answer in
 * one shape, LabContacts, and reads and writes the REL,ABS,SCALE text of face-choice rules.
 * RunLabGenerator gives the full answer, including the reference face taken from a CollideTrace,
 * while RunLabGeneratorContacts returns only the contacts and their count, for timing. The
 * Chipmunk kind goes through ComputePeerContacts, and PeerAsContacts converts its result into the
 * same slots the core fills. ParseFaceChoiceRules and FormatFaceChoiceRules share one text form.
 */
#include <boxbed/lab/LabGenerators.hpp>

#include <charconv>
#include <cmath>
#include <span>
#include <system_error>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/PeerContacts.hpp>

namespace boxbed {

namespace {

// Chipmunk2D's answer as contacts: its normal (A towards B), its points on
// A's surface, its depths as separations; no features, no reference face.
LabContacts PeerAsContacts(const std::array<Body, 2>& pair) {
    LabContacts out;
    out.hasFeatures = false;
    // ComputePeerContacts may write its reason for refusing the pair into skipped; when there is
    // no result and no reason, the build lacks the peer, so that message is filled in. A non-empty
    // skipped is what tells readers that the pair has no contacts.
    const std::optional<PeerResult> peer = ComputePeerContacts(pair, &out.skipped);
    if (!peer) {
        if (out.skipped.empty()) out.skipped = "Chipmunk2D is not built in";
        return out;
    }
    const Vec2 normal{ToSingle(peer->normal.x), ToSingle(peer->normal.y)};
    for (const PeerPoint& p : peer->points) {
        // The peer may report more points than there are slots; the extra ones are dropped, so
        // count never exceeds contacts.size().
        if (out.count == std::int32_t(out.contacts.size())) break;
        Contact& c = out.contacts[std::size_t(out.count++)];
        // Each slot starts from Contact{}, so its feature fields keep their defaults, which
        // readers ignore because hasFeatures is false.
        c = Contact{};
        c.position = Vec2{ToSingle(p.position.x), ToSingle(p.position.y)};
        c.separation = ToSingle(p.distance);
        c.normal = normal;
        // The tangent is derived from the shared normal alone, with Vec2CrossScalar(normal, 1).
        c.tangent = Vec2CrossScalar(normal, 1.0f);
    }
    return out;
}

// The whole text must be one number: from_chars must consume every character, so "1.0x", " 1" or
// "" fail, and "inf" or "nan", which from_chars does read, are refused by isfinite.
std::optional<double> ParseNumber(std::string_view text) {
    double v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc{} || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// Only the Chipmunk kind depends on the build; Core and Rules can always run.
bool LabGeneratorAvailable(LabGenerator::Kind kind) { return kind != LabGenerator::Chipmunk || PeerAvailable(); }

std::int32_t RunLabGeneratorContacts(const LabGenerator& generator, const std::array<Body, 2>& pair,
                                     std::array<Contact, 2>& contacts) {
    switch (generator.kind) {
        // Core skips the second reference pass that RunLabGenerator makes for the axis, so a
        // timing sees CollideBoxes alone.
        case LabGenerator::Core: return CollideBoxes(contacts, pair[0], pair[1]);
        case LabGenerator::Rules: {
            CollideTrace trace;
            return CollideBoxesReference(contacts, pair[0], pair[1], trace, generator.rules);
        }
        case LabGenerator::Chipmunk: {
            // For the peer the conversion in PeerAsContacts is part of what gets timed.
            const LabContacts peer = PeerAsContacts(pair);
            contacts = peer.contacts;
            return peer.count;
        }
    }
    // Reached only for a kind value outside the enum: no contacts.
    return 0;
}

LabContacts RunLabGenerator(const LabGenerator& generator, const std::array<Body, 2>& pair) {
    LabContacts out;
    switch (generator.kind) {
        case LabGenerator::Core: {
            // The contacts are CollideBoxes' own; its reference face (which it
            // does not report) is the step-by-step generator's under the core's
            // rules, the same choice to the bit.
            out.count = CollideBoxes(out.contacts, pair[0], pair[1]);
            // This second run uses the default rules (no rules argument) only to learn the axis;
            // its contacts are thrown away.
            std::array<Contact, 2> unused{};
            CollideTrace trace;
            CollideBoxesReference(unused, pair[0], pair[1], trace);
            out.axis = trace.axis;
            return out;
        }
        case LabGenerator::Rules: {
            CollideTrace trace;
            out.count = CollideBoxesReference(out.contacts, pair[0], pair[1], trace, generator.rules);
            out.axis = trace.axis;
            return out;
        }
        // The peer has no reference face, so axis stays 0 and hasFeatures is false.
        case LabGenerator::Chipmunk: return PeerAsContacts(pair);
    }
    return out;
}

// Splits on commas into exactly three parts; for example "1.0,0,none" gives relative 1.0, absolute
// 0 and scale None.
std::optional<FaceChoiceRules> ParseFaceChoiceRules(std::string_view text, std::string* error) {
    const auto fail = [&](std::string why) -> std::optional<FaceChoiceRules> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    const std::string form = "rules must be REL,ABS,SCALE (for example 1.0,0,none) with SCALE own, larger, smaller or none";
    std::string_view parts[3];
    std::size_t n = 0;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // A fourth piece finds n already 3 at the top of the next round, so "1,2,3,4" fails before
        // parts could overflow; fewer than three pieces, including an empty text, fail after the
        // loop.
        if (n == 3) return fail(form + ", not " + QuoteWord(text));
        parts[n++] = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (n != 3) return fail(form + ", not " + QuoteWord(text));
    FaceChoiceRules rules;
    const std::optional<double> relative = ParseNumber(parts[0]);
    // Negative values, non-finite values and trailing characters are refused; zero is allowed.
    if (!relative || *relative < 0)
        return fail("bad relative tolerance " + QuoteWord(parts[0]) + ": a finite number, not negative");
    const std::optional<double> absolute = ParseNumber(parts[1]);
    if (!absolute || *absolute < 0)
        return fail("bad absolute tolerance " + QuoteWord(parts[1]) + ": a finite number, not negative");
    rules.relative = *relative;
    rules.absolute = *absolute;
    // Scale names must match exactly, case included.
    if (parts[2] == "own") rules.scale = FaceScale::Own;
    else if (parts[2] == "larger") rules.scale = FaceScale::Larger;
    else if (parts[2] == "smaller") rules.scale = FaceScale::Smaller;
    else if (parts[2] == "none") rules.scale = FaceScale::None;
    else return fail("bad scale " + QuoteWord(parts[2]) + ": own, larger, smaller or none");
    return rules;
}

const char* FaceScaleName(FaceScale scale) {
    switch (scale) {
        case FaceScale::Own: return "own";
        case FaceScale::Larger: return "larger";
        case FaceScale::Smaller: return "smaller";
        case FaceScale::None: return "none";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

std::string FormatFaceChoiceRules(const FaceChoiceRules& rules) {
    // The same three comma-separated fields that ParseFaceChoiceRules reads.
    return FormatDouble(rules.relative) + "," + FormatDouble(rules.absolute) + "," + FaceScaleName(rules.scale);
}

}  // namespace boxbed
