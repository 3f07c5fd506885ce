// Mouse events through the toolkit: optional handlers, null by default, fed
// by the same pump as the keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boxbed/platform/toolkit/Toolkit.hpp>

#include "SdlEvents.hpp"

using namespace boxbed;

namespace {

// Each handler call appends one line here, in order; the fixture clears it.
std::vector<std::string> g_seen;

// Positions are truncated to whole numbers, so 11.9 would print as 11.
std::string Describe(const char* what, std::int16_t a, std::int16_t shift, float x, float y) {
    return std::string(what) + " " + std::to_string(a) + " " + std::to_string(shift) + " " +
           std::to_string(int(x)) + " " + std::to_string(int(y));
}
void OnDown(std::int16_t& b, std::int16_t& s, float& x, float& y) { g_seen.push_back(Describe("down", b, s, x, y)); }
void OnUp(std::int16_t& b, std::int16_t& s, float& x, float& y) { g_seen.push_back(Describe("up", b, s, x, y)); }
void OnMove(std::int16_t& b, std::int16_t& s, float& x, float& y) { g_seen.push_back(Describe("move", b, s, x, y)); }
void OnWheel(std::int16_t& d, std::int16_t& s, float& x, float& y) { g_seen.push_back(Describe("wheel", d, s, x, y)); }
void OnKey(std::int16_t& k, std::int16_t&) { g_seen.push_back("key " + std::to_string(k)); }

// Shows the form and pumps once, so that load and activation are over before a test starts. It
// then clears what they recorded.
struct ToolkitMouseTest : ::testing::Test {
    Form form{};
    void SetUp() override {
        g_seen.clear();
        form.caption = "mouse test";
        FormShow(form);
        DoEvents();
        g_seen.clear();
    }
    // Clears the shift state set by the positions test, so it cannot reach later tests through
    // SDL.
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        ToolkitReset();
    }

};

// With only a key handler set, the three mouse events raise nothing. The q key arrives as virtual
// key 81.
TEST_F(ToolkitMouseTest, WithoutMouseHandlersMouseEventsAreDroppedAndKeysStillArrive) {
    form.handlers.Form_KeyDown = &OnKey;
    PushMouseButton(form, true, SDL_BUTTON_LEFT, 5, 6);
    PushMouseMotion(form, SDL_BUTTON_LMASK, 7, 8);
    PushMouseWheel(form, 1, 7, 8, SDL_MOUSEWHEEL_NORMAL);
    PushKey(form, SDLK_q);
    DoEvents();
    EXPECT_EQ(g_seen, std::vector<std::string>{"key 81"});
}

// Left, right and middle map to 1, 2 and 4, and the left and right mask during motion gives 3. A
// wheel step of 2 gives 240, 120 per notch. A flipped step of 1 gives -120. X1 and a purely
// sideways wheel event raise nothing.
TEST_F(ToolkitMouseTest, ButtonsMotionAndWheelArriveInOrderInPixels) {
    form.handlers.Form_MouseDown = &OnDown;
    form.handlers.Form_MouseUp = &OnUp;
    form.handlers.Form_MouseMove = &OnMove;
    form.handlers.Form_MouseWheel = &OnWheel;
    FormSetScaleMode(form, kScalePixels);
    PushMouseButton(form, true, SDL_BUTTON_LEFT, 10, 20);
    PushMouseMotion(form, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 11, 22);
    PushMouseButton(form, false, SDL_BUTTON_LEFT, 12, 24);
    PushMouseButton(form, true, SDL_BUTTON_RIGHT, 13, 26);
    PushMouseButton(form, true, SDL_BUTTON_MIDDLE, 14, 28);
    PushMouseButton(form, true, SDL_BUTTON_X1, 15, 30);  // no code for it: not raised
    PushMouseWheel(form, 2, 16, 32, SDL_MOUSEWHEEL_NORMAL);
    PushMouseWheel(form, 1, 17, 34, SDL_MOUSEWHEEL_FLIPPED);  // "natural" scrolling reported as flipped
    PushMouseWheel(form, 0, 18, 36, SDL_MOUSEWHEEL_NORMAL);   // sideways only: nothing
    DoEvents();
    const std::vector<std::string> want = {
        "down 1 0 10 20", "move 3 0 11 22", "up 1 0 12 24",       "down 2 0 13 26",
        "down 4 0 14 28", "wheel 240 0 16 32", "wheel -120 0 17 34",
    };
    EXPECT_EQ(g_seen, want);
}

// With shift held, each press reports shift 1. In the default twips unit, (10, 20) pixels become
// 10 and 20 times the twips per pixel, for example 150 and 300 at 15; in pixels they stay 10 and
// 20.
TEST_F(ToolkitMouseTest, PositionsFollowTheUnitAndShiftIsReported) {
    form.handlers.Form_MouseDown = &OnDown;
    SDL_SetModState(KMOD_LSHIFT);
    PushMouseButton(form, true, SDL_BUTTON_LEFT, 10, 20);  // twips: the stored design's unit
    DoEvents();
    FormSetScaleMode(form, kScalePixels);
    PushMouseButton(form, true, SDL_BUTTON_LEFT, 10, 20);
    DoEvents();
    const int tx = int(10 * ScreenTwipsPerPixelX()), ty = int(20 * ScreenTwipsPerPixelY());
    const std::vector<std::string> want = {
        "down 1 1 " + std::to_string(tx) + " " + std::to_string(ty),
        "down 1 1 10 20",
    };
    EXPECT_EQ(g_seen, want);
}

// The close is queued before the press, and the unload handler pumps again. The press is already
// queued, yet only "unload" is recorded.
TEST_F(ToolkitMouseTest, AClosingWindowGetsNoMouseEvents) {
    form.handlers.Form_MouseDown = &OnDown;
    form.handlers.Form_Unload = [](std::int16_t&) {
        // Events already queued when the close starts must not reach the handler.
        g_seen.push_back("unload");
        DoEvents();
    };
    PushClose(form);
    PushMouseButton(form, true, SDL_BUTTON_LEFT, 1, 2);
    DoEvents();
    EXPECT_EQ(g_seen, std::vector<std::string>{"unload"});
}

}  // namespace
