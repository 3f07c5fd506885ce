/*
 * Draws the inspector's side panel at the window's right edge with Dear ImGui, one collapsing
 * section after another, plus a splitter window for its width. The panel reads InspectorState and
 * the PairReport but never writes the state: each control appends an InspectEvent to PanelState's
 * events for the reducer. PanelState itself keeps what belongs to the panel only, such as typed
 * text, the sweep's results and the width. The global g_links carries the canvas's hovered mark in
 * and the hovered row's mark out. DrawPanels sets it at the start and clears it at the end, so
 * LinkRow and LinkLines work only inside DrawPanels.
 */
#include <boxbed/inspect/InspectPanels.hpp>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <bit>
#include <numbers>
#include <utility>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/InspectCases.hpp>
#include <boxbed/inspect/InspectFaceChoice.hpp>
#include <boxbed/view/Marks.hpp>
#include <boxbed/view/Palette.hpp>
#include <boxbed/inspect/InspectPlot.hpp>
#include <boxbed/inspect/InspectView.hpp>

namespace boxbed {

namespace {

// Parallel to kParameters: index i names and picks the same parameter. BoxPanel relies on this
// order, with 2 as the angle and 3 and 4 as the sizes.
constexpr const char* kParameterNames[5] = {"x", "y", "angle", "width", "height"};
constexpr BoxParameter kParameters[5] = {BoxParameter::X, BoxParameter::Y, BoxParameter::Angle, BoxParameter::Width,
                                         BoxParameter::Height};

// Alpha is always opaque; the palette's alpha is ignored.
ImVec4 Color(Rgba c) { return ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1); }

// Numbers as everywhere in the inspector: the shortest decimal that reads
// back, never "-0"; singles as singles.
std::string Num(float v) { return ShownSingle(v); }
std::string Num(double v) { return ShownDouble(v); }
std::string Hex(float v) { return HexSingle(v); }
std::string VecText(Vec2 v) { return ShownVec(v.x, v.y); }
std::string VecText(DPoint v) {
    // Appended, not "(" + ...: GCC 12 warns (-Wrestrict) on a literal put
    // before a temporary string.
    std::string s = "(";
    s.append(ShownDouble(v.x)).append(", ").append(ShownDouble(v.y)).append(")");
    return s;
}
// The contact's four edge numbers, in the order in A, out A, in B, out B, that the contacts
// table's note explains.
std::string Feature(const ContactFeature& f) {
    return std::to_string(f.inEdgeA) + " " + std::to_string(f.outEdgeA) + " " + std::to_string(f.inEdgeB) + " " +
           std::to_string(f.outEdgeB);
}

// Text wraps at the panel's edge, except in a table's auto-fitted column,
// whose width comes from its text.
void Text(const std::string& s) {
    // The table test is made the same way before and after, so the push and the pop stay paired.
    if (!ImGui::GetCurrentTable()) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(s.c_str());
    if (!ImGui::GetCurrentTable()) ImGui::PopTextWrapPos();
}
// A vector in a narrow column: whole when it fits, else one component a
// line (wrapping would break inside a number, at its point).
void VecCell(const std::string& x, const std::string& y) {
    const std::string whole = "(" + x + ", " + y + ")";
    // Measured against the room left in the current cell, so a widening column shows the vector on
    // one line again.
    if (ImGui::CalcTextSize(whole.c_str()).x <= ImGui::GetContentRegionAvail().x) {
        ImGui::TextUnformatted(whole.c_str());
        return;
    }
    ImGui::TextUnformatted(("(" + x + ",").c_str());
    ImGui::TextUnformatted((" " + y + ")").c_str());
}
// Drawn in the second box outline's colour, wrapped at the panel's edge.
void Missing(const char* what) {
    ImGui::PushStyleColor(ImGuiCol_Text, Color(Palette::BoxOutline[1]));
    ImGui::TextWrapped("not available: %s", what);
    ImGui::PopStyleColor();
}

// What the panel's controls ask of the state, handed to the reducer after
// the panel is drawn: the panel itself never writes the state.
using Events = std::vector<InspectEvent>;

// Only the kind is set; callers fill the fields that their kind uses.
InspectEvent Event(InspectEventKind kind) {
    InspectEvent e;
    e.kind = kind;
    return e;
}

// ---- the links between the canvas's marks and the panel's rows

// This frame's: the mark hovered on the canvas, and the mark of the row
// under the pointer.
struct Links {
    // Needed by RowShows to turn edge marks into faces. It is null outside DrawPanels, where
    // RowShows then answers false.
    const PairReport* report = nullptr;
    MarkRef canvas{};
    // Set by LinkRow or LinkLines when the pointer is on a row. With several rows, the last one
    // drawn under the pointer wins.
    MarkRef row{};
};
// Lives for one DrawPanels call: set at its start, cleared at its end.
Links g_links;

ImU32 HighlightColor() { return IM_COL32(kRowHighlight.r, kRowHighlight.g, kRowHighlight.b, 255); }

// Whether the row standing for `row` is the one of the hovered mark.
bool RowShows(const MarkRef& row, const MarkRef& hovered) {
    if (hovered.kind == MarkKind::None || !g_links.report) return false;
    switch (row.kind) {
        case MarkKind::Contact:
        // Point marks match only the very same point, by kind and index.
        case MarkKind::PeerPoint: return hovered.kind == row.kind && hovered.index == row.index;
        case MarkKind::Edge:
        case MarkKind::ReferenceFace: {
            const std::int32_t face = FaceOfMark(*g_links.report, row);
            // Edges and the reference face match through their face number, so the canvas's
            // reference face lights the edge row of the same face. Face 0 stands for no face, so
            // two unrecognised marks never match.
            return face != 0 && face == FaceOfMark(*g_links.report, hovered);
        }
        // Any incident edge hovered lights the incident edge's lines.
        case MarkKind::IncidentEdge: return hovered.kind == MarkKind::IncidentEdge;
        // Contender points need full equality, because the mark's box field carries the
        // contender's number.
        case MarkKind::ContenderPoint: return hovered == row;
        case MarkKind::None: return false;
    }
    return false;
}

// Ends a table row that stands for `mark`: highlighted while its mark is
// hovered on the canvas; while the pointer is on the row, its mark is the
// one the canvas highlights. Call it in the row's last cell, after its text.
void LinkRow(const MarkRef& mark) {
    ImGuiTable* t = ImGui::GetCurrentTable();
    if (!t) return;
    // The highlight spans the table's full outer width, not only the last cell.
    const ImVec2 lo(t->OuterRect.Min.x, t->RowPosY1);
    // In the last cell the row's bottom may not be settled yet, so the cursor's height is taken
    // when it is lower.
    const ImVec2 hi(t->OuterRect.Max.x, std::max(t->RowPosY2, ImGui::GetCursorScreenPos().y));
    // Only while the panel window itself is hovered, so a window over it does not set the row.
    if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(lo, hi, false)) g_links.row = mark;
    // A mark hovered on the canvas takes priority. A row lights up by itself only while the canvas
    // has nothing hovered.
    if (RowShows(mark, g_links.canvas) || (g_links.row == mark && g_links.canvas.kind == MarkKind::None))
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, HighlightColor());
}

