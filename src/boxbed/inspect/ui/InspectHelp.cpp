/*
 * Draws the help window while state.help is set. It holds the controls from InspectorHelpLines as
 * tables under section headings, a colour legend, and notes on units and edge numbers. A help line
 * with an empty `what` is a heading, and each run of lines after it becomes one two-column table.
 * Closing the window with its close button clears state.help.
 */
#include <boxbed/inspect/ui/InspectHelp.hpp>

#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

#include <boxbed/inspect/model/InspectArgs.hpp>
#include <boxbed/view/Palette.hpp>

namespace boxbed {

namespace {

// Always opaque, whatever the palette colour's alpha.
ImVec4 Color(Rgba c) { return ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1); }

// One table per section under its heading, the keys column equally wide in
// all of them so that the descriptions line up down the whole help.
void ControlsTables() {
    // The widest keys across every section, headings excluded, fix one column width for all
    // tables.
    float keysWidth = 0;
    for (const HelpLine& l : InspectorHelpLines())
        if (!l.what.empty()) keysWidth = std::max(keysWidth, ImGui::CalcTextSize(l.keys.c_str()).x);
    const std::vector<HelpLine>& lines = InspectorHelpLines();
    for (std::size_t i = 0; i < lines.size();) {
        if (lines[i].what.empty()) {
            // Spacing goes only between sections, not above the first heading.
            if (i > 0) ImGui::Spacing();
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_PlotLinesHovered));
            ImGui::TextUnformatted(lines[i].keys.c_str());
            ImGui::PopStyleColor();
            ++i;
            continue;
        }
        // Every table is named "controls", so the line index keeps their IDs apart.
        ImGui::PushID(int(i));
        if (ImGui::BeginTable("controls", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
            ImGui::TableSetupColumn("keys", ImGuiTableColumnFlags_WidthFixed, keysWidth);
            ImGui::TableSetupColumn("what they do");
            for (; i < lines.size() && !lines[i].what.empty(); ++i) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(lines[i].keys.c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(lines[i].what.c_str());
            }
            ImGui::EndTable();
        } else {
            while (i < lines.size() && !lines[i].what.empty()) ++i;
        }
        ImGui::PopID();
    }
}

void Legend() {
    struct Entry {
        Rgba color;
        const char* meaning;
    };
    // Built once, on the first call.
    static const Entry legend[] = {
        {Palette::BoxFill[0], "box A"},
        {Palette::BoxFill[1], "box B"},
        {Palette::Selected, "the selected box's outline"},
        {Palette::Contact, "the core's contacts, numbered as in the table"},
        {Palette::Normal, "their normal, from A towards B"},
        {Palette::Reference, "the reference face"},
        {Palette::SideLine, "the side lines that clip"},
        {Palette::Incident, "the incident edge"},
        {Palette::ClipPoint, "clipped points (stages)"},
        {Palette::Dropped, "points dropped in front of the face"},
        {Palette::Peer, "the peer's contacts (Chipmunk2D)"},
        {Rgba{0xB0, 0xB0, 0xB0}, "the exact overlap (GEOS)"},
    };
    // Two entries a row: the help must fit a window 700 pixels high.
    if (!ImGui::BeginTable("legend", 4, ImGuiTableFlags_SizingFixedFit)) return;
    for (const Entry& l : legend) {
        ImGui::TableNextColumn();
        ImGui::ColorButton(l.meaning, Color(l.color), ImGuiColorEditFlags_NoTooltip);
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(l.meaning);
    }
    ImGui::EndTable();
}

}  // namespace

void DrawHelp(InspectorState& state) {
    if (!state.help) return;
    const ImGuiIO& io = ImGui::GetIO();
    // In the middle of the window (it is wider than the canvas can be), and
    // never larger than the window: what does not fit scrolls.
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x / 2, io.DisplaySize.y / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // At most the display's width and 95% of its height; auto-resize fits the content within that.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(io.DisplaySize.x, io.DisplaySize.y * 0.95f));
    bool open = true;
    ImGui::Begin("Help (Escape closes it)", &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse);
    ControlsTables();
    ImGui::Separator();
    Legend();
    ImGui::TextUnformatted("World units; x to the right, y downward: a positive angle turns clockwise.");
    ImGui::TextUnformatted("Edges: 1 +y side, 2 -x side, 3 -y side, 4 +x side of each box.");
    ImGui::End();
    // ImGui clears `open` when the window's close button is pressed.
    if (!open) state.help = false;
}

}  // namespace boxbed
