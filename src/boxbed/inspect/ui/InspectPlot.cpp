#include <boxbed/inspect/ui/InspectPlot.hpp>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <boxbed/view/Axis.hpp>
#include <boxbed/view/Marks.hpp>
#include <boxbed/view/Palette.hpp>

namespace boxbed {

namespace {

ImU32 Color(Rgba c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// Every line of the plot is axis-aligned, and drawn as a filled rectangle of
// whole pixels: a stroke's anti-aliasing would spread it over two rows on one
// renderer and not on another, and the picture would depend on where the
// labels' widths put the frame.
float Snap(float v) { return std::floor(v + 0.5f); }

// A horizontal line `width` pixels thick through row y, from x0 to x1.
void HLine(ImDrawList* dl, float x0, float x1, float y, ImU32 colour, float width = 1) {
    const float y0 = y - std::floor((width - 1) / 2);
    dl->AddRectFilled(ImVec2(std::min(x0, x1), y0), ImVec2(std::max(x0, x1) + 1, y0 + width), colour);
}
// A vertical line `width` pixels thick through column x, from y0 to y1.
void VLine(ImDrawList* dl, float x, float y0, float y1, ImU32 colour, float width = 1) {
    const float x0 = x - std::floor((width - 1) / 2);
    dl->AddRectFilled(ImVec2(x0, std::min(y0, y1)), ImVec2(x0 + width, std::max(y0, y1) + 1), colour);
}

float TextWidth(const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; }

// The frame's height: tall enough for every named level to have its own line.
float PlotHeight(const SweepPlot& plot, double uiScale) {
    const float line = ImGui::GetTextLineHeight();
    return std::max(60 * float(uiScale), plot.levels.empty() ? 0.0f : float(plot.levels.size()) * line * 1.15f);
}

// X ticks whose labels fit side by side: fewer until they do (a few tries,
// each with at most half as many ticks).
std::vector<AxisTick> XTicks(double first, double last, float width, float gap) {
    int most = std::max(2, int(width / (gap * 4)));
    std::vector<AxisTick> ticks;
    for (int tries = 0; tries < 8; ++tries) {
        ticks = AxisTicks(first, last, most);
        float widest = 0;
        for (const AxisTick& t : ticks) widest = std::max(widest, TextWidth(t.label));
        if (ticks.size() <= 1 || float(ticks.size()) * (widest + 2 * gap) <= width || most <= 2) break;
        most = std::max(2, most / 2);
    }
    return ticks;
}

float YLabelsWidth(const SweepPlot& plot, double uiScale) {
    const float line = ImGui::GetTextLineHeight();
    const bool levels = !plot.levels.empty();
    const float plotHeight = PlotHeight(plot, uiScale);
    const std::vector<AxisTick> yTicks =
        levels ? plot.levels : AxisTicks(plot.range.lo, plot.range.hi, std::max(3, int(plotHeight / (line * 1.4f))));
    float widest = 0;
    for (const AxisTick& t : yTicks) widest = std::max(widest, TextWidth(t.label));
    return widest;
}

}  // namespace

float SweepPlotX(const SweepPlotFrame& f, std::size_t count, std::size_t i) {
    const float width = std::max(1.0f, f.right - f.left);
    return count <= 1 ? f.left + width / 2 : f.left + float(double(i) / double(count - 1)) * width;
}

std::optional<std::size_t> DrawSweepPlot(const char* id, const SweepPlot& plot, const std::vector<SweepSample>& samples,
                                         double current, double uiScale, float sharedLabels, SweepPlotFrame* frame) {
    const float s = float(uiScale);
    const float line = ImGui::GetTextLineHeight();
    const float gap = 6 * s;
    ImGui::TextWrapped("%s", plot.name.c_str());

    const std::size_t n = std::min(samples.size(), plot.values.size());
    const double lo = plot.range.lo, hi = plot.range.hi;
    const bool levels = !plot.levels.empty();
    const float plotHeight = PlotHeight(plot, uiScale);
    std::vector<AxisTick> yTicks = levels ? plot.levels : AxisTicks(lo, hi, std::max(3, int(plotHeight / (line * 1.4f))));
    const float yLabels = sharedLabels >= 0 ? sharedLabels : YLabelsWidth(plot, uiScale);

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, yLabels + 60 * s);
    const float height = line * 0.5f + plotHeight + 4 * s + line + 2 * s;
    ImGui::InvisibleButton(id, ImVec2(width, height));
    const bool hovered = ImGui::IsItemHovered();
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);

    // The plot's frame: y labels to its left, x labels under it; half a line
    // above it so that the top label is not cut.
    const float left = Snap(origin.x + yLabels + gap), right = Snap(origin.x + width - gap);
    const float top = Snap(origin.y + line * 0.5f), bottom = Snap(top + plotHeight);
    const float plotWidth = std::max(1.0f, right - left);
    if (frame) *frame = SweepPlotFrame{left, right, top, bottom};
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 faint = ImGui::GetColorU32(ImGuiCol_TextDisabled);
    const ImU32 grid = ImGui::GetColorU32(ImGuiCol_Border);
    dl->AddRectFilled(ImVec2(left, top), ImVec2(right, bottom), ImGui::GetColorU32(ImGuiCol_FrameBg));

    auto yAt = [&](double v) { return float(double(bottom) - (v - lo) / (hi - lo) * double(bottom - top)); };
    const SweepPlotFrame placed{left, right, top, bottom};
    auto xAtIndex = [&](std::size_t i) { return SweepPlotX(placed, n, i); };