// Lines outside a table that stand for `mark`, as LinkRow.
template <class Draw>
void LinkLines(const MarkRef& mark, Draw draw) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The highlight's size is known only after the lines are drawn. The lines go to channel 1 and
    // the rectangle to channel 0, so after merging, the rectangle lies under the text.
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    // The rectangle spans the content region's full width, from the group's top to its bottom.
    const float x0 = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMin().x;
    const float x1 = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const ImVec2 lo(x0, ImGui::GetItemRectMin().y), hi(x1, ImGui::GetItemRectMax().y);
    if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(lo, hi, false)) g_links.row = mark;
    list->ChannelsSetCurrent(0);
    if (RowShows(mark, g_links.canvas) || (g_links.row == mark && g_links.canvas.kind == MarkKind::None))
        list->AddRectFilled(lo, hi, HighlightColor());
    list->ChannelsMerge();
}

// ---- the panel's parts

// F, G, Home and H as buttons: they go through the reducer as the keys do.
void Toolbar(Events& out) {
    // Sends the same key event that pressing the key would send, so the reducer handles button and
    // key alike.
    const auto key = [&out](int k) {
        InspectEvent e = Event(InspectEventKind::Key);
        e.key = k;
        out.push_back(std::move(e));
    };
    // Beside the one before while it fits, else on the next line.
    const auto next = [](const char* label) {
        const ImGuiStyle& style = ImGui::GetStyle();
        // A button's width is its label plus frame padding on both sides. It goes beside the
        // previous item only if it ends before the content region's right edge.
        const float width = ImGui::CalcTextSize(label).x + 2 * style.FramePadding.x;
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
    };
    if (ImGui::Button("Fit (F)")) key('F');
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("fit both boxes whole");
    next("Contacts (G)");
    if (ImGui::Button("Contacts (G)")) key('G');
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("zoom to the contacts and the reference face");
    next("Reset");
    if (ImGui::Button("Reset")) key(kKeyHome);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("both boxes as they started (Home)");
    next("Help (H)");
    if (ImGui::Button("Help (H)")) key('H');
}

void Summary(const InspectorState& s, const PairReport& r) {
    const std::int32_t axis = ReportAxis(r);
    // A singular "contact" only for a count of exactly one.
    Text(std::to_string(r.count) + (r.count == 1 ? " contact" : " contacts") + ", reference " + FaceAxisName(axis));
    for (const std::string& f : ReportFlags(r)) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.45f, 0.45f, 1));
        ImGui::TextWrapped("%s", f.c_str());
        ImGui::PopStyleColor();
    }
    // Warnings are about the pair's values themselves; the panel still shows what the core
    // computes for them.
    for (const std::string& w : PairWarnings(s.boxes)) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.8f, 0.3f, 1));
        ImGui::TextWrapped("warning: %s; shown as the core sees it", w.c_str());
        ImGui::PopStyleColor();
    }
}

