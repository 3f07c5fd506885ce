#include <boxbed/inspect/InspectPanels.hpp>

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/InspectCases.hpp>
#include <boxbed/inspect/InspectFaceChoice.hpp>
#include <boxbed/inspect/InspectMarks.hpp>
#include <boxbed/inspect/InspectPalette.hpp>
#include <boxbed/inspect/InspectPlot.hpp>
#include <boxbed/inspect/InspectScene.hpp>

namespace boxbed {

namespace {

constexpr const char* kParameterNames[5] = {"x", "y", "angle", "width", "height"};
constexpr BoxParameter kParameters[5] = {BoxParameter::X, BoxParameter::Y, BoxParameter::Angle, BoxParameter::Width,
                                         BoxParameter::Height};

ImVec4 Color(Rgba c) { return ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1); }

std::string Num(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}
std::string Hex(float v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%a", double(v));
    return buf;
}
std::string VecText(Vec2 v) { return "(" + Num(v.x) + ", " + Num(v.y) + ")"; }
std::string Feature(const ContactFeature& f) {
    return std::to_string(f.inEdgeA) + " " + std::to_string(f.outEdgeA) + " " + std::to_string(f.inEdgeB) + " " +
           std::to_string(f.outEdgeB);
}

void Text(const std::string& s) { ImGui::TextUnformatted(s.c_str()); }
void Missing(const char* what) {
    ImGui::PushStyleColor(ImGuiCol_Text, Color(Palette::BoxOutline[1]));
    ImGui::TextWrapped("not available: %s", what);
    ImGui::PopStyleColor();
}

void Summary(const InspectorState& s, const PairReport& r) {
    const std::int32_t axis = ReportAxis(r);
    Text(std::to_string(r.count) + (r.count == 1 ? " contact" : " contacts") + ", reference " + FaceAxisName(axis));
    for (const std::string& f : ReportFlags(r)) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.45f, 0.45f, 1));
        ImGui::TextWrapped("%s", f.c_str());
        ImGui::PopStyleColor();
    }
    for (const std::string& w : PairWarnings(s.boxes)) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.8f, 0.3f, 1));
        ImGui::TextWrapped("warning: %s; shown as the core sees it", w.c_str());
        ImGui::PopStyleColor();
    }
}

void BoxPanel(InspectorState& s, PanelState& p, std::int32_t k) {
    const char* name = k == 0 ? "Box A" : "Box B";
    ImGui::PushID(k);
    const bool open = ImGui::CollapsingHeader(name, ImGuiTreeNodeFlags_DefaultOpen);
    if (open) {
        if (ImGui::RadioButton("selected", s.selected == k)) s.selected = k;
        Body& b = s.boxes[std::size_t(k)];
        const double speed = NudgeStep(s.camera.scale);
        for (int i = 0; i < 5; ++i) {
            ImGui::PushID(i);
            float v = BoxParameterValue(b, kParameters[i]);
            ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.45f);
            const float lo = i >= 3 ? kInspectMinSize : (i == 2 ? -1e9f : -kInspectMaxPosition);
            const float hi = i >= 3 ? kInspectMaxSize : (i == 2 ? 1e9f : kInspectMaxPosition);
            const float step = i == 2 ? float(std::numbers::pi / 180) : float(speed);
            if (ImGui::DragFloat(kParameterNames[i], &v, step, lo, hi, "%.6g", ImGuiSliderFlags_AlwaysClamp))
                InspectorSetParameter(s, k, kParameters[i], v, true);
            ImGui::SameLine();
            // Typed entry: the exact single, decimal or hex float; Enter applies it.
            std::string& typed = p.typed[std::size_t(k)][std::size_t(i)];
            ImGui::SetNextItemWidth(-1);
            const std::string hint = Num(BoxParameterValue(b, kParameters[i]));
            if (ImGui::InputTextWithHint("##typed", hint.c_str(), &typed, ImGuiInputTextFlags_EnterReturnsTrue)) {
                if (const auto value = ParseTypedSingle(typed))
                    InspectorSetParameter(s, k, kParameters[i], *value, false);
                else
                    InspectorSay(s, "not a number: \"" + typed + "\"");
                typed.clear();
            }
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("exact: %s", Hex(BoxParameterValue(b, kParameters[i])).c_str());
            ImGui::PopID();
        }
        // The angle in degrees as well: a drag field, and typed entry that
        // sets the single nearest to the typed degrees in radians.
        float degrees = ToSingle(double(b.rotation) * 180 / std::numbers::pi);
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.45f);
        if (ImGui::DragFloat("deg", &degrees, 1.0f, -1e9f, 1e9f, "%.6g"))
            InspectorSetParameter(s, k, BoxParameter::Angle, ToSingle(double(degrees) * std::numbers::pi / 180), true);
        ImGui::SameLine();
        std::string& typedDegrees = p.typedDegrees[std::size_t(k)];
        ImGui::SetNextItemWidth(-1);
        if (ImGui::InputTextWithHint("##deg", Num(degrees).c_str(), &typedDegrees,
                                     ImGuiInputTextFlags_EnterReturnsTrue)) {
            if (const auto value = ParseTypedSingle(typedDegrees))
                InspectorSetParameter(s, k, BoxParameter::Angle, ToSingle(double(*value) * std::numbers::pi / 180),
                                      false);
            typedDegrees.clear();
        }
    }
    ImGui::PopID();
}

