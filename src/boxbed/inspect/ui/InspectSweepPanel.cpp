/*
 * Runs a sweep of one box parameter and shows its results. The settings are edited in place in
 * SweepFields. Run stores the pair and settings as they were run, together with the samples, so
 * later edits do not change what the plots and the flip list refer to. A click on a plot or a flip
 * queues an OpenPair event for the pair at that step and never changes the state directly.
 */
#include <boxbed/inspect/ui/InspectSweepPanel.hpp>

#include <imgui.h>

#include <algorithm>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/inspect/ui/InspectPlot.hpp>

namespace boxbed {

void DrawSweepPanel(const InspectorState& s, SweepFields& p, double ui, PanelEvents& out) {
    // Queues an OpenPair event carrying the pair and a text saying where it came from.
    const auto open = [&out](const std::array<Body, 2>& pair, std::string said) {
        InspectEvent e = PanelEvent(InspectEventKind::OpenPair);
        e.pair = pair;
        e.text = std::move(said);
        out.push_back(std::move(e));
    };
    if (!ImGui::CollapsingHeader("Sweep")) return;
    SweepSettings& w = p.settings;
    int box = w.box;
    ImGui::RadioButton("A", &box, 0);
    ImGui::SameLine();
    ImGui::RadioButton("B", &box, 1);
    w.box = box;
    // The combo index maps 0, 1 and 2 to Angle, X and Y. Any other parameter is shown as y and
    // written back as Y.
    int param = w.parameter == BoxParameter::Angle ? 0 : w.parameter == BoxParameter::X ? 1 : 2;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(float(100 * ui));
    // ImGui's single-string item list, with the items separated by null characters.
    ImGui::Combo("parameter", &param, "angle\0x\0y\0");
    w.parameter = param == 0 ? BoxParameter::Angle : param == 1 ? BoxParameter::X : BoxParameter::Y;
    ImGui::SetNextItemWidth(float(200 * ui));
    ImGui::InputFloat2("from, to", &w.from, "%.6g");
    ImGui::SetNextItemWidth(float(200 * ui));
    ImGui::InputInt("steps", &w.steps);
    // At least 2 steps, so the sweep has both ends, and at most 20000.
    w.steps = std::clamp(w.steps, 2, 20000);
    if (ImGui::Button("Run the sweep")) {
        // A snapshot of the boxes and the settings as run, for the plots and the clicks below.
        p.sweptPair = s.boxes;
        p.swept = w;
        p.samples = RunSweep(s.boxes, w);
    }
    if (p.samples.empty()) return;
    // The plots are of the sweep as it was run: the fields above may have
    // changed since, and a click must set the parameter that was swept.
    const SweepSettings& ran = p.swept;
    const std::string name = SweepParameterName(ran);
    ImGui::TextWrapped("%s from %s to %s, %d steps", name.c_str(), ShownSingle(p.samples.front().value).c_str(),
                       ShownSingle(p.samples.back().value).c_str(), int(p.samples.size()));
    // `& 1` keeps the index at 0 or 1. The marker reads the current boxes, so it moves as the pair
    // shown changes.
    const double current = BoxParameterValue(s.boxes[std::size_t(ran.box & 1)], ran.parameter);
    const std::vector<SweepPlot> plots = SweepPlots(p.samples);
    // Stacked on one x axis; a click on any opens the pair at that step.
    if (const auto i = DrawSweepPlots("##sweep", plots, p.samples, current, ui))
        open(SweepPair(p.sweptPair, ran, p.samples[*i].value),
             "sweep step at " + name + " = " + ShownSingle(p.samples[*i].value));
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("orange line: the pair shown now; point at a plot to read it, click to open that step");
    ImGui::PopStyleColor();
    int flips = 0;
    for (const SweepSample& m : p.samples) flips += m.flip;
    PanelText(std::to_string(flips) + " flips of face or features");
    ImGui::BeginChild("flips", ImVec2(0, float(90 * ui)), true);
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        const SweepSample& m = p.samples[i];
        if (!m.flip) continue;
        // Each flip is described against the sample before it: the old axis and first feature,
        // then the new ones.
        const SweepSample& before = p.samples[i - 1];
        const std::string label = ShownSingle(m.value) + ": " + FaceAxisName(before.axis) + " " +
                                  PanelFeature(before.features[0]) + " -> " + FaceAxisName(m.axis) + " " +
                                  PanelFeature(m.features[0]) + "##" + std::to_string(i);
        // The "##" suffix with the index keeps each Selectable's ID unique when labels repeat.
        if (ImGui::Selectable(label.c_str()))
            open(SweepPair(p.sweptPair, ran, m.value), "opened the flip at " + name + " = " + ShownSingle(m.value));
    }
    ImGui::EndChild();
}

}  // namespace boxbed