void BoxPanel(const InspectorState& s, PanelState& p, std::int32_t k, Events& out) {
    const char* name = k == 0 ? "Box A" : "Box B";
    // Both boxes use the same labels, so the ID scope keeps their widgets apart.
    ImGui::PushID(k);
    const bool open = ImGui::CollapsingHeader(name, ImGuiTreeNodeFlags_DefaultOpen);
    if (open) {
        if (ImGui::RadioButton("selected", s.selected == k)) {
            InspectEvent e = Event(InspectEventKind::SelectBox);
            e.box = k;
            out.push_back(std::move(e));
        }
        // A drag field's value, kept in range as the controls keep it.
        const auto set = [&out, k](BoxParameter parameter, float value) {
            InspectEvent e = Event(InspectEventKind::SetParameter);
            e.box = k, e.parameter = parameter, e.value = value, e.clamped = true;
            out.push_back(std::move(e));
        };
        // A typed entry, read and set exactly by the reducer.
        const auto typedIn = [&out, k](BoxParameter parameter, std::string& text, bool degrees) {
            InspectEvent e = Event(InspectEventKind::TypeParameter);
            e.box = k, e.parameter = parameter, e.degrees = degrees, e.text = std::exchange(text, std::string());
            out.push_back(std::move(e));
        };
        const Body& b = s.boxes[std::size_t(k)];
        // The drag speed depends on the camera's scale, so a pixel of drag moves the box by about
        // the same amount on screen at any zoom.
        const double speed = NudgeStep(s.camera.scale);
        for (int i = 0; i < 5; ++i) {
            ImGui::PushID(i);
            float v = BoxParameterValue(b, kParameters[i]);
            ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.45f);
            // Sizes are kept between the inspector's minimum and maximum size, the angle within
            // ±1e9, and positions within ±kInspectMaxPosition.
            const float lo = i >= 3 ? kInspectMinSize : (i == 2 ? -1e9f : -kInspectMaxPosition);
            const float hi = i >= 3 ? kInspectMaxSize : (i == 2 ? 1e9f : kInspectMaxPosition);
            // For the angle, one degree in radians per unit of drag.
            const float step = i == 2 ? float(std::numbers::pi / 180) : float(speed);
            // AlwaysClamp also holds values typed into the drag field (Ctrl+click) within lo and
            // hi.
            if (ImGui::DragFloat(kParameterNames[i], &v, step, lo, hi, "%.6g", ImGuiSliderFlags_AlwaysClamp))
                set(kParameters[i], v);
            ImGui::SameLine();
            // Typed entry: the exact single, decimal or hex float; Enter applies it.
            std::string& typed = p.typed[std::size_t(k)][std::size_t(i)];
            ImGui::SetNextItemWidth(-1);
            // The placeholder shows the current value, so an empty field still reads as the value
            // it would replace.
            const std::string hint = Num(BoxParameterValue(b, kParameters[i]));
            if (ImGui::InputTextWithHint("##typed", hint.c_str(), &typed, ImGuiInputTextFlags_EnterReturnsTrue))
                typedIn(kParameters[i], typed, false);
            // The tooltip gives the hex form, the exact bits the decimal may round.
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("exact: %s", Hex(BoxParameterValue(b, kParameters[i])).c_str());
            ImGui::PopID();
        }
        // The angle in degrees as well: a drag field, and typed entry that
        // sets the single nearest to the typed degrees in radians.
        float degrees = ToSingle(double(b.rotation) * 180 / std::numbers::pi);
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.45f);
        if (ImGui::DragFloat("deg", &degrees, 1.0f, -1e9f, 1e9f, "%.6g"))
            set(BoxParameter::Angle, ToSingle(double(degrees) * std::numbers::pi / 180));
        ImGui::SameLine();
        std::string& typedDegrees = p.typedDegrees[std::size_t(k)];
        ImGui::SetNextItemWidth(-1);
        if (ImGui::InputTextWithHint("##deg", Num(degrees).c_str(), &typedDegrees,
                                     ImGuiInputTextFlags_EnterReturnsTrue))
            typedIn(BoxParameter::Angle, typedDegrees, true);
    }
    ImGui::PopID();
}

