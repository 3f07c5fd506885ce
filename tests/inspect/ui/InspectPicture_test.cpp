// The batch pictures and the labels under the real font: a far pair is
// drawn and the drawing ends, the caption says where the case came from,
// and the layout's rectangles hold the text as the font draws it.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <boxbed/inspect/ui/InspectCanvas.hpp>
#include <boxbed/inspect/ui/InspectPanels.hpp>
#include <boxbed/inspect/ui/InspectPicture.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/InspectView.hpp>

using namespace boxbed;

namespace {

std::array<Body, 2> Pair(float ax, float ay, float aAngle, float aw, float ah, float bx, float by, float bAngle, float bw,
                         float bh) {
    return {InspectBox({ax, ay}, aAngle, {aw, ah}, kInspectMassA), InspectBox({bx, by}, bAngle, {bw, bh}, kInspectMassB)};
}

// The sixth committed case: a 1 x 1 box at 45 degrees resting on a 20 x 2 one.
std::array<Body, 2> SixthCase() { return Pair(0, 0, 0, 20, 2, 0.3f, 0.9f, 0.7853982f, 1, 1); }

int BrightPixels(const RgbImage& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = &img.rgb[(std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 3];
            n += p[0] > 150 && p[1] > 150 && p[2] > 150;
        }
    return n;
}

TEST(InspectPicture, FarPairsAreDrawnAndTheDrawingEnds) {
    for (const auto& pair : {Pair(1e15f, 1e15f, 0, 1, 1, 1e15f, 1e15f, 0, 1, 1), Pair(1e20f, 1e20f, 0, 1, 1, 1e20f, 1e20f, 0, 1, 1),
                             Pair(3e38f, 3e38f, 0, 1, 1, 3e38f, 3e38f, 0, 1, 1), Pair(0, 0, 0, 1, 1, -3e38f, 3e38f, 1, 3e38f, 1)}) {
        const RgbImage img = DrawCasePicture(MakePairReport(pair), "far.txt:1");
        ASSERT_EQ(img.width, kPictureWidth);
        ASSERT_EQ(img.height, kPictureHeight);
        EXPECT_GT(BrightPixels(img, 0, 0, 300, 40), 20) << "the note in the top-left corner";
    }
}

TEST(InspectPicture, TheCaptionSaysWhereTheCaseCameFrom) {
    const PairReport r = MakePairReport(InspectDefaultPair());
    const RgbImage a = DrawCasePicture(r, "cases.txt:3");
    const RgbImage b = DrawCasePicture(r, "another/folder/with/a/longer/name/cases.txt:123456789012");
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    // The same picture above, a different caption below.
    const std::size_t row = std::size_t(kPictureWidth) * 3;
    const std::size_t split = row * std::size_t(kPictureHeight - 40);
    EXPECT_TRUE(std::equal(a.rgb.begin(), a.rgb.begin() + std::ptrdiff_t(split), b.rgb.begin()));
    EXPECT_FALSE(std::equal(a.rgb.begin() + std::ptrdiff_t(split), a.rgb.end(), b.rgb.begin() + std::ptrdiff_t(split)));
    // A path longer than the picture is wide loses its start, and the
    // drawing ends; the caption's right part (the bar) stays as it was.
    const RgbImage c = DrawCasePicture(r, std::string(100000, 'x') + "/cases.txt:3");
    ASSERT_EQ(c.rgb.size(), a.rgb.size());
    const auto right = [&](const RgbImage& img) {
        std::vector<std::uint8_t> px;
        for (int y = kPictureHeight - 28; y < kPictureHeight; ++y)
            for (int x = kPictureWidth - 200; x < kPictureWidth; ++x)
                for (int k = 0; k < 3; ++k) px.push_back(img.rgb[(std::size_t(y) * kPictureWidth + std::size_t(x)) * 3 + std::size_t(k)]);
        return px;
    };
    EXPECT_EQ(right(c), right(a));
    // Text on the left, the scale bar and its length on the right.
    EXPECT_GT(BrightPixels(a, 0, kPictureHeight - 28, 300, kPictureHeight), 100);
    EXPECT_GT(BrightPixels(a, kPictureWidth - 250, kPictureHeight - 28, kPictureWidth, kPictureHeight), 60);
}

class RealFont : public testing::Test {
protected:
    void SetUp() override {
        CreateInspectContext(scale);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 700);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        ImGui::NewFrame();
    }
    void TearDown() override {
        ImGui::EndFrame();
        DestroyInspectContext();
    }
    double scale = 1;
};

TEST_F(RealFont, GreyTextReadsOnEveryGroundOfThePanels) {
    const ImVec4* colours = ImGui::GetStyle().Colors;
    const auto rgba = [](const ImVec4& c) {
        return Rgba{std::uint8_t(std::lround(c.x * 255)), std::uint8_t(std::lround(c.y * 255)),
                    std::uint8_t(std::lround(c.z * 255)), std::uint8_t(std::lround(c.w * 255))};
    };
    const Rgba window = Blend(rgba(colours[ImGuiCol_WindowBg]), Palette::Background);
    for (const auto& [name, ground] : {std::pair{"the panel", window}, std::pair{"a highlighted row", kRowHighlight}}) {
        EXPECT_GE(ContrastRatio(rgba(colours[ImGuiCol_TextDisabled]), ground), 3.0) << "grey text on " << name;
        EXPECT_GE(ContrastRatio(rgba(colours[ImGuiCol_Text]), ground), 4.5) << "text on " << name;
    }
}

TEST_F(RealFont, LabelsHoldTheirTextAndNeverOverlap) {
    const TextMeasure font = ImGuiTextMeasure();
    // The last: B a fiftieth of A, drawn with an inset.
    for (const auto& pair : {InspectDefaultPair(), SixthCase(), Pair(0, 0, 0.2f, 20, 20, 9.9f, 1, 0.3f, 0.4f, 0.4f)}) {
        SceneInput in;
        in.canvas = {0, 0, 620, 700};
        in.camera = CameraFit(in.camera, in.canvas, pair);
        in.measure = font;
        const Scene s = BuildScene(in, MakePairReport(pair));
        std::vector<const SceneItem*> labels;
        for (const SceneItem& it : s.items)
            if (it.kind == SceneKind::Label || it.kind == SceneKind::Note || it.kind == SceneKind::Banner)
                labels.push_back(&it);
        ASSERT_GT(labels.size(), 10u);
        for (const char* compass : {"+x", "+y", "+angle"})
            EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [&](const SceneItem* l) { return l->text == compass; }), 1)
                << compass;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const SceneItem& l = *labels[i];
            const DPoint t = font(l.text);
            EXPECT_GE(l.rect.x1 - l.rect.x0, t.x) << l.text;
            EXPECT_GE(l.rect.y1 - l.rect.y0, t.y) << l.text;
            // The estimate the tests use is no smaller than the font.
            const DPoint e = EstimateTextSize(l.text, 1);
            EXPECT_GE(e.x, t.x) << l.text;
            EXPECT_GE(e.y, t.y) << l.text;
            for (std::size_t j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(RectsOverlap(l.rect, labels[j]->rect)) << l.text << " and " << labels[j]->text;
        }
    }
}

}  // namespace
