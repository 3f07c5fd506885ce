// An error that no handler catches: the toolkit's dispatch ends the program
// the platform's way — the windows hidden, a critical box that says why (on
// standard error when no box can be shown), exit status 1 — instead of an
// abort that a shell reports as a crash.
#include <SDL.h>
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include <boxbed/platform/toolkit/Toolkit.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>

namespace boxbed {
namespace {

struct Ended {
    int status;
};
void OnEnd(int status) { throw Ended{status}; }

Form* g_form = nullptr;
std::vector<std::string> g_boxes;
bool g_hiddenWhenAsked = false;
const char* g_throwIn = "";  // "load", "activate" or "key"

std::int16_t Record(const std::string& prompt, std::int32_t style, const std::string& title) {
    g_boxes.push_back(prompt + " | " + std::to_string(style) + " | " + title);
    if (SDL_Window* w = NativeWindow(g_form->hWnd)) g_hiddenWhenAsked = (SDL_GetWindowFlags(w) & SDL_WINDOW_HIDDEN) != 0;
    return kAnswerOk;
}

void Raise(const char* where) {
    if (std::string(g_throwIn) == where) throw PlatformError(0x8876086A, std::string("failed in ") + where);
}
void OnLoad() { Raise("load"); }
void OnActivate() {
    Raise("activate");
    // A program's loop: pump until a key handler ends it.
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.windowID = SDL_GetWindowID(NativeWindow(g_form->hWnd));
    ev.key.keysym.sym = SDLK_x;
    SDL_PushEvent(&ev);
    for (int i = 0; i < 100; ++i) DoEvents();
    EndProcess(0);
}
void OnKey(std::int16_t&, std::int16_t&) { Raise("key"); }

struct Outcome {
    int status = -1;
    std::vector<std::string> boxes;
    bool hidden = false;
};

Outcome RunWithErrorIn(const char* where) {
    Form form{};
    form.handlers.Form_Load = &OnLoad;
    form.handlers.Form_Activate = &OnActivate;
    form.handlers.Form_KeyDown = &OnKey;
    g_form = &form;
    g_boxes.clear();
    g_hiddenWhenAsked = false;
    g_throwIn = where;
    MsgBoxFunction oldBox = SetMsgBoxFunction(&Record);
    EndProcessHook oldEnd = SetEndProcessHook(&OnEnd);
    Outcome out;
    try {
        RunApplication(form);
    } catch (const Ended& e) {
        out.status = e.status;
    }
    SetMsgBoxFunction(oldBox);
    SetEndProcessHook(oldEnd);
    ToolkitReset();
    out.boxes = g_boxes;
    out.hidden = g_hiddenWhenAsked;
    return out;
}

TEST(UnhandledError, FromAnyHandlerEndsWithStatusOneAfterSayingWhy) {
    for (const char* where : {"load", "activate", "key"}) {
        SCOPED_TRACE(where);
        const Outcome out = RunWithErrorIn(where);
        EXPECT_EQ(out.status, 1);
        EXPECT_EQ(out.boxes, std::vector<std::string>{"Run-time error: failed in " + std::string(where) + " | 16 | boxbed"});
        EXPECT_TRUE(out.hidden) << "the box must not sit behind the program's picture";
    }
}

TEST(UnhandledError, WithoutOneTheProgramEndsAsItChooses) {
    const Outcome out = RunWithErrorIn("nowhere");
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(out.boxes.empty());
}

// The real end: no hook, the real box (standard error under the dummy driver).
TEST(UnhandledErrorDeathTest, ExitsWithStatusOneAndTheReasonOnStandardError) {
    EXPECT_EXIT(
        {
            Form form{};
            form.handlers.Form_Activate = [] { throw std::bad_alloc(); };
            RunApplication(form);
        },
        ::testing::ExitedWithCode(1), ProgramName() + ": Run-time error: std::bad_alloc");
}

}  // namespace
}  // namespace boxbed