void ContactsTable(const PairReport& r) {
    if (!ImGui::CollapsingHeader("Contacts", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (r.count == 0) {
        Text("none");
        return;
    }
    // The wide columns share what is left of the panel's width and wrap
    // their text: all digits show, however narrow the panel.
    if (ImGui::BeginTable("contacts", 5, ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("separation", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("position", ImGuiTableColumnFlags_WidthStretch, 1.3f);
        ImGui::TableSetupColumn("normal", ImGuiTableColumnFlags_WidthStretch, 1.3f);
        // Four one-digit edges: short enough never to wrap.
        ImGui::TableSetupColumn("edges", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableHeadersRow();
        for (std::int32_t i = 0; i < r.count; ++i) {
            const Contact& c = r.contacts[std::size_t(i)];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            Text(std::to_string(i));
            ImGui::TableNextColumn();
            Text(Num(c.separation));
            ImGui::TableNextColumn();
            VecCell(Num(c.position.x), Num(c.position.y));
            ImGui::TableNextColumn();
            VecCell(Num(c.normal.x), Num(c.normal.y));
            ImGui::TableNextColumn();
            Text(Feature(c.feature));
            // Box -1: a contact belongs to the pair, not to one box. Called last in the row, as
            // LinkRow requires.
            LinkRow(MarkRef{MarkKind::Contact, -1, i});
        }
        ImGui::EndTable();
    }
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextDisabled("edges: in A, out A, in B, out B (0: none)");
    ImGui::PopTextWrapPos();
}

void FacesTable(const PairReport& r) {
    if (!ImGui::CollapsingHeader("Faces", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const CollideTrace& t = r.trace;
    // Indexed by face minus one: A's x and y separations, then B's, as in the loop's face = i + 1.
    const float faces[4] = {t.faceA.x, t.faceA.y, t.faceB.x, t.faceB.y};
    const std::vector<FaceChoiceStep> steps = ExplainFaceChoice(r);
    // Wrapped at blanks only: ImGui's own wrapping also breaks after a
    // '.', which splits the numbers.
    auto words = [](const std::string& text) {
        const float room = ImGui::GetContentRegionAvail().x, space = ImGui::CalcTextSize(" ").x;
        float used = 0;
        for (std::size_t at = 0; at < text.size();) {
            // find gives npos for the last word, which min turns into the text's end.
            const std::size_t end = std::min(text.find(' ', at), text.size());
            const std::string word = text.substr(at, end - at);
            const float w = ImGui::CalcTextSize(word.c_str()).x;
            if (at > 0 && used + space + w <= room) {
                ImGui::SameLine(0, space);
                used += space + w;
            } else {
                used = w;
            }
            Text(word);
            // Skips the blank; two blanks in a row give an empty word.
            at = end + 1;
        }
    };
    // Why each face won or lost, beside its separation; the last column takes
    // what width is left and wraps.
    if (ImGui::BeginTable("faces", 3, ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("face");
        ImGui::TableSetupColumn("separation");
        ImGui::TableSetupColumn("reference face", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        for (int i = 0; i < 4; ++i) {
            const std::int32_t face = i + 1;
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            Text(FaceAxisName(face));
            ImGui::TableNextColumn();
            Text(ShownSingle(faces[i]));
            ImGui::TableNextColumn();
            // No steps means the boxes are apart; only the positive separations are marked.
            if (steps.empty()) {
                if (faces[i] > 0) Text("apart");
            } else if (face == FaceAX) {
                ImGui::TextWrapped("taken first%s", t.axis == FaceAX ? "; chosen" : "");
            } else {
                const FaceChoiceStep& c = steps[std::size_t(i - 1)];
                ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
                words(c.rule);
                ImGui::PopStyleColor();
                words(c.numbers + (face == t.axis ? "; chosen" : ""));
            }
            // The row stands for the face's edge on the canvas, or for the reference face when
            // this face was chosen.
            LinkRow(FaceRowMark(r, i + 1));
        }
        ImGui::EndTable();
    }
    if (steps.empty()) {
        ImGui::TextWrapped("a face separation is positive: apart, no reference face");
        return;
    }
    ImGui::TextWrapped("chosen: %s, normal %s", FaceAxisName(t.axis), ShownVec(t.normal.x, t.normal.y).c_str());
}

void PointList(const char* title, const ClipPoint* pts, std::int32_t n) {
    Text(std::string(title) + ": " + std::to_string(n) + (n == 1 ? " point" : " points"));
    for (std::int32_t i = 0; i < n; ++i)
        Text("  " + VecText(pts[i].v) + "  edges " + Feature(pts[i].feature));
}

void StagesPanel(const InspectorState& s, const PairReport& r, Events& out) {
    if (!ImGui::CollapsingHeader("Stages")) return;
    // RadioButton needs an int to write into; the stage is only sent through the event.
    int stage = int(s.stage);
    for (int i = 0; i < kInspectStageCount; ++i)
        if (ImGui::RadioButton(StageName(InspectStage(i)), &stage, i)) {
            InspectEvent e = Event(InspectEventKind::ShowStage);
            e.stage = InspectStage(i);
            out.push_back(std::move(e));
        }
    ImGui::TextDisabled("S, Shift+S: next, previous");
    const CollideTrace& t = r.trace;
    // Axis 0 means no reference face, and the trace holds nothing past the face separations.
    if (ReportAxis(r) == 0) {
        Text("apart: the generator stops at the face separations");
        return;
    }
    // The incident edge always has two points, lit as one block for the incident edge's mark.
    LinkLines(MarkRef{MarkKind::IncidentEdge}, [&] { PointList("incident edge", t.incident.data(), 2); });
    // Each later list is shown only if the trace reached that stage: first clip, then second clip,
    // then contacts.
    if (t.reached >= CollideTrace::FirstClip) PointList("after the first clip", t.firstClip.data(), t.firstClipCount);
    if (t.reached >= CollideTrace::SecondClip)
        PointList("after the second clip", t.secondClip.data(), t.secondClipCount);
    if (t.reached < CollideTrace::Contacts) {
        Text("fewer than 2 points left: no contact");
        return;
    }
    // Both clipped points are shown, kept or dropped, with the spot a kept point was moved to on
    // the face.
    for (std::size_t i = 0; i < 2; ++i) {
        const ContactStage& p = t.points[i];
        Text("point " + std::to_string(i) + ": separation " + Num(p.separation) +
             (p.kept ? ", kept, moved to " + VecText(p.onFace) : ", dropped (in front of the face)"));
    }
}

// A checkbox showing `shown`; a click hands the new value to the reducer.
void Shown(const char* label, bool shown, InspectEventKind kind, Events& out) {
    // The checkbox changes only the local copy; the state changes when the reducer takes the
    // event.
    if (!ImGui::Checkbox(label, &shown)) return;
    InspectEvent e = Event(kind);
    e.on = shown;
    out.push_back(std::move(e));
}

void GroundTruth(const InspectorState& s, const PairReport& r, Events& out) {
    if (!ImGui::CollapsingHeader("Exact overlap and peer", ImGuiTreeNodeFlags_DefaultOpen)) return;
    Shown("exact overlap (O)", s.exactShown, InspectEventKind::ShowExact, out);
    if (!ExactOverlapAvailable()) {
        Missing("built without GEOS (libgeos-dev)");
    } else if (!r.exact) {
        // The skip reason from the report is shown when there is one, else a general note.
        Missing(r.exactSkipped.empty() ? "GEOS cannot take these values" : r.exactSkipped.c_str());
    } else {
        Text("area " + Num(r.exact->area) + (r.exact->distance > 0 ? ", apart by " + Num(r.exact->distance) : ""));
    }
    Shown("peer: Chipmunk2D (P)", s.peerShown, InspectEventKind::ShowPeer, out);
    if (!PeerAvailable()) {
        Missing("built without Chipmunk2D (libchipmunk-dev)");
    } else if (!r.peer) {
        Missing(r.peerSkipped.empty() ? "Chipmunk2D cannot take these values" : r.peerSkipped.c_str());
    } else {
        Text(std::to_string(r.peer->count) + " contacts, normal " + VecText(r.peer->normal));
        // Numbered as the canvas numbers them, each as the core's contact it
        // matches, and listed in that order.
        const std::vector<std::int32_t> numbers = PeerLabelNumbers(r);
        std::vector<std::size_t> order(numbers.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });
        for (const std::size_t i : order) {
            const PeerPoint& p = r.peer->points[i];
            // The mark keeps the peer's own index i, not the sorted position, so it matches the
            // canvas's mark for that point.
            LinkLines(MarkRef{MarkKind::PeerPoint, -1, std::int32_t(i)}, [&] {
                Text("  p" + std::to_string(numbers[i]) + " " + VecText(p.position));
                Text("      depth " + Num(p.distance));
            });
        }
    }
}

// The --contender contenders, listed beside the core's contacts, each in its
// colour and turned on and off like the peer.
void ContendersPanel(const InspectorState& s, const PairReport& r, Events& out) {
    if (r.contenders.empty()) return;
    if (!ImGui::CollapsingHeader("Contenders", ImGuiTreeNodeFlags_DefaultOpen)) return;
    for (std::size_t k = 0; k < r.contenders.size(); ++k) {
        const ContenderAnswer& a = r.contenders[k];
        ImGui::PushID(int(k));
        // A contender not in contendersShown counts as shown.
        bool shown = k >= s.contendersShown.size() || s.contendersShown[k];
        const Rgba c = ContenderColour(a.record);
        ImGui::PushStyleColor(ImGuiCol_CheckMark, IM_COL32(c.r, c.g, c.b, 255));
        const std::string label = SafeText(a.record.name);
        if (ImGui::Checkbox(label.c_str(), &shown)) {
            InspectEvent e = Event(InspectEventKind::ShowContender);
            e.index = std::int32_t(k);
            e.on = shown;
            out.push_back(std::move(e));
        }
        ImGui::PopStyleColor();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", SafeText(a.record.description).c_str());
        const LabContacts& ct = a.contacts;
        // A contender with invalid or skipped contacts shows its note instead of numbers.
        if (!ct.invalid.empty() || !ct.skipped.empty()) {
            Missing(ContenderNote(a).c_str());
        } else {
            Text(std::to_string(ct.count) + (ct.count == 1 ? " contact" : " contacts") +
                 (ct.count > 0 && a.record.gives.normal ? ", normal " + VecText(ct.contacts[0].normal) : ""));
            // At most the first two contacts are listed.
            for (std::int32_t i = 0; i < std::min(ct.count, 2); ++i) {
                const Contact& p = ct.contacts[std::size_t(i)];
                // The mark's box field holds the contender's number k, which RowShows compares as
                // well.
                LinkLines(MarkRef{MarkKind::ContenderPoint, std::int32_t(k), i}, [&] {
                    Text("  " + std::to_string(i) + " " + VecText(p.position));
                    Text("      separation " + Num(p.separation));
                });
            }
        }
        ImGui::PopID();
    }
}

void CasesPanel(const InspectorState& s, PanelState& p, Events& out) {
    const auto goTo = [&out](std::int32_t index) {
        InspectEvent e = Event(InspectEventKind::GoToCase);
        e.index = index;
        out.push_back(std::move(e));
    };
    if (!ImGui::CollapsingHeader("Case file", ImGuiTreeNodeFlags_DefaultOpen)) return;
    // Refills from the state's path whenever the field is empty and a file is open.
    if (p.casePath.empty() && !s.cases.path.empty()) p.casePath = s.cases.path;
    // The path takes what the Open button leaves.
    const ImGuiStyle& style = ImGui::GetStyle();
    // The width set aside for the Open button: its label, frame padding and the spacing before it.
    const float open = ImGui::CalcTextSize("Open").x + 2 * style.FramePadding.x + style.ItemSpacing.x;
    // At least one pixel, so the field keeps a width even in a very narrow panel.
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - open, 1.0f));
    const bool enter = ImGui::InputText("##path", &p.casePath, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    // An open is a request left in PanelState for the caller, not an event; an empty path asks
    // nothing.
    if ((ImGui::Button("Open") || enter) && !p.casePath.empty()) p.openRequest = p.casePath;
    if (s.cases.path.empty()) {
        ImGui::TextDisabled("no file open");
        return;
    }
    const auto n = std::int32_t(s.cases.entries.size());
    // The index is sent one step on without a bounds check here.
    if (ImGui::Button("Previous")) goTo(s.caseIndex - 1);
    ImGui::SameLine();
    if (ImGui::Button("Next")) goTo(s.caseIndex + 1);
    if (s.caseIndex >= 0 && s.caseIndex < n) {
        const CaseEntry& e = s.cases.entries[std::size_t(s.caseIndex)];
        const std::string line = std::to_string(e.line);
        // Shown counting from one; the line is the file's line number.
        Text("case " + std::to_string(s.caseIndex + 1) + " of " + std::to_string(n) + ", line " + line);
        if (PairEdited(s)) {
            // The verdicts below are on the line as read; the pair shown is no longer it.
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.8f, 0.3f, 1));
            Text("edited (differs from line " + line + ")");
            ImGui::PopStyleColor();
            if (ImGui::Button(("Back to line " + line).c_str())) goTo(s.caseIndex);
            // An edited pair gets neither a verdict nor the problem list below.
            return;
        }
        // The verdict is on the case as it was read.
        const CaseComparison v = CompareCaseLine(e.recorded);
        if (v.verdict == CaseVerdict::Same) Text("as recorded");
        if (v.verdict == CaseVerdict::None) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextDisabled("no results recorded (a pair alone)");
            ImGui::PopTextWrapPos();
        }
        if (v.verdict == CaseVerdict::Differs) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.45f, 0.45f, 1));
            ImGui::TextWrapped("differs: %s", v.differences.c_str());
            ImGui::PopStyleColor();
        }
    } else if (n > 0) {
        Text("no case shown (" + std::to_string(n) + (n == 1 ? " case)" : " cases)"));
    } else {
        Text("no cases");
    }
    // Problems found while reading the file, each with the line it came from.
    for (const CaseProblem& q : s.cases.problems) ImGui::TextWrapped("line %d: %s", int(q.line), q.reason.c_str());
}

void SweepPanel(const InspectorState& s, PanelState& p, double ui, Events& out) {
    // Opening a step sends the whole pair and a description of where it came from.
    const auto open = [&out](const std::array<Body, 2>& pair, std::string said) {
        InspectEvent e = Event(InspectEventKind::OpenPair);
        e.pair = pair;
        e.text = std::move(said);
        out.push_back(std::move(e));
    };
    if (!ImGui::CollapsingHeader("Sweep")) return;
    SweepSettings& w = p.sweep;
    int box = w.box;
    ImGui::RadioButton("A", &box, 0);
    ImGui::SameLine();
    ImGui::RadioButton("B", &box, 1);
    w.box = box;
    // Combo index: angle 0, x 1, anything else 2 (y).
    int param = w.parameter == BoxParameter::Angle ? 0 : w.parameter == BoxParameter::X ? 1 : 2;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(float(100 * ui));
    // The item list is zero-separated and ends with a double zero.
    ImGui::Combo("parameter", &param, "angle\0x\0y\0");
    w.parameter = param == 0 ? BoxParameter::Angle : param == 1 ? BoxParameter::X : BoxParameter::Y;
    ImGui::SetNextItemWidth(float(200 * ui));
    // Writes two floats in a row starting at from, so from and to must stay next to each other in
    // SweepSettings.
    ImGui::InputFloat2("from, to", &w.from, "%.6g");
    ImGui::SetNextItemWidth(float(200 * ui));
    ImGui::InputInt("steps", &w.steps);
    // Keeps the step count between 2 and 20000, whatever is typed.
    w.steps = std::clamp(w.steps, 2, 20000);
    if (ImGui::Button("Run the sweep")) {
        // The pair and the settings are kept as they were when run, for the plots and for opening
        // a step later.
        p.sweptPair = s.boxes;
        p.sweptSettings = w;
        p.samples = RunSweep(s.boxes, w);
    }
    if (p.samples.empty()) return;
    // The plots are of the sweep as it was run: the fields above may have
    // changed since, and a click must set the parameter that was swept.
    const SweepSettings& ran = p.sweptSettings;
    const std::string name = SweepParameterName(ran);
    ImGui::TextWrapped("%s from %s to %s, %d steps", name.c_str(), ShownSingle(p.samples.front().value).c_str(),
                       ShownSingle(p.samples.back().value).c_str(), int(p.samples.size()));
    // & 1 keeps the box index at 0 or 1. The orange line marks the current value of the swept
    // parameter.
    const double current = BoxParameterValue(s.boxes[std::size_t(ran.box & 1)], ran.parameter);
    const std::vector<SweepPlot> plots = SweepPlots(p.samples);
    for (std::size_t k = 0; k < plots.size(); ++k) {
        const std::string id = "##sweep" + std::to_string(k);
        // A click on a plot opens the pair at that step.
        if (const auto i = DrawSweepPlot(id.c_str(), plots[k], p.samples, current, ui))
            open(SweepPair(p.sweptPair, ran, p.samples[*i].value),
                 "sweep step at " + name + " = " + ShownSingle(p.samples[*i].value));
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("orange line: the pair shown now; point at a plot to read it, click to open that step");
    ImGui::PopStyleColor();
    int flips = 0;
    // Each flagged sample counts once.
    for (const SweepSample& m : p.samples) flips += m.flip;
    Text(std::to_string(flips) + " flips of face or features");
    ImGui::BeginChild("flips", ImVec2(0, float(90 * ui)), true);
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        const SweepSample& m = p.samples[i];
        if (!m.flip) continue;
        // A flip is shown against the sample before it: face and first features before, then
        // after.
        const SweepSample& before = p.samples[i - 1];
        const std::string label = ShownSingle(m.value) + ": " + FaceAxisName(before.axis) + " " +
                                  Feature(before.features[0]) + " -> " + FaceAxisName(m.axis) + " " +
                                  Feature(m.features[0]) + "##" + std::to_string(i);
        if (ImGui::Selectable(label.c_str()))
            open(SweepPair(p.sweptPair, ran, m.value), "opened the flip at " + name + " = " + ShownSingle(m.value));
    }
    ImGui::EndChild();
}

// The splitter at the panel's left edge: a thin window of its own over the
// border, dragged to set the panel's width.
void Splitter(PanelState& p, float left, double ui) {
    const ImGuiIO& io = ImGui::GetIO();
    // Six pixels at a UI scale of 1, centred on the panel's left edge.
    const float grip = float(6 * ui);
    ImGui::SetNextWindowPos(ImVec2(left - grip / 2, 0));
    ImGui::SetNextWindowSize(ImVec2(grip, io.DisplaySize.y));
    // No padding, minimum size or border, so the window is exactly grip wide.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##splitter", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    // The button covers the whole grip window and takes the drag.
    ImGui::InvisibleButton("split", ImVec2(grip, io.DisplaySize.y));
    const bool active = ImGui::IsItemActive(), hovered = ImGui::IsItemHovered();
    // The offset between the edge and the pointer at the grab keeps the edge from jumping to the
    // pointer. Example: edge at 800, grab at 802, so grab = -2. At 702 the edge sits at 700.
    if (ImGui::IsItemActivated()) p.grab = double(left) - double(io.MousePos.x);
    if (active) {
        const double width = double(io.DisplaySize.x) - (double(io.MousePos.x) + p.grab);
        // At least the panel minimum, and at most what leaves the canvas its minimum. The outer
        // max keeps the upper bound from falling below the lower, as std::clamp needs.
        p.width = std::clamp(width, kPanelMinWidth * ui, std::max(kPanelMinWidth * ui, io.DisplaySize.x - kCanvasMinWidth * ui));
    }
    if (active || hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    const ImU32 line = ImGui::GetColorU32(active ? ImGuiCol_SeparatorActive : hovered ? ImGuiCol_SeparatorHovered
                                                                                      : ImGuiCol_Separator);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(left, 0), ImVec2(left, io.DisplaySize.y), line,
                                        float((active || hovered ? 3 : 1) * ui));
    ImGui::End();
    // Undoes the three style pushes made above.
    ImGui::PopStyleVar(3);
}

}  // namespace

