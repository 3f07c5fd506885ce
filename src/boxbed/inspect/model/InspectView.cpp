/*
 * Turns a PairReport into the view's ViewPair record, so the view's routines (BuildScene,
 * MarkTooltip, MatchPeerToContacts, PeerLabelNumbers) can be called on a report. Each wrapper
 * builds a new ViewPair with PairView and hands it to the ViewPair overload of the same name;
 * nothing is cached, so every call converts the report again.
 */
#include <boxbed/inspect/model/InspectView.hpp>

#include <boxbed/inspect/model/InspectState.hpp>

namespace boxbed {

// The record's colour is chosen for the report's white page; on the dark
// canvas it is lightened until it reads.
Rgba ContenderColour(const LabContenderRecord& record) {
    // OnCanvas gets only the record's r, g and b.
    return OnCanvas({record.colour.r, record.colour.g, record.colour.b});
}

ViewContender ContenderView(const ContenderAnswer& a) {
    ViewContender v;
    v.name = a.record.name;
    v.colour = ContenderColour(a.record);
    v.givesNormal = a.record.gives.normal;
    v.count = a.contacts.count;
    v.contacts = a.contacts.contacts;
    v.invalid = a.contacts.invalid;
    v.skipped = a.contacts.skipped;
    return v;
}

std::string ContenderNote(const ContenderAnswer& answer) { return ContenderNote(ContenderView(answer)); }

std::vector<std::string> ReportFlags(const PairReport& r) {
    std::vector<std::string> flags;
    if (r.overlapButNoContacts) flags.push_back("overlap but no contacts");
    if (r.apartButContacts) flags.push_back("apart but contacts");
    // traceAgrees is false when the step-by-step generator's contacts differ from CollideBoxes'
    // bit for bit, as MakePairReport compares them.
    if (!r.traceAgrees) flags.push_back("the stages shown differ from CollideBoxes");
    return flags;
}

ViewPair PairView(const PairReport& r) {
    ViewPair v;
    v.pair = r.pair;
    v.count = r.count;
    v.contacts = r.contacts;
    v.face = TracedFace(r.trace);
    v.trace = r.trace;
    // Exact overlap and peer are optional in the report; when either was not computed, the view's
    // field keeps its default.
    if (r.exact) v.exact = r.exact->polygon;
    if (r.peer) {
        ViewPeer peer;
        peer.normal = r.peer->normal;
        for (const PeerPoint& p : r.peer->points) peer.points.push_back({p.position, p.distance});
        v.peer = std::move(peer);
    }
    for (const ContenderAnswer& a : r.contenders) v.contenders.push_back(ContenderView(a));
    v.flags = ReportFlags(r);
    // Worked out from the pair itself, so the warnings appear whether or not the exact overlap or
    // the peer ran.
    v.warnings = PairWarnings(r.pair);
    return v;
}

Scene BuildScene(const SceneInput& input, const PairReport& report) {
    SceneInput in = input;
    // An empty rules name is filled from the rules, so the scene always has words for them.
    if (in.rulesName.empty()) in.rulesName = FormatFaceChoiceRules(in.rules);
    return BuildScene(in, PairView(report));
}

std::string MarkTooltip(const PairReport& report, const MarkRef& mark) { return MarkTooltip(PairView(report), mark); }

std::vector<std::int32_t> MatchPeerToContacts(const PairReport& report) {
    return MatchPeerToContacts(PairView(report));
}

std::vector<std::int32_t> PeerLabelNumbers(const PairReport& report) { return PeerLabelNumbers(PairView(report)); }

}  // namespace boxbed
