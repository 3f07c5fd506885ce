/*
 * Lists the contact generator's stages for the current pair. Radio buttons choose which stage the
 * canvas shows, and each choice is queued as a ShowStage event rather than applied here. Below
 * them come the incident edge, the points left after each clip and each final point's separation,
 * stopping at the first stage the trace did not reach.
 */
#include <boxbed/inspect/ui/InspectStagesPanel.hpp>

#include <imgui.h>

namespace boxbed {

namespace {

void PointList(const char* title, const ClipPoint* pts, std::int32_t n) {
    // For example, 1 gives "title: 1 point" and 2 gives "title: 2 points".
    PanelText(std::string(title) + ": " + std::to_string(n) + (n == 1 ? " point" : " points"));
    for (std::int32_t i = 0; i < n; ++i)
        PanelText("  " + PanelVector(pts[i].v) + "  edges " + PanelFeature(pts[i].feature));
}

}  // namespace

void DrawStagesPanel(const InspectorState& s, const PairReport& r, PanelEvents& out) {
    if (!ImGui::CollapsingHeader("Stages")) return;
    int stage = int(s.stage);
    for (int i = 0; i < kInspectStageCount; ++i)
        if (ImGui::RadioButton(StageName(InspectStage(i)), &stage, i)) {
            InspectEvent e = PanelEvent(InspectEventKind::ShowStage);
            e.stage = InspectStage(i);
            out.push_back(std::move(e));
        }
    ImGui::TextDisabled("S, Shift+S: next, previous");
    const CollideTrace& t = r.trace;
    // Axis 0 means there is no reference face, so there are no clip stages to list.
    if (ReportAxis(r) == 0) {
        PanelText("apart: the generator stops at the face separations");
        return;
    }
    // The incident edge always has 2 points, and its lines are linked to the edge's mark on the
    // canvas.
    LinkLines(MarkRef{MarkKind::IncidentEdge}, [&] { PointList("incident edge", t.incident.data(), 2); });
    if (t.reached >= CollideTrace::FirstClip) PointList("after the first clip", t.firstClip.data(), t.firstClipCount);
    if (t.reached >= CollideTrace::SecondClip)
        PointList("after the second clip", t.secondClip.data(), t.secondClipCount);
    if (t.reached < CollideTrace::Contacts) {
        PanelText("fewer than 2 points left: no contact");
        return;
    }
    // Both final points are listed once the trace has reached Contacts.
    for (std::size_t i = 0; i < 2; ++i) {
        const ContactStage& p = t.points[i];
        PanelText("point " + std::to_string(i) + ": separation " + PanelNumber(p.separation) +
             (p.kept ? ", kept, moved to " + PanelVector(p.onFace) : ", dropped (in front of the face)"));
    }
}

}  // namespace boxbed
