// A sweep's plot drawn off screen as the window draws it, and read back as
// pixels: the marker stands at the current value, the data at its levels,
// and a click opens the step under the pointer.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include <boxbed/inspect/ui/InspectCanvas.hpp>
#include <boxbed/view/Palette.hpp>
#include <boxbed/inspect/ui/InspectPicture.hpp>
#include <boxbed/inspect/ui/InspectPlot.hpp>

using namespace boxbed;

namespace {

constexpr int kWidth = 420, kHeight = 200;

struct Pixel {
    int r, g, b;
};

Pixel At(const RgbImage& img, int x, int y) {
    const std::size_t i = (std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 3;
    return {img.rgb[i], img.rgb[i + 1], img.rgb[i + 2]};
}

// Draws `plot` alone in a window filling a small surface, for a few frames
// with the mouse at `mouse` (pressed in the last frame when `press`), and
// reads the last frame back. What the plot returned in the last frame goes
// to `clicked`.
RgbImage Draw(const SweepPlot& plot, const std::vector<SweepSample>& samples, double current, ImVec2 mouse, bool press,
              std::optional<std::size_t>* clicked = nullptr) {
    return DrawOffscreen(kWidth, kHeight, 3, [&](int frame) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("plot", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        const auto got = DrawSweepPlot("##plot", plot, samples, current, 1.0);
        if (clicked) *clicked = got;
        ImGui::End();
        // ImGui reads its input as a frame begins: what is set here is the
        // next frame's (the pointer from the second frame on, the press in
        // the last).
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = press && frame + 1 == 2;
    });
}

int Key(Pixel p) { return (p.r << 16) | (p.g << 8) | p.b; }

// The plot frame's fill: the commonest colour but the window's own.
int FillColour(const RgbImage& img) {
    const int background = Key(At(img, img.width / 2, img.height - 6));  // under the plot
    std::map<int, int> counts;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) ++counts[Key(At(img, x, y))];
    int fill = 0, most = 0;
    for (const auto& [colour, n] : counts)
        if (colour != background && n > most) fill = colour, most = n;
    return fill;
}

// The frame: the first and last pixels of its fill, across and down.
struct Frame {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    int Row() const { return top + (bottom - top) / 3; }  // where no level of the count lies
};
Frame FindFrame(const RgbImage& img) {
    const int fill = FillColour(img);
    Frame f;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (Key(At(img, x, y)) == fill) {
                f.left = std::min(f.left, x), f.right = std::max(f.right, x);
                f.top = std::min(f.top, y), f.bottom = std::max(f.bottom, y);
            }
    return f;
}

// How much of `colour` a pixel holds over the plot's fill: 0 for the fill,
// 1 for the colour, between for a pixel it partly covers; -1 for a pixel
// that is no mix of the two (another mark, text).
double Cover(Pixel p, int fill, Rgba colour) {
    const double f[3] = {double(fill >> 16), double((fill >> 8) & 0xFF), double(fill & 0xFF)};
    const double d[3] = {colour.r - f[0], colour.g - f[1], colour.b - f[2]};
    const double v[3] = {p.r - f[0], p.g - f[1], p.b - f[2]};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd;
    double off = 0;
    for (int i = 0; i < 3; ++i) off += (v[i] - t * d[i]) * (v[i] - t * d[i]);
    return std::sqrt(off) < 0.15 * std::sqrt(dd) ? t : -1;
}

// The data's colour: Dear ImGui's dark style, which the inspector uses.
Rgba DataColour() {
    const ImVec4 c = ImGuiStyle().Colors[ImGuiCol_PlotLines];
    return Rgba{std::uint8_t(std::lround(c.x * 255)), std::uint8_t(std::lround(c.y * 255)),
                std::uint8_t(std::lround(c.z * 255)), 255};
}

// Where the data line crosses column `x`: the rows it mostly covers nearest
// to `y` (it may straddle two, half each, where the renderer puts a line's
// centre on a pixel's edge), weighted by how much; -1 for none. A faint grid
// line, under half covered, is not the data.
double DataRow(const RgbImage& img, int x, int top, int bottom, double y) {
    const int fill = FillColour(img);
    const Rgba data = DataColour();
    const auto cover = [&](int row) { return Cover(At(img, x, row), fill, data); };
    int nearest = -1;
    for (int row = top; row <= bottom; ++row)
        if (cover(row) > 0.45 && (nearest < 0 || std::abs(row - y) < std::abs(nearest - y))) nearest = row;
    if (nearest < 0) return -1;
    double sum = 0, weight = 0;
    for (int row = nearest; row >= top && cover(row) > 0.45; --row) sum += row * cover(row), weight += cover(row);
    for (int row = nearest + 1; row <= bottom && cover(row) > 0.45; ++row) sum += row * cover(row), weight += cover(row);
    return sum / weight;
}

// A count plot: 2 contacts over the first half of the steps, none after.
std::vector<SweepSample> HalfTouching(std::size_t n) {
    std::vector<SweepSample> samples(n);
    for (std::size_t i = 0; i < n; ++i) {
        samples[i].value = float(-1.0 + 2.0 * double(i) / double(n - 1));
        samples[i].count = i < n / 2 ? 2 : 0;
        samples[i].axis = i < n / 2 ? 3 : 0;
        samples[i].deepest = i < n / 2 ? -0.5f : 0.0f;
    }
    return samples;
}

// How much of the marker's colour a pixel holds over the plot's fill.
double MarkerCover(Pixel p, int fill) { return Cover(p, fill, Palette::SweepMarker); }

// The marker along the frame's row: the middle of the columns it mostly
// covers, and how fully the strongest one is covered; nothing without one.
struct Marker {
    double x = -1;
    double cover = 0;
};
std::optional<Marker> FindMarker(const RgbImage& img, const Frame& f) {
    const int fill = FillColour(img);
    double sum = 0;
    int columns = 0;
    Marker m;
    for (int x = f.left; x <= f.right; ++x) {
        const double c = MarkerCover(At(img, x, f.Row()), fill);
        if (c > 0.5) sum += x, ++columns;
        m.cover = std::max(m.cover, c);
    }
    if (columns == 0) return std::nullopt;
    m.x = sum / columns;
    return m;
}

TEST(InspectPlot, TheMarkerStandsAtTheCurrentValueAndTheDataAtItsLevels) {
    const std::vector<SweepSample> samples = HalfTouching(81);
    const std::vector<SweepPlot> plots = SweepPlots(samples);
    for (const double current : {-0.5, 0.0, 0.75}) {
        const RgbImage img = Draw(plots[0], samples, current, ImVec2(-100, -100), false);
        ASSERT_EQ(img.width, kWidth);
        const Frame f = FindFrame(img);
        ASSERT_GT(f.right - f.left, 200) << "the plot spans most of the panel's width";
        const std::optional<Marker> marker = FindMarker(img, f);
        ASSERT_TRUE(marker) << "current " << current;
        const double want = f.left + (current + 1) / 2 * (f.right + 1 - f.left);
        EXPECT_NEAR(marker->x, want, 2.5) << "current " << current;
        EXPECT_GT(marker->cover, 0.95) << "the marker lies on whole pixels, current " << current;
    }
    // Two contacts over the first half: the line at level 2 there, at 0
    // after. The count's axis runs from -0.25 to 2.25.
    const RgbImage img = Draw(plots[0], samples, 10, ImVec2(-100, -100), false);
    const Frame frame = FindFrame(img);
    const int top = frame.top, bottom = frame.bottom;
    for (const auto& [along, level] : {std::pair{0.1, 2.0}, {0.3, 2.0}, {0.7, 0.0}, {0.95, 0.0}}) {
        const int x = int(frame.left + along * (frame.right - frame.left));
        const double y = bottom - (level + 0.25) / 2.5 * (bottom - top);
        EXPECT_NEAR(DataRow(img, x, top, bottom, y), y, 2.5) << "at " << along << " of the way";
    }
    // No marker for a value outside the sweep.
    const RgbImage outside = Draw(plots[0], samples, 3.0, ImVec2(-100, -100), false);
    EXPECT_FALSE(FindMarker(outside, FindFrame(outside)));
}

TEST(InspectPlot, AClickOpensTheStepUnderThePointer) {
    const std::size_t n = 81;
    const std::vector<SweepSample> samples = HalfTouching(n);
    const std::vector<SweepPlot> plots = SweepPlots(samples);
    const RgbImage img = Draw(plots[2], samples, 10, ImVec2(-100, -100), false);
    const Frame f = FindFrame(img);
    const float y = float(f.Row());
    struct Row {
        double along;  // of the frame's width
        std::size_t index;
    };
    for (const Row r : {Row{0, 0}, Row{0.25, 20}, Row{0.5, 40}, Row{1, 80}}) {
        std::optional<std::size_t> clicked;
        const float x = float(f.left + r.along * (f.right - f.left));
        Draw(plots[2], samples, 10, ImVec2(x, y), true, &clicked);
        ASSERT_TRUE(clicked) << "at " << r.along;
        EXPECT_NEAR(double(*clicked), double(r.index), 1.0) << "at " << r.along;
    }
    std::optional<std::size_t> hovered;
    Draw(plots[2], samples, 10, ImVec2(float(f.left + 10), y), false, &hovered);
    EXPECT_FALSE(hovered) << "pointing is not clicking";
}

TEST(InspectPlot, DrawsOddSweepsWithoutFault) {
    // One step, no steps, values that are not finite: drawn, nothing more.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<SweepSample> one = HalfTouching(2);
    one.resize(1);
    std::vector<SweepSample> notFinite = HalfTouching(5);
    for (SweepSample& m : notFinite) m.value = std::numeric_limits<float>::quiet_NaN();
    for (const auto* samples : {&one, &notFinite}) {
        for (const SweepPlot& p : SweepPlots(*samples)) {
            std::optional<std::size_t> clicked;
            const RgbImage img = Draw(p, *samples, nan, ImVec2(kWidth / 2, kHeight / 3), true, &clicked);
            EXPECT_EQ(img.width, kWidth);
            if (clicked) {
                EXPECT_LT(*clicked, samples->size());
            }
        }
    }
    std::optional<std::size_t> clicked;
    Draw(SweepPlots({})[1], {}, 0, ImVec2(kWidth / 2, kHeight / 3), true, &clicked);
    EXPECT_FALSE(clicked) << "no step to open";
}

// The four plots stacked as the panel draws them, off screen and read back.
RgbImage DrawStack(const std::vector<SweepSample>& samples, double current, std::vector<SweepPlotFrame>& frames) {
    return DrawOffscreen(kWidth, 720, 3, [&](int) {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("plots", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
        DrawSweepPlots("##plots", SweepPlots(samples), samples, current, 1.0, &frames);
        ImGui::End();
    });
}

// The plots share one x axis: a step lies at one x in every plot, whatever
// the width of each one's y labels ("FaceBY" against "0").
TEST(InspectPlot, StackedPlotsShareOneXAxis) {
    std::vector<SweepSample> samples = HalfTouching(81);
    samples[10].deepest = -123.456f;  // wide labels on the separation's axis
    for (const double current : {-0.5, 0.25}) {
        SCOPED_TRACE(current);
        std::vector<SweepPlotFrame> frames;
        const RgbImage img = DrawStack(samples, current, frames);
        ASSERT_EQ(frames.size(), kSweepPlotCount);
        for (const SweepPlotFrame& f : frames) {
            EXPECT_EQ(f.left, frames[0].left) << "another left margin";
            EXPECT_EQ(f.right, frames[0].right) << "another width";
            EXPECT_GT(f.bottom, f.top);
            EXPECT_LE(f.bottom, float(img.height));
        }
        for (std::size_t i : {std::size_t(0), std::size_t(20), std::size_t(80)})
            for (const SweepPlotFrame& f : frames) EXPECT_EQ(SweepPlotX(f, 81, i), SweepPlotX(frames[0], 81, i));
        // The marker at the current value stands in the same pixel columns
        // in every plot, a third of the way down each frame.
        std::vector<double> xs;
        for (const SweepPlotFrame& f : frames) {
            const int row = int(f.top + (f.bottom - f.top) / 3);
            const Pixel fill = At(img, int(f.right) - 2, int(f.bottom) - 2);
            const int fillKey = Key(fill);
            double sum = 0;
            int columns = 0;
            for (int x = int(f.left); x <= int(f.right); ++x)
                if (Cover(At(img, x, row), fillKey, Palette::SweepMarker) > 0.5) sum += x, ++columns;
            ASSERT_GT(columns, 0) << "no marker in a plot";
            xs.push_back(sum / columns);
        }
        for (const double x : xs) EXPECT_EQ(x, xs[0]) << "a step at another x";
        const double want = frames[0].left + (current + 1) / 2 * (frames[0].right - frames[0].left);
        EXPECT_NEAR(xs[0], want, 2.0);
    }
}

// The features are the steps where they change: a mark between the step
// before and the one that differs, not a code drawn as a height.
TEST(InspectPlot, TheFeaturesShowAsMarksWhereTheyChange) {
    std::vector<SweepSample> samples = HalfTouching(81);
    for (std::size_t i = 0; i < 40; ++i) samples[i].features[0] = ContactFeature{1, 2, 3, 4, 0};
    for (std::size_t i = 20; i < 40; ++i) samples[i].features[0] = ContactFeature{2, 2, 3, 4, 0};
    const std::vector<SweepPlot> plots = SweepPlots(samples);
    EXPECT_EQ(plots[3].changes, std::vector<std::size_t>{20}) << "out of touch at 40 is no change";
    std::vector<SweepPlotFrame> frames;
    const RgbImage img = DrawStack(samples, 10, frames);
    const SweepPlotFrame& f = frames[3];
    const int row = int(f.top + (f.bottom - f.top) / 4);
    const int fill = Key(At(img, int(f.right) - 2, int(f.top) + 2));
    std::vector<int> marked;
    for (int x = int(f.left) + 1; x < int(f.right); ++x)
        if (Cover(At(img, x, row), fill, kSweepChangeMark) > 0.5) marked.push_back(x);
    ASSERT_FALSE(marked.empty()) << "no mark";
    const double want = (SweepPlotX(f, 81, 19) + SweepPlotX(f, 81, 20)) / 2;
    for (const int x : marked) EXPECT_NEAR(x, want, 1.5);
}

}  // namespace
