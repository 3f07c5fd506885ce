/*
 * Draws the Lab's collapsing section: the run's settings and rules, the Run or Cancel row with the
 * session's progress, and the results table followed by the chosen cell's worst pairs.
 * DrawLabPanel clears `layout` each frame, then Settings, RunRow and Results append the rectangles
 * of what they drew, so the layout holds only this frame's clickable parts. Changes to the
 * inspector's state leave as events in `out`, and a run is only asked for through `lab.request`.
 * While the session is busy, the run's fields and the rules' edits are disabled, but the overlay
 * choice stays live.
 */
#include <boxbed/inspect/ui/InspectLabPanel.hpp>

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include <boxbed/view/Marks.hpp>
#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabTable.hpp>

namespace boxbed {

namespace {

// The part of `r` inside `view`; empty when none is.
LabRect InView(LabRect r, const LabRect& view) {
    // Each edge is clamped to the view. Example: r {0,0,50,20} in view {30,10,100,100} gives
    // {30,10,50,20}; an r wholly outside ends with x0 >= x1 or y0 >= y1.
    r.x0 = std::max(r.x0, view.x0), r.y0 = std::max(r.y0, view.y0);
    r.x1 = std::min(r.x1, view.x1), r.y1 = std::min(r.y1, view.y1);
    // An empty result comes back as the default rect, whatever its clamped corners were.
    return r.empty() ? LabRect{} : r;
}

// The rectangle of the item drawn last, in screen pixels, so it must be taken straight after that
// item.
LabRect LastItem() {
    const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
    return LabRect{lo.x, lo.y, hi.x, hi.y};
}

// The table's columns are the lab's metrics, as its one list describes
// them; a click on one with worst pairs lists them.
bool Listed(const LabMetricInfo& m) {
    // Only count and distribution metrics keep worst pairs; the other kinds' cells are plain text,
    // not clickable.
    return m.kind == LabMetricInfo::Count || m.kind == LabMetricInfo::Distribution;
}

// A cell's text: the table's own, with a miss's share of the overlapping pairs.
std::string CellText(const LabSummary& s, const LabMetricInfo& m) {
    std::string text = LabMetricCell(s, m);
    // The share is added only where the metric applies and some pair overlapped, so it never
    // divides by zero. Example: 3 missed of 200 overlapping adds 1.5 as a percent.
    if (std::string_view(m.json) == "missed" && LabMetricApplies(s.contender, m) && s.overlapping > 0)
        text += " (" + LabShown(100.0 * double(s.missed) / double(s.overlapping)) + "%)";
    return text;
}

std::string CellTip(const LabSummary& s, const LabMetricInfo& m) {
    std::string tip = std::string(m.title) + ": " + m.meaning + " (" + m.unit + ")";
    // A contender the metric doesn't apply to gets just the reason, with no figures.
    if (!LabMetricApplies(s.contender, m)) return tip + "\n" + s.contender.name + " gives nothing it could judge";
    // Quantiles only for a distribution that holds at least one pair.
    if (const LabDistribution* d = LabMetricDistribution(s, m); d && d->n > 0)
        tip += "\np50 " + ShownDouble(LabDistributionQuantile(*d, 0.5)) + ", p99 " +
               ShownDouble(LabDistributionQuantile(*d, 0.99)) + ", max " + ShownDouble(d->max) + ", over " +
               std::to_string(d->n) + " pairs";
    // Time metrics add the spread of the rounds when any pair was timed.
    if (m.kind == LabMetricInfo::Time && s.timedPairs > 0)
        tip += "\nthe median of the rounds; fastest " + LabShown(s.nsLow) + ", slowest " + LabShown(s.nsHigh);
    if (Listed(m)) {
        // The worst lists are keyed by the metric's json name; a missing key counts as none.
        const auto w = s.worst.find(m.json);
        const std::size_t n = w == s.worst.end() ? 0 : w->second.size();
        tip += n ? "\nclick: its " + std::to_string(n) + " worst pairs" : "\nno pairs listed";
    }
    return tip;
}

void Settings(const InspectorState& s, LabPanelState& lab, double ui, bool busy, std::vector<InspectEvent>& out) {
    ImGui::BeginDisabled(busy);
    ImGui::TextUnformatted("families");
    for (std::size_t i = 0; i < kLabFamilies.size(); ++i) {
        // Three checkboxes a row: i % 3 picks the column, at 0, 120 or 240 scaled by `ui`, so i =
        // 4 sits at 120 on the second row.
        if (i % 3 != 0) ImGui::SameLine(float((i % 3) * 120 * ui));
        bool on = lab.families[i];
        if (ImGui::Checkbox(LabFamilyName(kLabFamilies[i]), &on)) lab.families[i] = on;
    }
    // Copied into a local of the widget's type; the clamp turns zero or a negative count into 1.
    long long count = lab.count;
    ImGui::SetNextItemWidth(float(120 * ui));
    if (ImGui::InputScalar("pairs per family", ImGuiDataType_S64, &count)) lab.count = std::max<long long>(count, 1);
    // The seed likewise goes through a 64-bit unsigned local, written back only when the field
    // changes.
    unsigned long long seed = lab.seed;
    ImGui::SetNextItemWidth(float(120 * ui));
    if (ImGui::InputScalar("seed", ImGuiDataType_U64, &seed)) lab.seed = seed;
    ImGui::Checkbox("core", &lab.core);
    ImGui::SameLine();
    // The chipmunk contender can only be chosen when it was built in; otherwise a disabled note
    // stands in its place.
    if (LabContenderBuiltIn("chipmunk")) {
        ImGui::Checkbox("chipmunk", &lab.chipmunk);
    } else {
        ImGui::TextDisabled("chipmunk: not built");
    }
    ImGui::EndDisabled();

    // The rules: one field each, REL,ABS,SCALE; the chosen one is overlaid.
    ImGui::TextUnformatted("rules (REL,ABS,SCALE: own, larger, smaller, none)");
    // Removal waits till the loop ends, so erasing never shifts the indices the loop and the IDs
    // still use; size() means none.
    std::size_t remove = lab.rules.size();
    for (std::size_t i = 0; i < lab.rules.size(); ++i) {
        // Each rules row gets its own ID, so its radio, field and button don't collide with the
        // other rows'.
        ImGui::PushID(int(i));
        // The radio sits outside the disabled block, so the overlay can change during a run.
        if (ImGui::RadioButton("##overlay", LabPanelOverlaid(lab, s, i)))
            if (auto e = LabPanelOverlayEvent(lab, i)) out.push_back(std::move(*e));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("overlay these rules on the canvas (R)");
        ImGui::SameLine();
        ImGui::BeginDisabled(busy);
        ImGui::SetNextItemWidth(float(150 * ui));
        const std::string label = "rules" + std::to_string(i + 1);
        // Typed into a draft, read when committed (Enter, or leaving the
        // field): the field stays what it was, the overlay's or not, till then.
        const bool editing = lab.editing == std::int32_t(i);
        // A field not being edited shows a copy, so typing into it before activation never reaches
        // `lab.rules`.
        std::string shown = lab.rules[i];
        ImGui::InputText(label.c_str(), editing ? &lab.draft : &shown);
        // On activation the draft starts from the stored rules.
        if (ImGui::IsItemActivated()) {
            lab.editing = std::int32_t(i);
            lab.draft = lab.rules[i];
        }
        // Only the field being edited commits: the draft is moved out, left empty, and the commit
        // may yield an event for the reducer.
        if (ImGui::IsItemDeactivated() && editing) {
            lab.editing = -1;
            if (auto e = LabPanelCommitRules(lab, s, i, std::exchange(lab.draft, std::string())))
                out.push_back(std::move(*e));
        }
        ImGui::SameLine();
        // Only records the row; the erase happens after the loop.
        if (ImGui::SmallButton("x")) remove = i;
        ImGui::EndDisabled();
        std::string why;
        // A parse failure shows its reason under the field, whether or not the field is disabled.
        if (!ParseFaceChoiceRules(lab.rules[i], &why)) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.45f, 0.45f, 1));
            ImGui::TextWrapped("%s", why.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::PopID();
    }
    // `editing` is cleared with the erase, since the index it holds may now name another row.
    if (remove < lab.rules.size()) {
        lab.rules.erase(lab.rules.begin() + std::ptrdiff_t(remove));
        lab.editing = -1;
    }
    ImGui::BeginDisabled(busy);
    // New rules start from a fixed default the user then edits.
    if (ImGui::SmallButton("add rules")) lab.rules.push_back("1.02,0.01,larger");
    ImGui::EndDisabled();
    ImGui::SameLine();
    bool shown = s.rulesShown;
    // The overlay goes through the reducer as an R key event instead of writing `rulesShown`.
    if (ImGui::Checkbox("overlay (R)", &shown)) {
        InspectEvent e;
        e.kind = InspectEventKind::Key;
        e.key = 'R';
        out.push_back(std::move(e));
    }
}

void RunRow(LabPanelState& lab, const LabSession& session, LabPanelLayout& layout, bool busy) {
    // Each button's rect is taken even when not clicked, so the layout always has the one on show.
    if (!busy) {
        const bool run = ImGui::Button("Run");
        layout.run = LastItem();
        if (run) lab.request = LabRequest::Run;
    } else {
        const bool cancel = ImGui::Button("Cancel");
        layout.cancel = LastItem();
        if (cancel) lab.request = LabRequest::Cancel;
        ImGui::SameLine();
        const LabSessionCount c = LabSessionProgress(session);
        const std::string over = std::to_string(c.done) + " / " + std::to_string(c.total);
        // Width -1 fills the rest of the row; the bar's text is "done / total".
        ImGui::ProgressBar(float(LabSessionFraction(session)), ImVec2(-1, 0), over.c_str());
    }
    if (!lab.problem.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 0.45f, 0.45f, 1));
        ImGui::TextWrapped("%s", lab.problem.c_str());
        ImGui::PopStyleColor();
    }
}

