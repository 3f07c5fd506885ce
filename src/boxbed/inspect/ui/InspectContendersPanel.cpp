/*
 * Lists each contender answer in a PairReport. Each has a checkbox in the contender's colour that
 * queues ShowContender events, a tooltip with the contender's description, and then either a note
 * on invalid or skipped results or a contact count with up to two points linked to their marks.
 * Nothing is drawn when the report has no contenders.
 */
#include <boxbed/inspect/ui/InspectContendersPanel.hpp>

#include <imgui.h>

#include <algorithm>

#include <boxbed/inspect/model/InspectView.hpp>

namespace boxbed {

// The --contender contenders, listed beside the core's contacts, each in its
// colour and turned on and off like the peer.
void DrawContendersPanel(const InspectorState& s, const PairReport& r, PanelEvents& out) {
    if (r.contenders.empty()) return;
    if (!ImGui::CollapsingHeader("Contenders", ImGuiTreeNodeFlags_DefaultOpen)) return;
    for (std::size_t k = 0; k < r.contenders.size(); ++k) {
        const ContenderAnswer& a = r.contenders[k];
        ImGui::PushID(int(k));
        // Contenders beyond the length of contendersShown count as shown.
        bool shown = k >= s.contendersShown.size() || s.contendersShown[k];
        const Rgba c = ContenderColour(a.record);
        ImGui::PushStyleColor(ImGuiCol_CheckMark, IM_COL32(c.r, c.g, c.b, 255));
        // The label is also the checkbox's ID; the PushID on k keeps contenders with the same name
        // apart.
        const std::string label = SafeText(a.record.name);
        if (ImGui::Checkbox(label.c_str(), &shown)) {
            InspectEvent e = PanelEvent(InspectEventKind::ShowContender);
            e.index = std::int32_t(k);
            e.on = shown;
            out.push_back(std::move(e));
        }
        ImGui::PopStyleColor();
        // Passed through "%s", so a '%' in the description prints as text.
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", SafeText(a.record.description).c_str());
        const LabContacts& ct = a.contacts;
        // Any invalid or skipped entry replaces the whole listing with a note.
        if (!ct.invalid.empty() || !ct.skipped.empty()) {
            PanelMissing(ContenderNote(a).c_str());
        } else {
            PanelText(std::to_string(ct.count) + (ct.count == 1 ? " contact" : " contacts") +
                 (ct.count > 0 && a.record.gives.normal ? ", normal " + PanelVector(ct.contacts[0].normal) : ""));
            // At most two points are listed: with three contacts, only 0 and 1.
            for (std::int32_t i = 0; i < std::min(ct.count, 2); ++i) {
                const Contact& p = ct.contacts[std::size_t(i)];
                LinkLines(MarkRef{MarkKind::ContenderPoint, std::int32_t(k), i}, [&] {
                    PanelText("  " + std::to_string(i) + " " + PanelVector(p.position));
                    PanelText("      separation " + PanelNumber(p.separation));
                });
            }
        }
        ImGui::PopID();
    }
}

}  // namespace boxbed
