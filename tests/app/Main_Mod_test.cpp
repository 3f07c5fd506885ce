#include <boxbed/app/Main_Mod.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

using namespace boxbed;

namespace {

// The settings as the program starts: read while this file's statics are
// made, before main() and so before any test may have written them, in
// whatever order the tests run.
struct Settings {
    Bool16 running, fullScreen;
    std::int32_t width, height;
    Vec2 centre;
};
const Settings kAtStart{Running, FullScreen, ScreenWidth, ScreenHeight, ScreenCenter};

TEST(DisplaySettingsTest, AllStartAtZero) {
    EXPECT_EQ(kAtStart.running, 0);
    EXPECT_EQ(kAtStart.fullScreen, 0);
    EXPECT_EQ(kAtStart.width, 0);
    EXPECT_EQ(kAtStart.height, 0);
    EXPECT_EQ(kAtStart.centre.x, 0.0f);
    EXPECT_EQ(kAtStart.centre.y, 0.0f);
    static_assert(sizeof(Running) == 2 && sizeof(FullScreen) == 2 && sizeof(ScreenWidth) == 4);
}

struct SetupWindowTest : ::testing::Test {
    Form form{};
    void SetUp() override { FormLoad(form); }
    void TearDown() override { ToolkitReset(); }
};

TEST_F(SetupWindowTest, PositionIsTwipsAsGivenAndSizeIsPixelsConverted) {
    SetupWindow(form, 40, 20, 40, 20, "Box", kTrue16, 0x00FF00);
    EXPECT_EQ(FormLeft(form), 40.0f);  // 2 2/3 pixels
    EXPECT_EQ(FormTop(form), 20.0f);
    EXPECT_EQ(FormWidth(form), 600.0f);
    EXPECT_EQ(FormHeight(form), 300.0f);
    EXPECT_EQ(FormScaleWidth(form), 40.0f);  // now in pixels
    EXPECT_EQ(FormCaption(form), "Box");
    EXPECT_EQ(form.backColor, 0x00FF00);
}

TEST_F(SetupWindowTest, MarkersLeaveSettingsButTheRestIsAlwaysDone) {
    form.autoRedraw = kTrue16;
    const float left = FormLeft(form), width = FormWidth(form), height = FormHeight(form);
    SetupWindow(form, -1, -1, -1, -1, " ", kFalse16, -1);
    EXPECT_EQ(FormCaption(form), "Form1");
    EXPECT_EQ(FormLeft(form), left);
    EXPECT_EQ(FormWidth(form), width);
    EXPECT_EQ(FormHeight(form), height);
    EXPECT_EQ(form.backColor, kColorButtonFace);
    EXPECT_EQ(form.autoRedraw, kFalse16);
    EXPECT_EQ(form.scaleMode, kScalePixels);
    EXPECT_TRUE(form.visible);
}

TEST_F(SetupWindowTest, EmptyCaptionAndZerosAreApplied) {
    SetupWindow(form, 0, 0, 0, 0, "", kTrue16, 0);
    EXPECT_EQ(FormCaption(form), "");
    EXPECT_EQ(FormLeft(form), 0.0f);
    EXPECT_EQ(FormTop(form), 0.0f);
    EXPECT_LE(FormWidth(form), 15.0f);  // as small as a window gets: one pixel
    EXPECT_LE(FormHeight(form), 15.0f);
    EXPECT_EQ(form.backColor, 0);
}

}  // namespace
