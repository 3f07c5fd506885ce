// InspectPanelParts: what the panels beside the canvas share: numbers as the
// inspector shows them, text that wraps at the panel's edge, the events the
// controls hand the reducer, and the links between a table's rows and the
// canvas's marks (a row lights while its mark is hovered, and the other way).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boxbed/collision/CollideReference.hpp>
#include <boxbed/view/Marks.hpp>
#include <boxbed/view/Palette.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/PairReport.hpp>

// Dear ImGui stays out of the headers: the program's tests include them.
struct ImVec4;

namespace boxbed {

// The row of the panel's tables that stands for the mark under the pointer.
inline constexpr Rgba kRowHighlight{0x7A, 0x52, 0x08};

// What the panel's controls ask of the state, handed to the reducer after
// the panel is drawn: the panel itself never writes the state.
using PanelEvents = std::vector<InspectEvent>;
InspectEvent PanelEvent(InspectEventKind kind);

ImVec4 PanelColor(Rgba c);
// Numbers as everywhere in the inspector: the shortest decimal that reads
// back, never "-0"; singles as singles.
std::string PanelNumber(float v);
std::string PanelNumber(double v);
std::string PanelVector(Vec2 v);
std::string PanelVector(DPoint v);
// A contact's feature edges: in A, out A, in B, out B.
std::string PanelFeature(const ContactFeature& f);

// Text wraps at the panel's edge, except in a table's auto-fitted column,
// whose width comes from its text.
void PanelText(const std::string& s);
// A vector in a narrow column: whole when it fits, else one component a
// line (wrapping would break inside a number, at its point).
void PanelVectorCell(const std::string& x, const std::string& y);
// "not available: WHAT", in the colour of a warning.
void PanelMissing(const char* what);
// A checkbox showing `shown`; a click hands the new value to the reducer.
void PanelShown(const char* label, bool shown, InspectEventKind kind, PanelEvents& out);

// The frame's links: the report drawn and the mark hovered on the canvas,
// set before the panels are drawn; the end gives the mark of the row under
// the pointer (None for none), for the canvas to light.
void BeginPanelLinks(const PairReport& report, const MarkRef& canvasHovered);
MarkRef EndPanelLinks();
// Ends a table row that stands for `mark`: lit while its mark is hovered on
// the canvas; while the pointer is on the row, its mark is the one the
// canvas lights. Call it in the row's last cell, after its text.
void LinkRow(const MarkRef& mark);
// Lines outside a table that stand for `mark`, as LinkRow.
void LinkLines(const MarkRef& mark, const std::function<void()>& draw);

}  // namespace boxbed
