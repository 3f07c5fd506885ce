/*
 * Draws the core's contacts from a PairReport as a table, one row per contact, each row linked
 * through LinkRow to its mark on the canvas. With no contacts it shows "none" and skips both the
 * table and the key to the edges column.
 */
#include <boxbed/inspect/ui/InspectContactsPanel.hpp>

#include <imgui.h>

namespace boxbed {

void DrawContactsPanel(const PairReport& r) {
    if (!ImGui::CollapsingHeader("Contacts", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (r.count == 0) {
        PanelText("none");
        return;
    }
    // The wide columns share what is left of the panel's width and wrap
    // their text: all digits show, however narrow the panel.
    if (ImGui::BeginTable("contacts", 5, ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("separation", ImGuiTableColumnFlags_WidthFixed);
        // Equal weights, so position and normal split the stretch width evenly.
        ImGui::TableSetupColumn("position", ImGuiTableColumnFlags_WidthStretch, 1.3f);
        ImGui::TableSetupColumn("normal", ImGuiTableColumnFlags_WidthStretch, 1.3f);
        // Four one-digit edges: short enough never to wrap.
        ImGui::TableSetupColumn("edges", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableHeadersRow();
        // Rows are read from r.contacts for indices 0 to count-1, so count must not exceed that
        // container's size.
        for (std::int32_t i = 0; i < r.count; ++i) {
            const Contact& c = r.contacts[std::size_t(i)];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            PanelText(std::to_string(i));
            ImGui::TableNextColumn();
            PanelText(PanelNumber(c.separation));
            ImGui::TableNextColumn();
            PanelVectorCell(PanelNumber(c.position.x), PanelNumber(c.position.y));
            ImGui::TableNextColumn();
            PanelVectorCell(PanelNumber(c.normal.x), PanelNumber(c.normal.y));
            ImGui::TableNextColumn();
            PanelText(PanelFeature(c.feature));
            // The middle field is -1 here; the contenders panel puts the contender's index there.
            LinkRow(MarkRef{MarkKind::Contact, -1, i});
        }
        ImGui::EndTable();
    }
    ImGui::PushTextWrapPos(0.0f);
    // The key to the edges column, wrapped at the panel's edge.
    ImGui::TextDisabled("edges: in A, out A, in B, out B (0: none)");
    ImGui::PopTextWrapPos();
}

}  // namespace boxbed
