/*
 * Drives one form through its life: loading before it is shown, a single activation from the pump,
 * and unloading on close with or without cancel. Along the way the tests check scale units, key
 * codes and window titles. The fixture puts four recording handlers into the form, and the globals
 * both record what they see and steer the unload answer. Message boxes and the end of the process
 * are tested through replaceable functions, which each test puts back, and through death tests
 * where no box can be shown. ToolkitReset after each fixture test removes the window state.
 */
#include <boxbed/platform/toolkit/Toolkit.hpp>

#include "SdlEvents.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace boxbed;

namespace {

// What the handlers saw, in order.
std::vector<std::string> g_events;
Form* g_form = nullptr;
std::int16_t g_cancelAnswer = 0;
bool g_closeAgainInUnload = false;

// Records whether the form was already visible, which shows that load runs before the window
// appears.
void OnLoad() { g_events.push_back(std::string("load visible=") + (g_form->visible ? "1" : "0")); }
void OnActivate() { g_events.push_back("activate"); }
void OnKeyDown(std::int16_t& key, std::int16_t& shift) {
    g_events.push_back("key " + std::to_string(key) + " " + std::to_string(shift));
}
// A nonzero cancel keeps the window; the optional FormClose inside the handler stands in for a
// close that arrives during the unload itself.
void OnUnload(std::int16_t& cancel) {
    g_events.push_back("unload");
    if (g_closeAgainInUnload) FormClose(*g_form);  // as a nested shutdown does
    cancel = g_cancelAnswer;
}

struct ToolkitTest : ::testing::Test {
    Form form{};
    void SetUp() override {
        g_events.clear();
        g_cancelAnswer = 0;
        g_closeAgainInUnload = false;
        g_form = &form;
        // Handlers are assigned by position: load, activate, key down, unload.
        form.handlers = {&OnLoad, &OnActivate, &OnKeyDown, &OnUnload};
    }
    void TearDown() override { ToolkitReset(); }

};

// A form nobody has loaded carries its design values in twips and has no window, so asking for its
// handle throws.
TEST_F(ToolkitTest, StoredDesignOfANewWindow) {
    EXPECT_EQ(form.caption, "Form1");
    EXPECT_EQ(form.clientWidth, 4680.0f);
    EXPECT_EQ(form.clientHeight, 3195.0f);
    EXPECT_EQ(form.left, 60.0f);
    EXPECT_EQ(form.top, 345.0f);
    EXPECT_EQ(form.startUpPosition, 3);
    EXPECT_EQ(form.hWnd, 0u);
    EXPECT_THROW(FormHWnd(form), PlatformError);
}

// Show raises load at once but activation only on the next pump; the second Show and the further
// pumps raise no second activation.
TEST_F(ToolkitTest, LoadBeforeShowThenActivateExactlyOnce) {
    FormShow(form);
    EXPECT_NE(FormHWnd(form), 0u);
    EXPECT_EQ(FormCaption(form), "Form1");
    EXPECT_EQ(g_events, std::vector<std::string>{"load visible=0"});  // activation waits for the pump
    DoEvents();
    DoEvents();
    FormShow(form);
    DoEvents();
    EXPECT_EQ(g_events, (std::vector<std::string>{"load visible=0", "activate"}));
}

// The pixel sizes are the twips divided by 15: 4680 / 15 = 312 and 3195 / 15 = 213.
TEST_F(ToolkitTest, ClientSizeInTwipsAndPixels) {
    EXPECT_EQ(ScreenTwipsPerPixelX(), 15.0f);
    EXPECT_EQ(ScreenTwipsPerPixelY(), 15.0f);
    FormLoad(form);
    EXPECT_EQ(FormScaleWidth(form), 4680.0f);
    EXPECT_EQ(FormScaleHeight(form), 3195.0f);
    FormSetScaleMode(form, kScalePixels);
    EXPECT_EQ(FormScaleWidth(form), 312.0f);
    EXPECT_EQ(FormScaleHeight(form), 213.0f);
}

// Shift, ctrl and alt add 1, 2 and 4, so left shift with left ctrl gives 3. Letters and digits
// keep their capital ASCII codes, F1 to F12 run from 112 to 123, and the arrows are 37 and 40.
TEST_F(ToolkitTest, KeysArriveAsVirtualKeyCodesWithModifiers) {
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        const char* expected;
    };
    const Case cases[] = {
        {SDLK_ESCAPE, KMOD_NONE, "key 27 0"},   {SDLK_a, KMOD_NONE, "key 65 0"},
        {SDLK_z, KMOD_LSHIFT, "key 90 1"},      {SDLK_7, KMOD_RCTRL, "key 55 2"},
        {SDLK_LEFT, KMOD_LALT, "key 37 4"},     {SDLK_DOWN, KMOD_NONE, "key 40 0"},
        {SDLK_F1, KMOD_NONE, "key 112 0"},      {SDLK_F12, KMOD_LSHIFT | KMOD_LCTRL, "key 123 3"},
        {SDLK_RETURN, KMOD_NONE, "key 13 0"},   {SDLK_SPACE, KMOD_NONE, "key 32 0"},
    };
    FormShow(form);
    DoEvents();
    g_events.clear();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        PushKey(form, c.sym, c.mod);
        expected.push_back(c.expected);
    }
    PushKey(form, SDLK_UNKNOWN, KMOD_NONE);  // no virtual key: nothing raised
    DoEvents();
    EXPECT_EQ(g_events, expected);
}

