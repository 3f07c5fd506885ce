// The program from its start to its end, in-process and headless.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "ProgramRunner.hpp"
#include "SdlEvents.hpp"
#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/app/frmMain.hpp>
#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>
#include <boxbed/platform/toolkit/ToolkitNative.hpp>
#include <boxbed/render/DirectX.hpp>

using namespace boxbed;

namespace {

bool SameVertices(const std::vector<ScreenVertex>& a, const std::vector<ScreenVertex>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
}

const std::vector<std::string> kReleaseOrder = {"D3DX8", "Direct3DDevice8", "Direct3D8", "DirectX8"};

TEST(FrameLoop, WindowedRunCountsContactsAndEndsOnEscape) {
    ProgramRun run;
    std::string titleAfterFirstFrame;
    std::uint32_t centre = 0, corner = 1;
    run.afterPresent = [&](int frame) {
        if (frame == 1) {
            titleAfterFirstFrame = FormCaption(frmMain);
            centre = BackBufferPixel(Device, 156, 106);
            corner = BackBufferPixel(Device, 2, 2);
            PushKey(frmMain, SDLK_a, KMOD_LSHIFT);  // any other key does nothing
        }
        if (frame == 3) PushKey(frmMain, SDLK_ESCAPE, KMOD_NONE);
    };
    RunProgram(run);
    EXPECT_EQ(run.error, "");

    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.questions.size(), 1u);
    EXPECT_EQ(run.questions[0], "Click Yes to go to full screen (Recommended) | 36 | Options");
    // The client area of 312 x 213 pixels puts the centre on a half pixel.
    EXPECT_EQ(ScreenCenter.x, 156.0f);
    EXPECT_EQ(ScreenCenter.y, 106.5f);
    EXPECT_EQ(titleAfterFirstFrame, "2");
    ASSERT_GE(run.captionAtClear.size(), 2u);
    EXPECT_EQ(run.captionAtClear[0], "Form1");
    EXPECT_EQ(run.captionAtClear[1], "2");
    EXPECT_EQ(centre & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(corner & 0xFFFFFFu, 0u);
    // Escape was pumped at the start of frame 4: no clear, draw or present after it.
    EXPECT_EQ(run.presents, 3);
    EXPECT_EQ(run.captionAtClear.size(), 3u);
    ASSERT_EQ(run.draws.size(), 3u);
    // Nothing moves: every frame draws the same box.
    EXPECT_TRUE(SameVertices(run.draws[0], run.draws[2]));
    EXPECT_EQ(run.releases, kReleaseOrder);
    EXPECT_EQ(Running, kFalse16);
    // Escape's own close request raised the closing event once; the nested
    // shutdown it started ended the process.
    EXPECT_EQ(run.unloads, 1);
}

TEST(FrameLoop, FullScreenCentresOnTheFixedPicture) {
    ProgramRun run;
    run.answer = kAnswerYes;
    std::int32_t width = 0, height = 0, format = 0;
    run.afterPresent = [&](int frame) {
        width = BackBufferWidth(Device);
        height = BackBufferHeight(Device);
        format = BackBufferFormat(Device);
        if (frame == 1) PushKey(frmMain, SDLK_ESCAPE, KMOD_LCTRL | KMOD_LALT);
    };
    RunProgram(run);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(FullScreen, kTrue16);
    EXPECT_EQ(ScreenCenter.x, 320.0f);
    EXPECT_EQ(ScreenCenter.y, 240.0f);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(format, D3DFMT_R5G6B5);
    EXPECT_EQ(run.presents, 1);
    ASSERT_EQ(run.draws.size(), 1u);
    double cx = 0, cy = 0;
    for (const auto& v : run.draws[0]) {
        cx += v.x / 4;
        cy += v.y / 4;
    }
    EXPECT_NEAR(cx, 320, 1e-4);
    EXPECT_NEAR(cy, 240, 1e-4);
}

TEST(FrameLoop, ResizingLaterDoesNotMoveTheBox) {
    ProgramRun run;
    run.afterPresent = [&](int frame) {
        if (frame == 1) SDL_SetWindowSize(NativeWindow(frmMain.hWnd), 500, 400);
        if (frame == 3) PushKey(frmMain, SDLK_ESCAPE, KMOD_NONE);
    };
    RunProgram(run);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.draws.size(), 3u);
    EXPECT_TRUE(SameVertices(run.draws[0], run.draws[2]));
    EXPECT_EQ(ScreenCenter.x, 156.0f);
}

TEST(FrameLoop, ClosingTheWindowShutsDownOnce) {
    ProgramRun run;
    run.afterPresent = [&](int frame) {
        if (frame == 2) PushClose(frmMain);
    };
    RunProgram(run);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.presents, 2);
    EXPECT_EQ(run.unloads, 1);
    EXPECT_EQ(run.releases, kReleaseOrder);
}

// A termination signal while frames run ends the run at the next frame's
// pump the way a close does — one closing event, the objects released in
// order — and the process then ends by that signal.
TEST(FrameLoop, ATerminationSignalEndsTheRunThroughTheCloseAndRelease) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sigabbrev_np(sig));
        ProgramRun run;
        run.afterPresent = [&](int frame) {
            if (frame == 2) std::raise(sig);
        };
        RunProgram(run);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.endingSignal, sig);
        EXPECT_EQ(run.presents, 2) << "the next pump acts on it";
        EXPECT_EQ(run.unloads, 1);
        EXPECT_EQ(run.releases, kReleaseOrder);
        EXPECT_EQ(Running, kFalse16);
        EXPECT_EQ(TerminationSignal(), 0) << "a later run in this process starts afresh";
    }
}

TEST(FrameLoop, AFailedDisplayNeverStartsTheLoop) {
    ProgramRun run;
    run.failOperation = "CreateDevice";
    RunProgram(run);
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.questions.size(), 2u);
    EXPECT_EQ(run.questions[1], "An error occured while initializing DirectX | 16 | boxbed");
    EXPECT_EQ(run.captionAtClear.size(), 0u);
    EXPECT_EQ(run.presents, 0);
    EXPECT_EQ(run.unloads, 1);
    EXPECT_EQ(run.releases, (std::vector<std::string>{"D3DX8", "Direct3D8", "DirectX8"}));
}

}  // namespace
