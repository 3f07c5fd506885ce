/*
 * Draws the exact overlap and peer section: for each, a checkbox that queues its show event, then
 * either why it is missing or its figures from the report. A missing result names the build first,
 * then the report's own skip reason, else a fixed text. The peer's contacts are listed in the
 * order of the numbers PeerLabelNumbers gives them, each linked to its PeerPoint mark, so the rows
 * and the canvas light each other.
 */
#include <boxbed/inspect/ui/InspectOverlapPanel.hpp>

#include <imgui.h>

#include <algorithm>

#include <boxbed/inspect/model/InspectView.hpp>

namespace boxbed {

void DrawOverlapPanel(const InspectorState& s, const PairReport& r, PanelEvents& out) {
    if (!ImGui::CollapsingHeader("Exact overlap and peer", ImGuiTreeNodeFlags_DefaultOpen)) return;
    PanelShown("exact overlap (O)", s.exactShown, InspectEventKind::ShowExact, out);
    if (!ExactOverlapAvailable()) {
        PanelMissing("built without GEOS (libgeos-dev)");
    } else if (!r.exact) {
        PanelMissing(r.exactSkipped.empty() ? "GEOS cannot take these values" : r.exactSkipped.c_str());
    } else {
        // The distance is shown only when the boxes are apart.
        PanelText("area " + PanelNumber(r.exact->area) + (r.exact->distance > 0 ? ", apart by " + PanelNumber(r.exact->distance) : ""));
    }
    PanelShown("peer: Chipmunk2D (P)", s.peerShown, InspectEventKind::ShowPeer, out);
    if (!PeerAvailable()) {
        PanelMissing("built without Chipmunk2D (libchipmunk-dev)");
    } else if (!r.peer) {
        PanelMissing(r.peerSkipped.empty() ? "Chipmunk2D cannot take these values" : r.peerSkipped.c_str());
    } else {
        PanelText(std::to_string(r.peer->count) + " contacts, normal " + PanelVector(r.peer->normal));
        // Numbered as the canvas numbers them, each as the core's contact it
        // matches, and listed in that order.
        const std::vector<std::int32_t> numbers = PeerLabelNumbers(r);
        // Indices are sorted, not the points, so `i` still names the point and its mark.
        std::vector<std::size_t> order(numbers.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });
        for (const std::size_t i : order) {
            const PeerPoint& p = r.peer->points[i];
            LinkLines(MarkRef{MarkKind::PeerPoint, -1, std::int32_t(i)}, [&] {
                PanelText("  p" + std::to_string(numbers[i]) + " " + PanelVector(p.position));
                PanelText("      depth " + PanelNumber(p.distance));
            });
        }
    }
}

}  // namespace boxbed
