// The whole program in-process when the display fails: while it is being
// opened (the one failure the program reports itself) and once frames run
// (a display call failing mid-run ends the program with status 1, promptly,
// after telling why).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramRunner.hpp"
#include "SdlEvents.hpp"
#include <boxbed/app/frmMain.hpp>
#include <boxbed/app/Main_Mod.hpp>

namespace boxbed {
namespace {

const std::string kDirectXError = "An error occured while initializing DirectX | 16 | boxbed";
const std::string kQuestion = "Click Yes to go to full screen (Recommended) | 36 | Options";

struct StartFailure {
    const char* operation;
    std::int16_t answer;
    std::vector<std::string> releases;  // what had been made, in the release order
};

TEST(DisplayFaults, EachFailedOpeningStepShowsTheErrorOnceAndEndsWithStatusOne) {
    const std::vector<StartFailure> table = {
        {"NewDirectX8", kAnswerNo, {}},
        {"Direct3DCreate", kAnswerNo, {"DirectX8"}},
        {"NewD3DX8", kAnswerNo, {"Direct3D8", "DirectX8"}},
        {"GetAdapterDisplayMode", kAnswerNo, {"D3DX8", "Direct3D8", "DirectX8"}},
        {"CreateDevice", kAnswerYes, {"D3DX8", "Direct3D8", "DirectX8"}},
        {"SetVertexShader", kAnswerNo, {"D3DX8", "Direct3DDevice8", "Direct3D8", "DirectX8"}},
        {"SetVertexShader", kAnswerYes, {"D3DX8", "Direct3DDevice8", "Direct3D8", "DirectX8"}},
    };
    for (const StartFailure& f : table) {
        SCOPED_TRACE(std::string(f.operation) + (f.answer == kAnswerYes ? ", full screen" : ", windowed"));
        ProgramRun run;
        run.answer = f.answer;
        run.failOperation = f.operation;
        RunProgram(run);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.status, 1) << "a failed start must not end as a success";
        EXPECT_EQ(run.questions, (std::vector<std::string>{kQuestion, kDirectXError}));
        EXPECT_EQ(run.presents, 0);
        EXPECT_TRUE(run.captionAtClear.empty()) << "the loop never starts";
        EXPECT_EQ(run.releases, f.releases);
        EXPECT_EQ(run.unloads, 1);
        EXPECT_EQ(Running, kFalse16);
    }
}

// A display call that starts failing at frame 5 (a lost device): the program
// says why in a critical box and ends with status 1 within that frame.
TEST(DisplayFaults, ADisplayLostMidRunEndsTheProgramWithStatusOne) {
    for (const char* operation : {"Clear", "DrawPrimitiveUP", "Present"}) {
        for (const std::int16_t answer : {kAnswerNo, kAnswerYes}) {
            SCOPED_TRACE(std::string(operation) + (answer == kAnswerYes ? ", full screen" : ", windowed"));
            ProgramRun run;
            run.answer = answer;
            run.frameLimit = 1000;
            run.afterPresent = [&run, operation](int frame) {
                if (frame == 4) run.failOperation = operation;
            };
            RunProgram(run);
            EXPECT_EQ(run.error, "");
            EXPECT_EQ(run.status, 1);
            ASSERT_EQ(run.questions.size(), 2u);
            EXPECT_EQ(run.questions[1].rfind("Run-time error: " + std::string(operation) + " failed", 0), 0u)
                << run.questions[1];
            EXPECT_NE(run.questions[1].find(" | 16 | boxbed"), std::string::npos) << run.questions[1];
            // Frame 4's own Present had started when the failure was armed;
            // frame 5 is the first to fail.
            EXPECT_EQ(run.presents, 4);
            EXPECT_EQ(run.captionAtClear.size(), std::string(operation) == "Clear" ? 4u : 5u);
        }
    }
}

}  // namespace
}  // namespace boxbed
