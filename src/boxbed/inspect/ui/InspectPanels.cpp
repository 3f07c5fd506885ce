/*
 * Lays out the inspector's side panel each frame: a window fixed at the display's right edge, its
 * width from PanelShownWidth, holding the toolbar, summary and sections in a fixed order, then the
 * splitter that sets that width. The sections only queue events in `p.events`; DrawPanels returns
 * the mark of the row under the pointer for the canvas to light. BeginPanelLinks runs before any
 * section and EndPanelLinks last, so every section's rows take part in the frame's links.
 */
#include <boxbed/inspect/ui/InspectPanels.hpp>

#include <imgui.h>

#include <algorithm>
#include <utility>

#include <boxbed/inspect/model/InspectView.hpp>
#include <boxbed/inspect/ui/InspectBoxPanel.hpp>
#include <boxbed/inspect/ui/InspectCasesPanel.hpp>
#include <boxbed/inspect/ui/InspectContactsPanel.hpp>
#include <boxbed/inspect/ui/InspectContendersPanel.hpp>
#include <boxbed/inspect/ui/InspectFacesPanel.hpp>
#include <boxbed/inspect/ui/InspectOverlapPanel.hpp>
#include <boxbed/inspect/ui/InspectStagesPanel.hpp>
#include <boxbed/inspect/ui/InspectSweepPanel.hpp>

namespace boxbed {

namespace {

// F, G, Home and H as buttons: they go through the reducer as the keys do.
void Toolbar(PanelEvents& out) {
    // Queues a key event, so a button acts exactly as pressing its key.
    const auto key = [&out](int k) {
        InspectEvent e = PanelEvent(InspectEventKind::Key);
        e.key = k;
        out.push_back(std::move(e));
    };
    // Beside the one before while it fits, else on the next line.
    const auto next = [](const char* label) {
        const ImGuiStyle& style = ImGui::GetStyle();
        // The button's width is its text plus padding on both sides.
        const float width = ImGui::CalcTextSize(label).x + 2 * style.FramePadding.x;
        const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        // SameLine only when the last item's right edge, the spacing and this width still fit;
        // otherwise the button starts a new line.
        if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + width <= right) ImGui::SameLine();
    };
    if (ImGui::Button("Fit (F)")) key('F');
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("fit both boxes whole");
    next("Contacts (G)");
    if (ImGui::Button("Contacts (G)")) key('G');
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("zoom to the contacts and the reference face");
    next("Reset");
    // Home has no character, hence its own key code.
    if (ImGui::Button("Reset")) key(kKeyHome);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("both boxes as they started (Home)");
    next("Help (H)");
    if (ImGui::Button("Help (H)")) key('H');
}

void Summary(const InspectorState& s, const PairReport& r) {
    const std::int32_t axis = ReportAxis(r);
    // "1 contact", else "contacts", including 0.
    PanelText(std::to_string(r.count) + (r.count == 1 ? " contact" : " contacts") + ", reference " + FaceAxisName(axis));
    for (const std::string& f : ReportFlags(r)) {
        // The report's flags in red, then the boxes' warnings in amber.
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.45f, 0.45f, 1));
        ImGui::TextWrapped("%s", f.c_str());
        ImGui::PopStyleColor();
    }
    for (const std::string& w : PairWarnings(s.boxes)) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.8f, 0.3f, 1));
        ImGui::TextWrapped("warning: %s; shown as the core sees it", w.c_str());
        ImGui::PopStyleColor();
    }
}

// The splitter at the panel's left edge: a thin window of its own over the
// border, dragged to set the panel's width.
void Splitter(PanelState& p, float left, double ui) {
    const ImGuiIO& io = ImGui::GetIO();
    const float grip = float(6 * ui);
    // The grip straddles the border, half each side, the display's full height.
    ImGui::SetNextWindowPos(ImVec2(left - grip / 2, 0));
    ImGui::SetNextWindowSize(ImVec2(grip, io.DisplaySize.y));
    // Padding, minimum size and border are zeroed so the window is just the grip; the three are
    // popped after End.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##splitter", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
    ImGui::InvisibleButton("split", ImVec2(grip, io.DisplaySize.y));
    const bool active = ImGui::IsItemActive(), hovered = ImGui::IsItemHovered();
    // On the grab, the offset between edge and pointer is kept, so the edge doesn't jump to the
    // pointer.
    if (ImGui::IsItemActivated()) p.grab = double(left) - double(io.MousePos.x);
    if (active) {
        // Example: display 1600, edge 1200, grabbed at 1202 gives grab -2; the pointer at 1000
        // gives width 1600 - 998 = 602.
        const double width = double(io.DisplaySize.x) - (double(io.MousePos.x) + p.grab);
        // The upper bound leaves the canvas its minimum, but is never below the panel's minimum,
        // so the clamp's bounds stay in order on a narrow display.
        p.width = std::clamp(width, kPanelMinWidth * ui, std::max(kPanelMinWidth * ui, io.DisplaySize.x - kCanvasMinWidth * ui));
    }
    if (active || hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    const ImU32 line = ImGui::GetColorU32(active ? ImGuiCol_SeparatorActive : hovered ? ImGuiCol_SeparatorHovered
                                                                                      : ImGuiCol_Separator);
    ImGui::GetWindowDrawList()->AddLine(ImVec2(left, 0), ImVec2(left, io.DisplaySize.y), line,
                                        float((active || hovered ? 3 : 1) * ui));
    ImGui::End();
    ImGui::PopStyleVar(3);
}

}  // namespace

double PanelShownWidth(const PanelState& p, double windowWidth, double ui) {
    // A width of zero or less means none chosen yet: the default, scaled.
    double width = p.width > 0 ? p.width : kPanelWidth * ui;
    width = std::max(width, kPanelMinWidth * ui);
    // Applied after the panel's minimum, so on a narrow window the canvas's minimum wins; the last
    // step keeps the width from going negative.
    width = std::min(width, windowWidth - kCanvasMinWidth * ui);
    return std::max(width, 0.0);
}

MarkRef DrawPanels(const InspectorState& s, PanelState& p, const PairReport& r, const LabSession& lab, double ui,
                   const MarkRef& hovered) {
    PanelEvents& out = p.events;
    BeginPanelLinks(r, hovered);
    const ImGuiIO& io = ImGui::GetIO();
    // The panel takes the display's right edge; its left is where the splitter goes.
    const float width = float(PanelShownWidth(p, io.DisplaySize.x, ui));
    const float left = io.DisplaySize.x - width;
    ImGui::SetNextWindowPos(ImVec2(left, 0));
    ImGui::SetNextWindowSize(ImVec2(width, io.DisplaySize.y));
    ImGui::Begin("boxbed-inspect", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoBringToFrontOnFocus);
    Toolbar(out);
    Summary(s, r);
    DrawBoxPanel(s, p.typed, 0, out);
    DrawBoxPanel(s, p.typed, 1, out);
    DrawContactsPanel(r);
    DrawContendersPanel(s, r, out);
    DrawFacesPanel(r);
    DrawStagesPanel(s, r, out);
    DrawOverlapPanel(s, r, out);
    DrawCasesPanel(s, p.cases, out);
    DrawSweepPanel(s, p.sweep, ui, out);
    DrawLabPanel(s, p.lab, lab, p.labLayout, ui, out);
    ImGui::TextDisabled("H or F1: help");
    ImGui::End();
    // Drawn after the panel's End, as its own window over the border.
    Splitter(p, left, ui);
    return EndPanelLinks();
}

}  // namespace boxbed
