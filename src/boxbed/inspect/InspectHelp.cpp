/*
 * Draws the help window with Dear ImGui while state.help is set. It shows a table of the key
 * bindings, a colour legend for the canvas marks, and two lines on units and edge numbering. The
 * window is placed at the canvas's centre every frame, and it clears state.help when its close
 * button is used.
 */
#include <boxbed/inspect/InspectHelp.hpp>

#include <imgui.h>

#include <boxbed/inspect/InspectArgs.hpp>
#include <boxbed/inspect/InspectPalette.hpp>

namespace boxbed {

namespace {

// Palette channels run from 0 to 255 while ImGui wants 0 to 1, and every swatch is opaque.
ImVec4 Color(Rgba c) { return ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1); }

void ControlsTable() {
    // When BeginTable returns false nothing is drawn, and EndTable must not be called.
    if (!ImGui::BeginTable("controls", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) return;
    ImGui::TableSetupColumn("keys");
    ImGui::TableSetupColumn("what they do");
    for (const HelpLine& l : InspectorHelpLines()) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // A HelpLine with no description is a section heading.
        if (l.what.empty()) {
            // A heading: its own row, in the headers' colour, over both columns'
            // worth of text (the second cell stays empty).
            ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImGuiCol_TableHeaderBg));
            ImGui::TextUnformatted(l.keys.c_str());
            continue;
        }
        ImGui::TextUnformatted(l.keys.c_str());
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(l.what.c_str());
    }
    ImGui::EndTable();
}

void Legend() {
    struct Entry {
        Rgba color;
        const char* meaning;
    };
    // The table is static, so it is built once. The grey of the GEOS overlap is the only colour
    // not taken from the palette.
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
    if (!ImGui::BeginTable("legend", 2, ImGuiTableFlags_SizingFixedFit)) return;
    for (const Entry& l : legend) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // NoTooltip stops hovering over the swatch from showing a colour tooltip, and the meaning
        // also serves as the button's ImGui id.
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
    // Over the canvas, and never larger than the window: what does not fit
    // scrolls.
    ImGui::SetNextWindowPos(ImVec2(float(state.canvas.x + state.canvas.width / 2), io.DisplaySize.y / 2),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(io.DisplaySize.x, io.DisplaySize.y * 0.95f));
    bool open = true;
    // AlwaysAutoResize sizes the window to its content within the constraints above, and open
    // turns false when the title-bar close button is pressed.
    ImGui::Begin("Help (Escape closes it)", &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse);
    // Wider than the canvas: keep its left edge on screen.
    if (ImGui::GetWindowPos().x < 0) ImGui::SetWindowPos(ImVec2(0, ImGui::GetWindowPos().y));
    ControlsTable();
    ImGui::Separator();
    Legend();
    ImGui::TextUnformatted("World units; x to the right, y downward: a positive angle turns clockwise.");
    ImGui::TextUnformatted("Edges: 1 +y side, 2 -x side, 3 -y side, 4 +x side of each box.");
    ImGui::End();
    // Closing is read from the flag after End, so the window is still drawn for this frame.
    if (!open) state.help = false;
}

}  // namespace boxbed
