/*
 * Carries out the panels' shared parts: number and vector text, wrapping text, checkboxes that
 * queue events, and the links between rows and marks. The links rest on `g_links`, file-level
 * state for one frame: BeginPanelLinks sets the report and the canvas's hovered mark, LinkRow and
 * LinkLines each note the row under the pointer and light their row, and EndPanelLinks hands back
 * that row's mark and clears the state. Outside Begin and End there is no report, so no row lights
 * from the canvas, only from the pointer.
 */
#include <boxbed/inspect/ui/InspectPanelParts.hpp>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <utility>

#include <boxbed/inspect/model/InspectFaceChoice.hpp>

namespace boxbed {

namespace {

// This frame's: the mark hovered on the canvas, and the mark of the row
// under the pointer.
struct Links {
    const PairReport* report = nullptr;
    MarkRef canvas{};
    MarkRef row{};
};
Links g_links;

ImU32 HighlightColor() { return IM_COL32(kRowHighlight.r, kRowHighlight.g, kRowHighlight.b, 255); }

// Whether the row standing for `row` is the one of the hovered mark.
bool RowShows(const MarkRef& row, const MarkRef& hovered) {
    // With no hovered mark, or no report to map faces, no row lights from the canvas.
    if (hovered.kind == MarkKind::None || !g_links.report) return false;
    switch (row.kind) {
        case MarkKind::Contact:
        // Contacts and peer points match by kind and index.
        case MarkKind::PeerPoint: return hovered.kind == row.kind && hovered.index == row.index;
        case MarkKind::Edge:
        case MarkKind::ReferenceFace: {
            // Edge and reference-face rows light when both marks map to the same face; 0 means no
            // face, so it never matches.
            const std::int32_t face = FaceOfMark(*g_links.report, row);
            return face != 0 && face == FaceOfMark(*g_links.report, hovered);
        }
        // Any hovered incident edge lights the incident edge row, whatever its index.
        case MarkKind::IncidentEdge: return hovered.kind == MarkKind::IncidentEdge;
        case MarkKind::ContenderPoint: return hovered == row;
        case MarkKind::None: return false;
    }
    return false;
}

}  // namespace

InspectEvent PanelEvent(InspectEventKind kind) {
    InspectEvent e;
    e.kind = kind;
    return e;
}

ImVec4 PanelColor(Rgba c) { return ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1); }

std::string PanelNumber(float v) { return ShownSingle(v); }
std::string PanelNumber(double v) { return ShownDouble(v); }
std::string PanelVector(Vec2 v) { return ShownVec(v.x, v.y); }
std::string PanelVector(DPoint v) {
    // Appended, not "(" + ...: GCC 12 warns (-Wrestrict) on a literal put
    // before a temporary string.
    std::string s = "(";
    s.append(ShownDouble(v.x)).append(", ").append(ShownDouble(v.y)).append(")");
    return s;
}
std::string PanelFeature(const ContactFeature& f) {
    return std::to_string(f.inEdgeA) + " " + std::to_string(f.outEdgeA) + " " + std::to_string(f.inEdgeB) + " " +
           std::to_string(f.outEdgeB);
}

void PanelText(const std::string& s) {
    // Wrap pos 0 wraps at the window's content edge; both checks ask the same question, so push
    // and pop always pair.
    if (!ImGui::GetCurrentTable()) ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(s.c_str());
    if (!ImGui::GetCurrentTable()) ImGui::PopTextWrapPos();
}

void PanelVectorCell(const std::string& x, const std::string& y) {
    const std::string whole = "(" + x + ", " + y + ")";
    // Whole when the text fits the room left in the column.
    if (ImGui::CalcTextSize(whole.c_str()).x <= ImGui::GetContentRegionAvail().x) {
        ImGui::TextUnformatted(whole.c_str());
        return;
    }
    ImGui::TextUnformatted(("(" + x + ",").c_str());
    ImGui::TextUnformatted((" " + y + ")").c_str());
}

void PanelMissing(const char* what) {
    ImGui::PushStyleColor(ImGuiCol_Text, PanelColor(Palette::BoxOutline[1]));
    ImGui::TextWrapped("not available: %s", what);
    ImGui::PopStyleColor();
}

void PanelShown(const char* label, bool shown, InspectEventKind kind, PanelEvents& out) {
    // The checkbox writes only the local copy; unclicked, nothing is queued, and clicked, the new
    // value goes out in the event.
    if (!ImGui::Checkbox(label, &shown)) return;
    InspectEvent e = PanelEvent(kind);
    e.on = shown;
    out.push_back(std::move(e));
}

void BeginPanelLinks(const PairReport& report, const MarkRef& canvasHovered) {
    // The row mark starts as none each frame.
    g_links = Links{&report, canvasHovered, {}};
}

// Returns this frame's row mark and leaves `g_links` empty.
MarkRef EndPanelLinks() { return std::exchange(g_links, Links{}).row; }

void LinkRow(const MarkRef& mark) {
    ImGuiTable* t = ImGui::GetCurrentTable();
    if (!t) return;
    // The row spans the table's outer width, down to the lower of the row's end and the cursor, so
    // a cell taller than the row so far still counts.
    const ImVec2 lo(t->OuterRect.Min.x, t->RowPosY1);
    const ImVec2 hi(t->OuterRect.Max.x, std::max(t->RowPosY2, ImGui::GetCursorScreenPos().y));
    // Without the window hover check, a pointer over another window lying above this row would
    // count.
    if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(lo, hi, false)) g_links.row = mark;
    // Lit by the canvas's mark, or by the pointer only while nothing is hovered on the canvas.
    if (RowShows(mark, g_links.canvas) || (g_links.row == mark && g_links.canvas.kind == MarkKind::None))
        ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, HighlightColor());
}

void LinkLines(const MarkRef& mark, const std::function<void()>& draw) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    // The lines draw on channel 1; the highlight, known only once their extent is, goes on channel
    // 0 beneath them.
    list->ChannelsSplit(2);
    list->ChannelsSetCurrent(1);
    ImGui::BeginGroup();
    draw();
    ImGui::EndGroup();
    // The hover area spans the content's full width, not only the text's.
    const float x0 = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMin().x;
    const float x1 = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    const ImVec2 lo(x0, ImGui::GetItemRectMin().y), hi(x1, ImGui::GetItemRectMax().y);
    if (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(lo, hi, false)) g_links.row = mark;
    list->ChannelsSetCurrent(0);
    if (RowShows(mark, g_links.canvas) || (g_links.row == mark && g_links.canvas.kind == MarkKind::None))
        list->AddRectFilled(lo, hi, HighlightColor());
    list->ChannelsMerge();
}

}  // namespace boxbed
