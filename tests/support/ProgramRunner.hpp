// ProgramRunner: the whole program in-process and headless — the real
// handlers, frame loop and display — with the start-up question answered by a
// script, hooks at the frame's Clear and Present, and the end of the process
// turned into an exception that the runner catches. The app tests and the
// frame benchmark both run the program through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boxbed/platform/toolkit/Toolkit.hpp>
#include <boxbed/render/DirectXGraphics.hpp>

namespace boxbed {

// What one run is asked to do, and what it saw.
struct ProgramRun {
    std::int16_t answer = kAnswerNo;       // to the full-screen question
    const char* failOperation = nullptr;   // a display call that fails
    int frameLimit = 200;                  // Present fails past it (a loop that never ends); 0: none
    bool record = true;                    // keep questions, titles, draws and releases (allocates)
    // Frame n counts from 1. beforeClear runs as frame n's Clear starts;
    // afterPresent as Present n starts, after frame n's draw and title.
    // Events they push are delivered by the pump that starts the next frame.
    std::function<void(int frame)> beforeClear;
    std::function<void(int frame)> afterPresent;

    std::vector<std::string> questions;     // "text | style | title" of each message box
    std::vector<std::string> captionAtClear;  // the title as each frame starts drawing
    std::vector<std::vector<ScreenVertex>> draws;
    std::vector<std::string> releases;
    int presents = 0;
    int unloads = 0;
    int status = -1;   // the process's exit status
    int endingSignal = 0;  // the signal it was ending by, if any
    std::string error; // an error that escaped, if any
};

// Runs the program until it ends and fills `run`; leaves the display and the
// toolkit reset for the next run.
void RunProgram(ProgramRun& run);

// The display settings back to zero, message boxes answered `answer`, the
// end of the process turned into an exception, frmMain fresh: what a run
// starts from. For loops of a test's or benchmark's own.
void ResetProgram(std::int16_t answer);
// Every hook undone, the display closed and every window gone.
void ResetPlatform();

// Thrown where the process would have ended.
struct ProcessEnded {
    int status;
};

}  // namespace boxbed
