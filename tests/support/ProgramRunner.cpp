/*
 * Runs the program in-process by pointing the display hooks, the message-box function and the
 * end-of-process hook at functions here, each reading or filling the ProgramRun that g_run points
 * to. RunProgram sets g_run, resets the program, wraps frmMain's unload handler, installs the
 * hooks and runs the application until OnEnd throws ProcessEnded, then undoes every hook and
 * clears g_run. All hooks but Answer dereference g_run unchecked, so they must fire only inside
 * RunProgram.
 */
#include "ProgramRunner.hpp"

#include <cstring>
#include <exception>

#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/app/frmMain.hpp>
#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>
#include <boxbed/render/DirectX.hpp>

namespace boxbed {

namespace {

ProgramRun* g_run = nullptr;
// Every message box gets this answer, whatever it asks.
std::int16_t g_answer = kAnswerNo;

std::int16_t Answer(const std::string& prompt, std::int32_t style, const std::string& title) {
    if (g_run && g_run->record)
        g_run->questions.push_back(prompt + " | " + std::to_string(style) + " | " + title);
    return g_answer;
}

// Throwing unwinds out of RunApplication to RunProgram's catch, so nothing after the program's end
// call runs.
void OnEnd(int status) {
    g_run->endingSignal = TerminationSignal();
    throw ProcessEnded{status};
}

// Runs as each display operation starts. No allocation here unless the run
// records: a frame must be measurable as allocating nothing.
std::int32_t OnCall(const char* op) {
    ProgramRun& run = *g_run;
    // Checked before the counting below, so a failed Present is never counted.
    if (run.failOperation && std::strcmp(op, run.failOperation) == 0) return D3DERR_NOTAVAILABLE;
    if (std::strcmp(op, "Clear") == 0) {
        if (run.record) run.captionAtClear.push_back(frmMain.caption);
        // presents counts finished frames, so plus one is the frame now starting.
        if (run.beforeClear) run.beforeClear(run.presents + 1);
    } else if (std::strcmp(op, "Present") == 0) {
        // With the default limit of 200, the 201st Present fails with E_FAIL instead of counting.
        if (run.frameLimit > 0 && run.presents >= run.frameLimit) return E_FAIL;
        ++run.presents;
        if (run.afterPresent) run.afterPresent(run.presents);
    }
    return 0;
}

void OnDraw(std::int32_t, std::uint32_t, const void* data, std::size_t bytes) {
    if (!g_run->record) return;
    const auto* v = static_cast<const ScreenVertex*>(data);
    g_run->draws.emplace_back(v, v + bytes / sizeof(ScreenVertex));
}

void OnRelease(const char* kind) {
    if (g_run->record) g_run->releases.push_back(kind);
}

// Counts the closing events on their way to the real handler.
void CountingUnload(std::int16_t& cancel) {
    ++g_run->unloads;
    Form_Unload(cancel);
}

}  // namespace

void ResetProgram(std::int16_t answer) {
    g_answer = answer;
    Running = kFalse16;
    FullScreen = kFalse16;
    ScreenWidth = ScreenHeight = 0;
    ScreenCenter = {0, 0};
    frmMain = NewFrmMain();
    SetMsgBoxFunction(&Answer);
    SetEndProcessHook(&OnEnd);
}

void ResetPlatform() {
    SetD3D8Hooks({});
    SetMsgBoxFunction(nullptr);
    SetEndProcessHook(nullptr);
    ReleaseDirect3D();
    ToolkitReset();
}

void RunProgram(ProgramRun& run) {
    g_run = &run;
    ResetProgram(run.answer);
    // Set after ResetProgram, whose fresh frmMain would drop it.
    frmMain.handlers.Form_Unload = &CountingUnload;
    D3D8Hooks hooks{};
    hooks.onCall = &OnCall;
    hooks.onDraw = &OnDraw;
    hooks.onRelease = &OnRelease;
    SetD3D8Hooks(hooks);
    try {
        RunApplication(frmMain);
        // Returning at all means the end hook never fired; status is left untouched.
        run.error = "the toolkit's dispatch returned while the program ran";
    } catch (const ProcessEnded& e) {
        run.status = e.status;
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    // Reached after every outcome, so the next run starts with no hooks left.
    ResetPlatform();
    g_run = nullptr;
}

}  // namespace boxbed