// Maps an edge or reference-face mark to a face number 1 to 4, or 0. Example: box 0, edge 1 gives
// 1+0+1 = 2 (A's y face); box 1, edge 2 gives 1+2+0 = 3 (B's x face).
std::int32_t FaceOfMark(const PairReport& r, const MarkRef& m) {
    if (m.kind == MarkKind::ReferenceFace) return ReportAxis(r);
    if (m.kind != MarkKind::Edge || m.box < 0 || m.box > 1 || m.index < 1 || m.index > 4) return 0;
    // Edges 1 and 3 are the box's y faces, 2 and 4 its x faces.
    return 1 + 2 * m.box + (m.index % 2 == 1 ? 1 : 0);
}

// Turns a face row into the mark to light on the canvas. The chosen face becomes the reference
// face; any other face becomes the box edge facing the other box's centre. Example: face 3 is box
// B's x face. If A's centre lies at x = -2 in B's frame, the mark is edge 2, which FaceOfMark maps
// back to 3.
MarkRef FaceRowMark(const PairReport& r, std::int32_t face) {
    if (face < 1 || face > 4) return {};
    if (face == ReportAxis(r)) return MarkRef{MarkKind::ReferenceFace};
    // The face of that box, on that axis, that looks at the other box.
    const std::int32_t box = (face - 1) / 2;
    const bool yAxis = face % 2 == 0;
    const Body& me = r.pair[std::size_t(box)];
    const Body& other = r.pair[std::size_t(1 - box)];
    const DPoint seen = WorldToBox(me, double(other.position.x), double(other.position.y));
    const double along = yAxis ? seen.y : seen.x;
    const std::int32_t edge = yAxis ? (along >= 0 ? 1 : 3) : (along >= 0 ? 4 : 2);
    return MarkRef{MarkKind::Edge, box, edge};
}

