/*
 * Turns a case line into an InspectCase whose boxes are rebuilt by InspectBox with the inspector's
 * masses, keeping the recorded count, axis and contacts, while formatting is passed straight to
 * the case library.
 */
#include <boxbed/inspect/InspectCase.hpp>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/inspect/InspectState.hpp>

namespace boxbed {

std::string FormatInspectCase(const Body& a, const Body& b) { return FormatCaseLine(a, b); }

std::optional<InspectCase> ParseInspectCase(const std::string& line, std::string* error) {
    const std::optional<CaseLine> c = ParseCaseLine(line, error);
    if (!c) return std::nullopt;
    // The inspector's own boxes, with its masses, so that A stays first.
    InspectCase out{InspectBox(c->a.position, c->a.rotation, c->a.width, kInspectMassA),
                    InspectBox(c->b.position, c->b.rotation, c->b.width, kInspectMassB),
                    c->count, c->axis, {}};
    // Only the first count recorded contacts are copied, so the vector's size equals count.
    out.contacts.assign(c->contacts.begin(), c->contacts.begin() + c->count);
    return out;
}

}  // namespace boxbed
