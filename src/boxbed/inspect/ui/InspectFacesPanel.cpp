/*
 * Shows the four face separations from the report's collide trace and, for each, why it won or
 * lost the reference-face choice, taken from ExplainFaceChoice. Each row is linked to its mark
 * through FaceRowMark. When ExplainFaceChoice returns no steps, rows show only "apart" for
 * positive separations, and the summary says so instead of naming the chosen face.
 */
#include <boxbed/inspect/ui/InspectFacesPanel.hpp>

#include <imgui.h>

#include <algorithm>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/model/InspectFaceChoice.hpp>

namespace boxbed {

void DrawFacesPanel(const PairReport& r) {
    if (!ImGui::CollapsingHeader("Faces", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const CollideTrace& t = r.trace;
    // Row order A x, A y, B x, B y, which the loop numbers as faces 1 to 4.
    const float faces[4] = {t.faceA.x, t.faceA.y, t.faceB.x, t.faceB.y};
    const std::vector<FaceChoiceStep> steps = ExplainFaceChoice(r);
    // Wrapped at blanks only: ImGui's own wrapping also breaks after a
    // '.', which splits the numbers.
    auto words = [](const std::string& text) {
        // The room is measured once per call, from the cell's available width.
        const float room = ImGui::GetContentRegionAvail().x, space = ImGui::CalcTextSize(" ").x;
        float used = 0;
        for (std::size_t at = 0; at < text.size();) {
            // With no further blank, find returns npos and min turns it into the text's end; "a
            // b" yields "a", "", "b".
            const std::size_t end = std::min(text.find(' ', at), text.size());
            const std::string word = text.substr(at, end - at);
            const float w = ImGui::CalcTextSize(word.c_str()).x;
            // The first word always starts the line. A later word joins the line when it fits, and
            // otherwise starts a new one with `used` reset to its width.
            if (at > 0 && used + space + w <= room) {
                ImGui::SameLine(0, space);
                used += space + w;
            } else {
                used = w;
            }
            PanelText(word);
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
            PanelText(FaceAxisName(face));
            ImGui::TableNextColumn();
            PanelText(ShownSingle(faces[i]));
            ImGui::TableNextColumn();
            if (steps.empty()) {
                if (faces[i] > 0) PanelText("apart");
            } else if (face == FaceAX) {
                ImGui::TextWrapped("taken first%s", t.axis == FaceAX ? "; chosen" : "");
            } else {
                // The steps start at the second face: steps[0] explains row 2, so a non-empty list
                // needs three entries.
                const FaceChoiceStep& c = steps[std::size_t(i - 1)];
                // The rule is dimmed; the numbers that follow are in normal text.
                ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
                words(c.rule);
                ImGui::PopStyleColor();
                words(c.numbers + (face == t.axis ? "; chosen" : ""));
            }
            LinkRow(FaceRowMark(r, i + 1));
        }
        ImGui::EndTable();
    }
    if (steps.empty()) {
        ImGui::TextWrapped("a face separation is positive: apart, no reference face");
        return;
    }
    // Reached only when there are steps, so a reference face was chosen.
    ImGui::TextWrapped("chosen: %s, normal %s", FaceAxisName(t.axis), ShownVec(t.normal.x, t.normal.y).c_str());
}

}  // namespace boxbed