void ContactsTable(const PairReport& r) {
    if (!ImGui::CollapsingHeader("Contacts", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (r.count == 0) {
        Text("none");
        return;
    }
    // Full digits are wide: the table scrolls sideways rather than cut them.
    const float rows = float(r.count + 1) * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().ScrollbarSize + 8;
    if (ImGui::BeginTable("contacts", 5, ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX,
                          ImVec2(0, rows))) {
        for (const char* h : {"#", "separation", "position", "normal", "edges"}) ImGui::TableSetupColumn(h);
        ImGui::TableHeadersRow();
        for (std::int32_t i = 0; i < r.count; ++i) {
            const Contact& c = r.contacts[std::size_t(i)];
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            Text(std::to_string(i));
            ImGui::TableNextColumn();
            Text(Num(c.separation));
            ImGui::TableNextColumn();
            Text(VecText(c.position));
            ImGui::TableNextColumn();
            Text(VecText(c.normal));
            ImGui::TableNextColumn();
            Text(Feature(c.feature));
        }
        ImGui::EndTable();
    }
    ImGui::TextDisabled("edges: in A, out A, in B, out B (0: none)");
}

void FacesTable(const PairReport& r) {
    if (!ImGui::CollapsingHeader("Faces", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const CollideTrace& t = r.trace;
    const float faces[4] = {t.faceA.x, t.faceA.y, t.faceB.x, t.faceB.y};
    const std::vector<FaceChoiceStep> steps = ExplainFaceChoice(r);
    // Wrapped at blanks only: ImGui's own wrapping also breaks after a
    // '.', which splits the numbers.
    auto words = [](const std::string& text) {
        const float room = ImGui::GetContentRegionAvail().x, space = ImGui::CalcTextSize(" ").x;
        float used = 0;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find(' ', at), text.size());
            const std::string word = text.substr(at, end - at);
            const float w = ImGui::CalcTextSize(word.c_str()).x;
            if (at > 0 && used + space + w <= room) {
                ImGui::SameLine(0, space);
                used += space + w;
            } else {
                used = w;
            }
            Text(word);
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
            Text(FaceAxisName(face));
            ImGui::TableNextColumn();
            Text(ShownSingle(faces[i]));
            ImGui::TableNextColumn();
            if (steps.empty()) {
                if (faces[i] > 0) Text("apart");
            } else if (face == FaceAX) {
                ImGui::TextWrapped("taken first%s", t.axis == FaceAX ? "; chosen" : "");
            } else {
                const FaceChoiceStep& c = steps[std::size_t(i - 1)];
                ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
                words(c.rule);
                ImGui::PopStyleColor();
                words(c.numbers + (face == t.axis ? "; chosen" : ""));
            }
        }
        ImGui::EndTable();
    }
    if (steps.empty()) {
        ImGui::TextWrapped("a face separation is positive: apart, no reference face");
        return;
    }
    ImGui::TextWrapped("chosen: %s, normal %s", FaceAxisName(t.axis), ShownVec(t.normal.x, t.normal.y).c_str());
}

void PointList(const char* title, const ClipPoint* pts, std::int32_t n) {
    Text(std::string(title) + ": " + std::to_string(n) + (n == 1 ? " point" : " points"));
    for (std::int32_t i = 0; i < n; ++i)
        Text("  " + VecText(pts[i].v) + "  edges " + Feature(pts[i].feature));
}

void StagesPanel(InspectorState& s, const PairReport& r) {
    if (!ImGui::CollapsingHeader("Stages")) return;
    int stage = int(s.stage);
    for (int i = 0; i < kInspectStageCount; ++i)
        if (ImGui::RadioButton(StageName(InspectStage(i)), &stage, i)) s.stage = InspectStage(i);
    ImGui::TextDisabled("S, Shift+S: next, previous");
    const CollideTrace& t = r.trace;
    if (ReportAxis(r) == 0) {
        Text("apart: the generator stops at the face separations");
        return;
    }
    PointList("incident edge", t.incident.data(), 2);
    if (t.reached >= CollideTrace::FirstClip) PointList("after the first clip", t.firstClip.data(), t.firstClipCount);
    if (t.reached >= CollideTrace::SecondClip)
        PointList("after the second clip", t.secondClip.data(), t.secondClipCount);
    if (t.reached < CollideTrace::Contacts) {
        Text("fewer than 2 points left: no contact");
        return;
    }
    for (std::size_t i = 0; i < 2; ++i) {
        const ContactStage& p = t.points[i];
        Text("point " + std::to_string(i) + ": separation " + Num(p.separation) +
             (p.kept ? ", kept, moved to " + VecText(p.onFace) : ", dropped (in front of the face)"));
    }
}

void GroundTruth(InspectorState& s, const PairReport& r) {
    if (!ImGui::CollapsingHeader("Exact overlap and peer", ImGuiTreeNodeFlags_DefaultOpen)) return;
    ImGui::Checkbox("exact overlap (O)", &s.exactShown);
    if (!ExactOverlapAvailable()) {
        Missing("built without GEOS (libgeos-dev)");
    } else if (!r.exact) {
        Missing("GEOS cannot take these values");
    } else {
        Text("area " + Num(r.exact->area) + (r.exact->distance > 0 ? ", apart by " + Num(r.exact->distance) : ""));
    }
    ImGui::Checkbox("peer: Chipmunk2D (P)", &s.peerShown);
    if (!PeerAvailable()) {
        Missing("built without Chipmunk2D (libchipmunk-dev)");
    } else if (!r.peer) {
        Missing("Chipmunk2D cannot take these values");
    } else {
        Text(std::to_string(r.peer->count) + " contacts, normal (" + Num(r.peer->normal.x) + ", " +
             Num(r.peer->normal.y) + ")");
        for (std::size_t i = 0; i < r.peer->points.size(); ++i)
            Text("  p" + std::to_string(i) + " (" + Num(r.peer->points[i].position.x) + ", " +
                 Num(r.peer->points[i].position.y) + ") depth " + Num(r.peer->points[i].distance));
    }
}

void CasesPanel(InspectorState& s, PanelState& p) {
    if (!ImGui::CollapsingHeader("Case file", ImGuiTreeNodeFlags_DefaultOpen)) return;
    if (p.casePath.empty() && !s.cases.path.empty()) p.casePath = s.cases.path;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.75f);
    const bool enter = ImGui::InputText("##path", &p.casePath, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SameLine();
    if ((ImGui::Button("Open") || enter) && !p.casePath.empty()) p.openRequest = p.casePath;
    if (s.cases.path.empty()) {
        ImGui::TextDisabled("no file open");
        return;
    }
    const auto n = std::int32_t(s.cases.entries.size());
    if (ImGui::Button("Previous")) InspectorGoToCase(s, s.caseIndex - 1);
    ImGui::SameLine();
    if (ImGui::Button("Next")) InspectorGoToCase(s, s.caseIndex + 1);
    ImGui::SameLine();
    if (s.caseIndex >= 0 && s.caseIndex < n) {
        const CaseEntry& e = s.cases.entries[std::size_t(s.caseIndex)];
        Text("case " + std::to_string(s.caseIndex + 1) + " of " + std::to_string(n) + ", line " +
             std::to_string(e.line));
        // The verdict is on the case as it was read, not on later edits.
        const CaseComparison v = CompareCaseLine(e.recorded);
        if (v.verdict == CaseVerdict::Same) Text("as recorded");
        if (v.verdict == CaseVerdict::None) ImGui::TextDisabled("no results recorded (a pair alone)");
        if (v.verdict == CaseVerdict::Differs) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.45f, 0.45f, 1));
            ImGui::TextWrapped("differs: %s", v.differences.c_str());
            ImGui::PopStyleColor();
        }
    } else {
        Text("no cases");
    }
    for (const CaseProblem& q : s.cases.problems) ImGui::TextWrapped("line %d: %s", int(q.line), q.reason.c_str());
}