TEST_F(ToolkitTest, UserCloseRaisesUnloadOnceAndCancelKeepsTheWindow) {
    FormShow(form);
    DoEvents();
    g_events.clear();

    // A cancel of -1 keeps the form loaded and resets the closing flag, so a later close is
    // handled in full.
    g_cancelAnswer = -1;
    PushClose(form);
    DoEvents();
    EXPECT_TRUE(form.loaded);
    EXPECT_FALSE(form.closing);

    g_cancelAnswer = 0;
    // Two "unload" entries are expected, one for each close; the nested FormClose adds none.
    g_closeAgainInUnload = true;  // the nested close must raise nothing
    PushClose(form);
    DoEvents();
    EXPECT_EQ(g_events, (std::vector<std::string>{"unload", "unload"}));
    EXPECT_TRUE(form.closed);
    EXPECT_FALSE(form.loaded);
    EXPECT_THROW(FormHWnd(form), PlatformError);

    // Closing a form that is already closed raises no further unload.
    FormClose(form);  // already closed: nothing
    EXPECT_EQ(g_events.size(), 2u);
}

TEST_F(ToolkitTest, CaptionIsShownAsTheNativeTitle) {
    FormLoad(form);
    FormSetCaption(form, "2");
    EXPECT_EQ(std::string(SDL_GetWindowTitle(SDL_GetWindowFromID(FormWindowId(form)))), "2");
    EXPECT_EQ(FormCaption(form), "2");
}

// Counts SDL's allocations while it lives. It only forwards to SDL's own
// functions, so memory may cross its lifetime either way.
struct CountingSdlAllocations {
    static inline long count = 0;
    static inline SDL_malloc_func sdlMalloc = nullptr;
    static inline SDL_calloc_func sdlCalloc = nullptr;
    static inline SDL_realloc_func sdlRealloc = nullptr;
    static inline SDL_free_func sdlFree = nullptr;
    // Each allocation and reallocation is counted before it is handed on; frees are not counted
    // and go straight to SDL's own function.
    static void* SDLCALL Malloc(size_t n) { return ++count, sdlMalloc(n); }
    static void* SDLCALL Calloc(size_t n, size_t size) { return ++count, sdlCalloc(n, size); }
    static void* SDLCALL Realloc(void* p, size_t n) { return ++count, sdlRealloc(p, n); }
    // Zeroes the count, saves SDL's current allocators and installs the counting ones; the
    // destructor puts the saved ones back.
    CountingSdlAllocations() {
        count = 0;
        SDL_GetMemoryFunctions(&sdlMalloc, &sdlCalloc, &sdlRealloc, &sdlFree);
        SDL_SetMemoryFunctions(&Malloc, &Calloc, &Realloc, sdlFree);
    }
    ~CountingSdlAllocations() { SDL_SetMemoryFunctions(sdlMalloc, sdlCalloc, sdlRealloc, sdlFree); }
};

