// InspectView: the inspector's report of a pair as the picture's record
// (ViewPair), and the view's routines taken on a report, for the window, the
// panels and the batch pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boxbed/inspect/model/PairReport.hpp>
#include <boxbed/view/Marks.hpp>
#include <boxbed/view/Scene.hpp>

namespace boxbed {

// The report as the view shows it: the core's contacts, the traced
// generator's face and stages, the exact overlap, the peer, the contenders,
// the flags and the warnings about the pair's values.
ViewPair PairView(const PairReport& report);

// A contender's answer as the view shows it, in its record's colour.
ViewContender ContenderView(const ContenderAnswer& answer);
Rgba ContenderColour(const LabContenderRecord& record);
std::string ContenderNote(const ContenderAnswer& answer);

// The flags shown over the canvas, strongest first.
std::vector<std::string> ReportFlags(const PairReport& report);

Scene BuildScene(const SceneInput& input, const PairReport& report);
std::string MarkTooltip(const PairReport& report, const MarkRef& mark);
std::vector<std::int32_t> MatchPeerToContacts(const PairReport& report);
std::vector<std::int32_t> PeerLabelNumbers(const PairReport& report);

}  // namespace boxbed