void SweepPanel(InspectorState& s, PanelState& p, double ui) {
    if (!ImGui::CollapsingHeader("Sweep")) return;
    SweepSettings& w = p.sweep;
    int box = w.box;
    ImGui::RadioButton("A", &box, 0);
    ImGui::SameLine();
    ImGui::RadioButton("B", &box, 1);
    w.box = box;
    int param = w.parameter == BoxParameter::Angle ? 0 : w.parameter == BoxParameter::X ? 1 : 2;
    ImGui::SameLine();
    ImGui::SetNextItemWidth(float(100 * ui));
    ImGui::Combo("parameter", &param, "angle\0x\0y\0");
    w.parameter = param == 0 ? BoxParameter::Angle : param == 1 ? BoxParameter::X : BoxParameter::Y;
    ImGui::SetNextItemWidth(float(200 * ui));
    ImGui::InputFloat2("from, to", &w.from, "%.6g");
    ImGui::SetNextItemWidth(float(200 * ui));
    ImGui::InputInt("steps", &w.steps);
    w.steps = std::clamp(w.steps, 2, 20000);
    if (ImGui::Button("Run the sweep")) {
        p.sweptPair = s.boxes;
        p.sweptSettings = w;
        p.samples = RunSweep(s.boxes, w);
    }
    if (p.samples.empty()) return;
    // The plots are of the sweep as it was run: the fields above may have
    // changed since, and a click must set the parameter that was swept.
    const SweepSettings& ran = p.sweptSettings;
    const std::string name = SweepParameterName(ran);
    ImGui::TextWrapped("%s from %s to %s, %d steps", name.c_str(), ShownSingle(p.samples.front().value).c_str(),
                       ShownSingle(p.samples.back().value).c_str(), int(p.samples.size()));
    const double current = BoxParameterValue(s.boxes[std::size_t(ran.box & 1)], ran.parameter);
    const std::vector<SweepPlot> plots = SweepPlots(p.samples);
    for (std::size_t k = 0; k < plots.size(); ++k) {
        const std::string id = "##sweep" + std::to_string(k);
        // A click on a plot opens the pair at that step.
        if (const auto i = DrawSweepPlot(id.c_str(), plots[k], p.samples, current, ui)) {
            s.boxes = SweepPair(p.sweptPair, ran, p.samples[*i].value);
            InspectorSay(s, "sweep step at " + name + " = " + ShownSingle(p.samples[*i].value));
        }
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("orange line: the pair shown now; point at a plot to read it, click to open that step");
    ImGui::PopStyleColor();
    int flips = 0;
    for (const SweepSample& m : p.samples) flips += m.flip;
    Text(std::to_string(flips) + " flips of face or features");
    ImGui::BeginChild("flips", ImVec2(0, float(90 * ui)), true);
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        const SweepSample& m = p.samples[i];
        if (!m.flip) continue;
        const SweepSample& before = p.samples[i - 1];
        const std::string label = ShownSingle(m.value) + ": " + FaceAxisName(before.axis) + " " +
                                  Feature(before.features[0]) + " -> " + FaceAxisName(m.axis) + " " +
                                  Feature(m.features[0]) + "##" + std::to_string(i);
        if (ImGui::Selectable(label.c_str())) {
            s.boxes = SweepPair(p.sweptPair, ran, m.value);
            InspectorSay(s, "opened the flip at " + name + " = " + ShownSingle(m.value));
        }
    }
    ImGui::EndChild();
}

}  // namespace

std::optional<float> ParseTypedSingle(const std::string& text) {
    const std::string t = text.substr(0, text.find_last_not_of(" \t") + 1);
    const char* begin = t.c_str() + t.find_first_not_of(" \t") * (t.find_first_not_of(" \t") != std::string::npos);
    if (!*begin) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(begin, &end);
    if (end == begin || *end != '\0') return std::nullopt;
    return v;  // subnormals (ERANGE) are kept as read
}

void DrawPanels(InspectorState& s, PanelState& p, const PairReport& r, double ui) {
    const ImGuiIO& io = ImGui::GetIO();
    const float width = float(kPanelWidth * ui);
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x - width, 0));
    ImGui::SetNextWindowSize(ImVec2(width, io.DisplaySize.y));
    ImGui::Begin("boxbed-inspect", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoTitleBar);
    Summary(s, r);
    BoxPanel(s, p, 0);
    BoxPanel(s, p, 1);
    ContactsTable(r);
    FacesTable(r);
    StagesPanel(s, r);
    GroundTruth(s, r);
    CasesPanel(s, p);
    SweepPanel(s, p, ui);
    ImGui::TextDisabled("H or F1: help");
    ImGui::End();
}

}  // namespace boxbed