void Results(LabPanelState& lab, LabPanelLayout& layout, double ui, std::vector<InspectEvent>& out) {
    // Nothing shows before the first run.
    if (!lab.ran) return;
    const std::vector<LabSummary>& rows = lab.result.summaries;
    std::int64_t pairs = 0;
    for (const LabSummary& r : rows) pairs += r.pairs;
    ImGui::TextWrapped("%s%d rows, %lld pairs judged", lab.result.cancelled ? "cancelled: " : "", int(rows.size()),
                       static_cast<long long>(pairs));
    // With no rows only the count line shows.
    if (rows.empty()) return;
    constexpr int kFixed = 3;  // family, contender, pairs
    const int columns = kFixed + int(kLabMetrics.size());
    const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg;
    const float rowHeight = ImGui::GetTextLineHeightWithSpacing() + 2;
    // Room for the rows plus two (header and slack) and 20 px scaled, capped at 320 scaled.
    // Example: 5 rows at 19 px, ui 1: 7 * 19 + 20 = 153, under the cap.
    const float height = std::min(float(rows.size() + 2) * rowHeight + float(20 * ui), float(320 * ui));
    if (ImGui::BeginTable("lab", columns, flags, ImVec2(0, height))) {
        // The family and contender stay in view while the metrics scroll.
        ImGui::TableSetupScrollFreeze(2, 1);
        ImGui::TableSetupColumn("family");
        ImGui::TableSetupColumn("contender");
        ImGui::TableSetupColumn("pairs");
        for (const LabMetricInfo& m : kLabMetrics) ImGui::TableSetupColumn(m.column);
        ImGui::TableHeadersRow();
        // Where a metric's cell shows: right of the frozen columns, below
        // the frozen header, within the table.
        const ImGuiTable* table = ImGui::GetCurrentTable();
        // Left edge: past the frozen contender column; top edge: the header row's bottom, which is
        // the last item after TableHeadersRow.
        const LabRect view{std::max(table->InnerClipRect.Min.x, table->Columns[1].ClipRect.Max.x),
                           std::max(table->InnerClipRect.Min.y, ImGui::GetItemRectMax().y), table->InnerClipRect.Max.x,
                           table->InnerClipRect.Max.y};
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const LabSummary& r = rows[i];
            ImGui::PushID(int(i));
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(SafeText(r.family).c_str());
            // One family rect per row, in row order.
            layout.families.push_back(LastItem());
            ImGui::TableNextColumn();
            // The contender's colour is 0 to 255 per channel; ImGui wants 0 to 1.
            const LabColour c = r.contender.colour;
            ImGui::TextColored(ImVec4(float(c.r) / 255, float(c.g) / 255, float(c.b) / 255, 1), "%s",
                               SafeText(r.contender.name).c_str());
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s%s%s", SafeText(r.contender.description).c_str(),
                                  r.contender.options.empty() ? "" : "\noptions ",
                                  SafeText(r.contender.options).c_str());
            ImGui::TableNextColumn();
            ImGui::Text("%lld", static_cast<long long>(r.pairs));
            for (const LabMetricInfo& m : kLabMetrics) {
                // A column scrolled out of view is not drawn; its place is
                // empty, so that only cells that show are clicked.
                if (!ImGui::TableNextColumn()) {
                    // A hidden listed cell still gets an entry with an empty rect, so `cells`
                    // keeps one entry per listed metric per row.
                    if (Listed(m)) layout.cells.push_back({LabCell{std::int32_t(i), m.json}, LabRect{}});
                    continue;
                }
                // The "##" suffix keeps the ID of each Selectable apart when two cells read the
                // same.
                const std::string text = CellText(r, m) + "##" + m.json;
                if (Listed(m)) {
                    const bool chosen = lab.cell.row == std::int32_t(i) && lab.cell.metric == m.json;
                    // A click on a cell makes it the chosen one; the list below then shows its
                    // pairs.
                    if (ImGui::Selectable(text.c_str(), chosen)) lab.cell = LabCell{std::int32_t(i), m.json};
                    layout.cells.push_back({LabCell{std::int32_t(i), m.json}, InView(LastItem(), view)});
                } else {
                    // The plain cell's text, without the ID suffix, which only a Selectable would
                    // strip.
                    ImGui::TextUnformatted(CellText(r, m).c_str());
                }
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", CellTip(r, m).c_str());
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
        // After EndTable the last item is the table as a whole.
        layout.table = LastItem();
    }
    // The chosen cell's worst pairs; a click opens one on the canvas.
    if (lab.cell.row < 0 || lab.cell.row >= std::int32_t(rows.size())) return;
    const LabSummary& r = rows[std::size_t(lab.cell.row)];
    const std::vector<LabWorst>& worst = LabPanelWorst(lab);
    ImGui::TextWrapped("worst %s, %s, %s:", lab.cell.metric.c_str(), SafeText(r.family).c_str(),
                       SafeText(r.contender.name).c_str());
    if (worst.empty()) {
        ImGui::TextDisabled("none");
        return;
    }
    for (std::size_t k = 0; k < worst.size(); ++k) {
        // The pair's own value, named by its metric (not the column's quantile).
        const LabMetricInfo* metric = LabMetricNamed(lab.cell.metric);
        const std::string label = std::string(metric ? metric->title : lab.cell.metric.c_str()) + " " +
                                  ShownDouble(worst[k].value) + "  " + LabWorstOrigin(worst[k]) + "##worst" + std::to_string(k);
        const bool open = ImGui::Selectable(label.c_str());
        layout.worst.push_back(LastItem());
        // Opening a pair is an event for the reducer, when LabPanelWorstEvent gives one.
        if (open)
            if (auto e = LabPanelWorstEvent(lab, k)) out.push_back(std::move(*e));
        if (ImGui::IsItemHovered()) {
            // The case line is long: wrapped, so that all of it shows.
            ImGui::BeginTooltip();
            ImGui::PushTextWrapPos(ImGui::GetFontSize() * 30);
            ImGui::TextUnformatted(worst[k].caseLine.c_str());
            ImGui::TextDisabled("click: open it on the canvas; C then copies it");
            ImGui::PopTextWrapPos();
            ImGui::EndTooltip();
        }
    }
}

}  // namespace

void DrawLabPanel(const InspectorState& s, LabPanelState& lab, const LabSession& session, LabPanelLayout& layout,
                  double ui, std::vector<InspectEvent>& out) {
    layout = {};
    const bool open = ImGui::CollapsingHeader("Lab");
    layout.header = LastItem();
    if (!open) return;
    ImGui::PushID("lab");
    const bool busy = LabSessionBusy(session);
    Settings(s, lab, ui, busy, out);
    RunRow(lab, session, layout, busy);
    Results(lab, layout, ui, out);
    ImGui::PopID();
}

}  // namespace boxbed
