// Mouse events through the toolkit: optional handlers, null by default, fed
// by the same pump as the keys.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boxbed/platform/toolkit/Toolkit.hpp>

using namespace boxbed;

namespace {

std::vector<std::string> g_seen;

std::string Describe(const char* what, std::int16_t a, std::int16_t shift, float x, float y) {
    return std::string(what) + " " + std::to_string(a) + " " + std::to_string(shift) + " " +
           std::to_string(int(x)) + " " + std::to_string(int(y));
}
void OnDown(std::int16_t& b, std::int16_t& s, float& x, float& y) { g_seen.push_back(Describe("down", b, s, x, y)); }
void OnUp(std::int16_t& b, std::int16_t& s, float& x, float& y) { g_seen.push_back(Describe("up", b, s, x, y)); }
void OnMove(std::int16_t& b, std::int16_t& s, float& x, float& y) { g_seen.push_back(Describe("move", b, s, x, y)); }
void OnWheel(std::int16_t& d, std::int16_t& s, float& x, float& y) { g_seen.push_back(Describe("wheel", d, s, x, y)); }
void OnKey(std::int16_t& k, std::int16_t&) { g_seen.push_back("key " + std::to_string(k)); }

struct ToolkitMouseTest : ::testing::Test {
    Form form{};
    void SetUp() override {
        g_seen.clear();
        form.caption = "mouse test";
        FormShow(form);
        DoEvents();
        g_seen.clear();
    }
    void TearDown() override {
        SDL_SetModState(KMOD_NONE);
        ToolkitReset();
    }
    Uint32 FindId() {
        for (Uint32 id = 1; id < 1000; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::string(SDL_GetWindowTitle(w)) == "mouse test")
                return id;
        return 0;
    }
    void Button(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event ev{};
        ev.type = type;
        ev.button.windowID = FindId();
        ev.button.button = button;
        ev.button.x = x;
        ev.button.y = y;
        SDL_PushEvent(&ev);
    }
    void Motion(Uint32 state, int x, int y) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        ev.motion.windowID = FindId();
        ev.motion.state = state;
        ev.motion.x = x;
        ev.motion.y = y;
        SDL_PushEvent(&ev);
    }
    void Wheel(int notches, Uint32 direction, int x, int y) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEWHEEL;
        ev.wheel.windowID = FindId();
        ev.wheel.y = notches;
        ev.wheel.direction = direction;
        ev.wheel.mouseX = x;
        ev.wheel.mouseY = y;
        SDL_PushEvent(&ev);
    }
};

TEST_F(ToolkitMouseTest, WithoutMouseHandlersMouseEventsAreDroppedAndKeysStillArrive) {
    form.handlers.Form_KeyDown = &OnKey;
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6);
    Motion(SDL_BUTTON_LMASK, 7, 8);
    Wheel(1, SDL_MOUSEWHEEL_NORMAL, 7, 8);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = FindId();
    key.key.keysym.sym = SDLK_q;
    SDL_PushEvent(&key);
    DoEvents();
    EXPECT_EQ(g_seen, std::vector<std::string>{"key 81"});
}

TEST_F(ToolkitMouseTest, ButtonsMotionAndWheelArriveInOrderInPixels) {
    form.handlers.Form_MouseDown = &OnDown;
    form.handlers.Form_MouseUp = &OnUp;
    form.handlers.Form_MouseMove = &OnMove;
    form.handlers.Form_MouseWheel = &OnWheel;
    FormSetScaleMode(form, kScalePixels);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    Motion(SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 11, 22);
    Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12, 24);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 13, 26);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 14, 28);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 15, 30);  // no code for it: not raised
    Wheel(2, SDL_MOUSEWHEEL_NORMAL, 16, 32);
    Wheel(1, SDL_MOUSEWHEEL_FLIPPED, 17, 34);  // "natural" scrolling reported as flipped
    Wheel(0, SDL_MOUSEWHEEL_NORMAL, 18, 36);   // sideways only: nothing
    DoEvents();
    const std::vector<std::string> want = {
        "down 1 0 10 20", "move 3 0 11 22", "up 1 0 12 24",       "down 2 0 13 26",
        "down 4 0 14 28", "wheel 240 0 16 32", "wheel -120 0 17 34",
    };
    EXPECT_EQ(g_seen, want);
}

TEST_F(ToolkitMouseTest, PositionsFollowTheUnitAndShiftIsReported) {
    form.handlers.Form_MouseDown = &OnDown;
    SDL_SetModState(KMOD_LSHIFT);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);  // twips: the stored design's unit
    DoEvents();
    FormSetScaleMode(form, kScalePixels);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20);
    DoEvents();
    const int tx = int(10 * ScreenTwipsPerPixelX()), ty = int(20 * ScreenTwipsPerPixelY());
    const std::vector<std::string> want = {
        "down 1 1 " + std::to_string(tx) + " " + std::to_string(ty),
        "down 1 1 10 20",
    };
    EXPECT_EQ(g_seen, want);
}

TEST_F(ToolkitMouseTest, AClosingWindowGetsNoMouseEvents) {
    form.handlers.Form_MouseDown = &OnDown;
    form.handlers.Form_Unload = [](std::int16_t&) {
        // Events already queued when the close starts must not reach the handler.
        g_seen.push_back("unload");
        DoEvents();
    };
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = FindId();
    SDL_PushEvent(&close);
    Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2);
    DoEvents();
    EXPECT_EQ(g_seen, std::vector<std::string>{"unload"});
}

}  // namespace