bool PairEdited(const InspectorState& s) {
    // No case is shown, so there is no line to differ from.
    if (s.caseIndex < 0 || s.caseIndex >= std::int32_t(s.cases.entries.size())) return false;
    const auto& line = s.cases.entries[std::size_t(s.caseIndex)].pair;
    // Bit for bit: -0 for 0 or another NaN is an edit as well.
    const auto bits = [](const Body& b) {
        return std::array<std::uint32_t, 5>{std::bit_cast<std::uint32_t>(b.position.x),
                                            std::bit_cast<std::uint32_t>(b.position.y),
                                            std::bit_cast<std::uint32_t>(b.rotation),
                                            std::bit_cast<std::uint32_t>(b.width.x),
                                            std::bit_cast<std::uint32_t>(b.width.y)};
    };
    return bits(s.boxes[0]) != bits(line[0]) || bits(s.boxes[1]) != bits(line[1]);
}

double PanelShownWidth(const PanelState& p, double windowWidth, double ui) {
    // A width of zero or less means the panel has not been dragged yet, so the default width at
    // this UI scale is used.
    double width = p.width > 0 ? p.width : kPanelWidth * ui;
    width = std::max(width, kPanelMinWidth * ui);
    // Applied after the minimum, so the canvas's minimum wins over the panel's when the window is
    // too narrow for both.
    width = std::min(width, windowWidth - kCanvasMinWidth * ui);
    // Never below zero in a window narrower than the canvas minimum.
    return std::max(width, 0.0);
}