    // The y axis: a tick, its label and a faint grid line at each level.
    for (const AxisTick& t : yTicks) {
        const float y = Snap(yAt(t.value));
        if (!(y >= top && y <= bottom)) continue;
        HLine(dl, left, right, y, grid);
        HLine(dl, left - Snap(3 * s), left, y, text);
        dl->AddText(ImVec2(left - gap * 0.5f - TextWidth(t.label), y - line / 2), text, t.label.c_str());
    }

    // The x axis: the swept parameter's values, placed by value.
    const double first = n ? double(samples.front().value) : 0, last = n ? double(samples[n - 1].value) : 0;
    const std::vector<AxisTick> xTicks = XTicks(first, last, plotWidth, gap);
    for (const AxisTick& t : xTicks) {
        const double f = SweepFraction(first, last, t.value);
        const float x = Snap(std::isfinite(f) ? left + float(f) * plotWidth : left + plotWidth / 2);
        if (!(x >= left && x <= right)) continue;
        VLine(dl, x, bottom, bottom + Snap(3 * s), text);
        const float w = TextWidth(t.label);
        const float at = std::clamp(x - w / 2, origin.x, origin.x + width - w);
        dl->AddText(ImVec2(at, bottom + 3 * s), text, t.label.c_str());
    }
    VLine(dl, left, top, bottom, text);
    HLine(dl, left, right, bottom, text);

    // The data, one pixel column at a time: a vertical stroke over the
    // column's values, joined to the next column; a gap where a value is
    // missing (NaN). Bounded by the sample count, whatever the values.
    dl->PushClipRect(ImVec2(left, top - 1), ImVec2(right + 1, bottom + 1), true);
    const ImU32 data = ImGui::GetColorU32(ImGuiCol_PlotLines);
    const float thick = std::max(1.0f, std::floor(1.5f * s));
    bool open = false;
    float column = 0, colLo = 0, colHi = 0, lastY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = plot.values[i];
        if (!std::isfinite(v)) {
            if (open) VLine(dl, column, colLo, colHi, data, thick);
            open = false;
            continue;
        }
        const float x = std::floor(xAtIndex(i)), y = Snap(std::clamp(yAt(v), top - 2, bottom + 2));
        if (open && x == column) {
            colLo = std::min(colLo, y), colHi = std::max(colHi, y);
        } else {
            if (open) {
                // The column's values, then the step to the next column:
                // across at the last value, up or down at the new column.
                VLine(dl, column, colLo, colHi, data, thick);
                HLine(dl, column, x, lastY, data, thick);
                VLine(dl, x, lastY, y, data, thick);
            }
            column = x, colLo = colHi = y, open = true;
        }
        lastY = y;
    }
    if (open) VLine(dl, column, colLo, colHi, data, thick);

    // The changes: a mark across the frame between the step before and the
    // step that differs.
    for (const std::size_t i : plot.changes) {
        if (i == 0 || i >= n) continue;
        const float x = std::floor((xAtIndex(i - 1) + xAtIndex(i)) / 2);
        VLine(dl, x, top, bottom, Color(kSweepChangeMark), std::max(2.0f, std::floor(2 * s)));
    }

    // The current value of the swept parameter: whole pixel columns, so that
    // it is one solid colour at any scale.
    const double now = SweepFraction(first, last, current);
    if (now >= 0 && now <= 1) {
        const float w = std::max(1.0f, Snap(1.5f * s));
        const float x = std::floor(left + float(now) * plotWidth - w / 2 + 0.5f);
        dl->AddRectFilled(ImVec2(x, top), ImVec2(x + w, bottom), Color(Palette::SweepMarker));
    }
    dl->PopClipRect();

    if (n == 0) return std::nullopt;
    const float mouseX = ImGui::GetIO().MousePos.x;
    const std::size_t under = SweepIndexAt(n, double((mouseX - left) / plotWidth));
    if (hovered) {
        // The readout: a thin line at the sample under the pointer and its
        // value, beside the line, inside the frame.
        const float x = Snap(xAtIndex(under));
        VLine(dl, x, top, bottom, faint);
        const std::string readout =
            "at " + ShownSingle(samples[under].value) + ": " + SweepReadout(plot.kind, samples[under]);
        const float w = TextWidth(readout);
        float at = x + gap;
        if (at + w > right) at = x - gap - w;
        at = std::max(at, origin.x);
        dl->AddRectFilled(ImVec2(at - 2 * s, top + 1), ImVec2(at + w + 2 * s, top + 1 + line),
                          Color(Palette::LabelBack));
        dl->AddText(ImVec2(at, top + 1), text, readout.c_str());
    }
    if (clicked) return under;
    return std::nullopt;
}

std::optional<std::size_t> DrawSweepPlots(const char* id, const std::vector<SweepPlot>& plots,
                                          const std::vector<SweepSample>& samples, double current, double uiScale,
                                          std::vector<SweepPlotFrame>* frames) {
    // One left margin for all: each plot's own would start its x axis where
    // its y labels end, and a step would lie at another x in each.
    float labels = 0;
    for (const SweepPlot& p : plots) labels = std::max(labels, YLabelsWidth(p, uiScale));
    if (frames) frames->assign(plots.size(), SweepPlotFrame{});
    std::optional<std::size_t> clicked;
    for (std::size_t k = 0; k < plots.size(); ++k) {
        ImGui::PushID(int(k));
        const std::string plotId = std::string(id) + std::to_string(k);
        if (const auto i = DrawSweepPlot(plotId.c_str(), plots[k], samples, current, uiScale, labels,
                                         frames ? &(*frames)[k] : nullptr))
            clicked = i;
        ImGui::PopID();
    }
    return clicked;
}

}  // namespace boxbed