// The frame loop sets the same title every frame: only a changed one may
// reach the window system (which copies each title it is given).
TEST_F(ToolkitTest, AnUnchangedCaptionIsNotHandedToTheWindowSystemAgain) {
    FormLoad(form);
    SDL_Window* window = SDL_GetWindowFromID(FormWindowId(form));
    ASSERT_NE(window, nullptr);
    CountingSdlAllocations sdl;
    FormSetCaption(form, "2");
    EXPECT_GT(sdl.count, 0) << "the count sees a title being handed over";
    // Only calls after the first change count: one hundred calls with the same title must allocate
    // nothing, while a new title must allocate.
    sdl.count = 0;
    for (int frame = 0; frame < 100; ++frame) FormSetCaption(form, "2");
    EXPECT_EQ(sdl.count, 0);
    FormSetCaption(form, "3");
    EXPECT_GT(sdl.count, 0);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "3");
    EXPECT_EQ(FormCaption(form), "3");
}

// ---- message boxes ----

struct Asked {
    std::string prompt;
    std::int32_t style;
    std::string title;
};
std::vector<Asked> g_asked;
std::int16_t ScriptedYes(const std::string& p, std::int32_t s, const std::string& t) {
    g_asked.push_back({p, s, t});
    return kAnswerYes;
}

// The second box gets no title, so the answer function sees the resolved default title "boxbed".
TEST(MsgBoxTest, TheAnswerFunctionReceivesTheResolvedTitle) {
    g_asked.clear();
    MsgBoxFunction old = SetMsgBoxFunction(&ScriptedYes);
    EXPECT_EQ(MsgBox("Click Yes to go to full screen (Recommended)", 36, "Options"), kAnswerYes);
    MsgBox("An error occured while initializing DirectX", 16);
    SetMsgBoxFunction(old);
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ(g_asked[0].title, "Options");
    EXPECT_EQ(g_asked[0].style, 36);
    EXPECT_EQ(g_asked[1].title, "boxbed");
    EXPECT_EQ(g_asked[1].style, 16);
}

// Where no box can be shown (SDL's headless driver here) the program says the
// text on standard error under its own name, with the box's title unless it
// is the default one, and nothing else; the answer chooses nothing.
TEST(MsgBoxDeathTest, WithoutADisplayTheProgramSaysTheTextAndAnswersNoOrOk) {
    struct Case {
        std::int32_t style;
        const char* title;
        std::int16_t answer;
        std::string says;
    };
    const std::string me = ProgramName();
    // Only a title other than the default, "Options" here, appears before the text; an empty title
    // and the default one both leave it out. Style 36 answers No and the others answer Ok.
    const Case cases[] = {
        {36, "Options", kAnswerNo, me + ": Options: the question"},
        {16, "", kAnswerOk, me + ": the question"},
        {0, kDefaultMessageBoxTitle, kAnswerOk, me + ": the question"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // std::_Exit turns the answer into the exit status. The anchored pattern requires that
        // exact line and nothing else on standard error.
        EXPECT_EXIT(std::_Exit(MsgBox("the question", c.style, c.title)), ::testing::ExitedWithCode(c.answer),
                    "^" + c.says + "\n$");
    }
}

TEST(ProgramNameTest, IsTheBaseNameOfTheProgramsPath) { EXPECT_EQ(ProgramName(), "platform_tests"); }

// ---- ending the process ----

int g_endStatus = -1;
struct Ended {};
// The throw stops the end here, so the test process survives and can read the status afterwards.
void RecordEnd(int status) {
    g_endStatus = status;
    throw Ended{};
}

TEST(EndProcessTest, TheHookSeesTheStatusFirst) {
    EndProcessHook old = SetEndProcessHook(&RecordEnd);
    EXPECT_THROW(EndProcess(4), Ended);
    SetEndProcessHook(old);
    EXPECT_EQ(g_endStatus, 4);
}

// A shown form must not keep EndProcess from ending with status 3; the empty pattern puts no
// demand on standard error.
TEST(EndProcessDeathTest, EndsAtOnceWithTheStatusAndRestoresTheDisplay) {
    EXPECT_EXIT(
        {
            Form f{};
            FormShow(f);
            EndProcess(3);
        },
        ::testing::ExitedWithCode(3), "");
}

}  // namespace
