/*
 * Draws one box's collapsible section of the inspector. It has a radio button that selects the
 * box. For each of x, y, angle, width and height there is a drag field beside a typed-entry field,
 * and the angle appears once more in degrees. No state changes here: every edit becomes an
 * InspectEvent pushed onto `out`. Drags become clamped SetParameter events, and Enter in a typed
 * field becomes a TypeParameter event carrying the raw text for the reducer to parse. Typed text
 * is kept in the caller's TypedFields between frames until Enter sends it.
 */
#include <boxbed/inspect/ui/InspectBoxPanel.hpp>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <cmath>
#include <numbers>
#include <utility>

#include <boxbed/cases/CaseLine.hpp>

namespace boxbed {

namespace {

// Parallel to kParameters: entry i names the same parameter. The drag loop depends on this order:
// index 2 is the angle, and indices 3 and 4 are the sizes.
constexpr const char* kParameterNames[5] = {"x", "y", "angle", "width", "height"};
constexpr BoxParameter kParameters[5] = {BoxParameter::X, BoxParameter::Y, BoxParameter::Angle, BoxParameter::Width,
                                         BoxParameter::Height};

}  // namespace

// `k` picks the box (0 is A, anything else is B) and also indexes s.boxes and the two-entry arrays
// in `p`, so it must be 0 or 1.
void DrawBoxPanel(const InspectorState& s, TypedFields& p, std::int32_t k, PanelEvents& out) {
    const char* name = k == 0 ? "Box A" : "Box B";
    // Scopes every widget ID under the box index, so the two boxes' identically labelled fields
    // stay apart; the PopID at the end runs whether or not the header is open.
    ImGui::PushID(k);
    const bool open = ImGui::CollapsingHeader(name, ImGuiTreeNodeFlags_DefaultOpen);
    if (open) {
        // RadioButton reports a click even on the box already selected, so a SelectBox event can
        // be queued for it too.
        if (ImGui::RadioButton("selected", s.selected == k)) {
            InspectEvent e = PanelEvent(InspectEventKind::SelectBox);
            e.box = k;
            out.push_back(std::move(e));
        }
        // A drag field's value, kept in range as the controls keep it.
        const auto set = [&out, k](BoxParameter parameter, float value) {
            InspectEvent e = PanelEvent(InspectEventKind::SetParameter);
            e.box = k, e.parameter = parameter, e.value = value, e.clamped = true;
            out.push_back(std::move(e));
        };
        // A typed entry, read and set exactly by the reducer.
        const auto typedIn = [&out, k](BoxParameter parameter, std::string& text, bool degrees) {
            InspectEvent e = PanelEvent(InspectEventKind::TypeParameter);
            // The text is moved into the event and the field is left empty, so the entry clears as
            // soon as Enter sends it.
            e.box = k, e.parameter = parameter, e.degrees = degrees, e.text = std::exchange(text, std::string());
            out.push_back(std::move(e));
        };
        const Body& b = s.boxes[std::size_t(k)];
        // Position and size drags move by NudgeStep at the current camera scale per pixel dragged.
        const double speed = NudgeStep(s.camera.scale);
        for (int i = 0; i < 5; ++i) {
            ImGui::PushID(i);
            float v = BoxParameterValue(b, kParameters[i]);
            ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.45f);
            // Ranges: width and height stay within [kInspectMinSize, kInspectMaxSize], x and y
            // within ±kInspectMaxPosition, and the angle within ±1e9, which is practically open.
            // AlwaysClamp also holds values typed into the drag field to these bounds.
            const float lo = i >= 3 ? kInspectMinSize : (i == 2 ? -1e9f : -kInspectMaxPosition);
            const float hi = i >= 3 ? kInspectMaxSize : (i == 2 ? 1e9f : kInspectMaxPosition);
            // The angle drags one degree per pixel: pi/180, about 0.01745 radians.
            const float step = i == 2 ? float(std::numbers::pi / 180) : float(speed);
            if (ImGui::DragFloat(kParameterNames[i], &v, step, lo, hi, "%.6g", ImGuiSliderFlags_AlwaysClamp))
                set(kParameters[i], v);
            ImGui::SameLine();
            // Typed entry: the exact single, decimal or hex float; Enter applies it.
            std::string& typed = p.typed[std::size_t(k)][std::size_t(i)];
            ImGui::SetNextItemWidth(-1);
            // While the field is empty, its hint shows the current value.
            const std::string hint = PanelNumber(BoxParameterValue(b, kParameters[i]));
            if (ImGui::InputTextWithHint("##typed", hint.c_str(), &typed, ImGuiInputTextFlags_EnterReturnsTrue))
                typedIn(kParameters[i], typed, false);
            // The tooltip gives the exact single in hex, which the rounded "%.6g" display can
            // hide.
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("exact: %s", HexSingle(BoxParameterValue(b, kParameters[i])).c_str());
            ImGui::PopID();
        }
        // The angle in degrees as well: a drag field, and typed entry that
        // sets the single nearest to the typed degrees in radians.
        float degrees = ToSingle(double(b.rotation) * 180 / std::numbers::pi);
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.45f);
        if (ImGui::DragFloat("deg", &degrees, 1.0f, -1e9f, 1e9f, "%.6g"))
            set(BoxParameter::Angle, ToSingle(double(degrees) * std::numbers::pi / 180));
        ImGui::SameLine();
        std::string& typedDegrees = p.degrees[std::size_t(k)];
        ImGui::SetNextItemWidth(-1);
        if (ImGui::InputTextWithHint("##deg", PanelNumber(degrees).c_str(), &typedDegrees,
                                     ImGuiInputTextFlags_EnterReturnsTrue))
            typedIn(BoxParameter::Angle, typedDegrees, true);
    }
    ImGui::PopID();
}

}  // namespace boxbed
