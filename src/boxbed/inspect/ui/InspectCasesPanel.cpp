/*
 * Draws the case-file section: a path field with Open, Previous and Next buttons, where the shown
 * case sits in the file, and whether it matches what its line recorded, followed by the lines that
 * could not be read. Moving between cases goes out as GoToCase events. Opening a file is only
 * requested, by setting `p.openRequest`, which the caller reads. The path field copies the open
 * file's path while the field is empty, and after that keeps what the user types.
 */
#include <boxbed/inspect/ui/InspectCasesPanel.hpp>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include <boxbed/cases/CaseLine.hpp>

namespace boxbed {

namespace {

constexpr std::size_t kCaseProblemsShown = 20;

}  // namespace

void DrawCasesPanel(const InspectorState& s, CasesFields& p, PanelEvents& out) {
    // Indices are sent unchecked: Previous on the first case sends -1, and Next on the last sends
    // n.
    const auto goTo = [&out](std::int32_t index) {
        InspectEvent e = PanelEvent(InspectEventKind::GoToCase);
        e.index = index;
        out.push_back(std::move(e));
    };
    if (!ImGui::CollapsingHeader("Case file", ImGuiTreeNodeFlags_DefaultOpen)) return;
    // Copies only into an empty field, so clearing the field refills it on the next frame while a
    // file is open.
    if (p.path.empty() && !s.cases.path.empty()) p.path = s.cases.path;
    // The path takes what the Open button leaves.
    const ImGuiStyle& style = ImGui::GetStyle();
    // The Open button's width is its text plus frame padding on both sides plus the spacing before
    // it; the field takes the rest, at least 1 pixel.
    const float open = ImGui::CalcTextSize("Open").x + 2 * style.FramePadding.x + style.ItemSpacing.x;
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - open, 1.0f));
    const bool enter = ImGui::InputText("##path", &p.path, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    // An empty path never sets a request.
    if ((ImGui::Button("Open") || enter) && !p.path.empty()) p.openRequest = p.path;
    if (s.cases.path.empty()) {
        ImGui::TextDisabled("no file open");
        return;
    }
    const auto n = std::int32_t(s.cases.entries.size());
    if (ImGui::Button("Previous")) goTo(s.caseIndex - 1);
    ImGui::SameLine();
    if (ImGui::Button("Next")) goTo(s.caseIndex + 1);
    // caseIndex can be outside [0, n), which means no case is shown.
    if (s.caseIndex >= 0 && s.caseIndex < n) {
        const CaseEntry& e = s.cases.entries[std::size_t(s.caseIndex)];
        const std::string line = std::to_string(e.line);
        // Shown one-based: index 0 with 7 entries reads "case 1 of 7".
        PanelText("case " + std::to_string(s.caseIndex + 1) + " of " + std::to_string(n) + ", line " + line);
        // When the pair is edited, the section stops here: no verdict, cut note or unreadable
        // lines are shown.
        if (PairEdited(s)) {
            // The verdicts below are on the line as read; the pair shown is no longer it.
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.8f, 0.3f, 1));
            PanelText("edited (differs from line " + line + ")");
            ImGui::PopStyleColor();
            // Goes to the same index, which reloads the pair from its line.
            if (ImGui::Button(("Back to line " + line).c_str())) goTo(s.caseIndex);
            return;
        }
        // The verdict is on the case as it was read.
        const CaseComparison v = CompareCaseLine(e.recorded);
        if (v.verdict == CaseVerdict::Same) PanelText("as recorded");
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
        PanelText("no case shown (" + std::to_string(n) + (n == 1 ? " case)" : " cases)"));
    } else {
        PanelText("no cases");
    }
    if (const std::string cut = CaseFileCutNote(s.cases); !cut.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.8f, 0.3f, 1));
        PanelText(cut);
        ImGui::PopStyleColor();
    }
    // The lines that cannot be read: the first few, then how many more (a
    // file of noise has a hundred thousand).
    const std::size_t shown = std::min<std::size_t>(s.cases.problems.size(), kCaseProblemsShown);
    for (std::size_t i = 0; i < shown; ++i) {
        const CaseProblem& q = s.cases.problems[i];
        // The cast matches %lld whatever integer type the line number has.
        ImGui::TextWrapped("line %lld: %s", static_cast<long long>(q.line), q.reason.c_str());
    }
    if (s.cases.problems.size() > shown)
        PanelText("and " + std::to_string(s.cases.problems.size() - shown) + " more lines that cannot be read");
}

}  // namespace boxbed