// Draws the panel, then the splitter, and returns the mark of the row under the pointer for the
// canvas to highlight. Events are appended to p.events and not cleared here.
MarkRef DrawPanels(const InspectorState& s, PanelState& p, const PairReport& r, double ui, const MarkRef& hovered) {
    Events& out = p.events;
    g_links = Links{&r, hovered, {}};
    const ImGuiIO& io = ImGui::GetIO();
    const float width = float(PanelShownWidth(p, io.DisplaySize.x, ui));
    // The panel is anchored to the window's right edge; the splitter sits on its left border.
    const float left = io.DisplaySize.x - width;
    ImGui::SetNextWindowPos(ImVec2(left, 0));
    ImGui::SetNextWindowSize(ImVec2(width, io.DisplaySize.y));
    ImGui::Begin("boxbed-inspect", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBringToFrontOnFocus);
    Toolbar(out);
    Summary(s, r);
    BoxPanel(s, p, 0, out);
    BoxPanel(s, p, 1, out);
    ContactsTable(r);
    ContendersPanel(s, r, out);
    FacesTable(r);
    StagesPanel(s, r, out);
    GroundTruth(s, r, out);
    CasesPanel(s, p, out);
    SweepPanel(s, p, ui, out);
    DrawLabPanel(s, p.lab, ui, out);
    ImGui::TextDisabled("H or F1: help");
    ImGui::End();
    // Drawn after End, as a window of its own over the panel's border.
    Splitter(p, left, ui);
    const MarkRef row = g_links.row;
    // Cleared so that nothing outside this call reads the report's pointer or a stale row.
    g_links = Links{};
    return row;
}

}  // namespace boxbed
