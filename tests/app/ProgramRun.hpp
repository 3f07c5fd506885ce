// Runs the whole program in-process and headless: the real handlers, frame
// loop and display, with the start-up question answered by a script, events
// pushed into the window system between frames, and the end of the process
// turned into an exception that the runner catches.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boxbed/render/DirectXGraphics.hpp>

namespace boxbed {

// What one run saw.
struct ProgramRun {
    std::int16_t answer = 7;                      // to the full-screen question: No
    const char* failOperation = nullptr;          // a display call that fails
    int frameLimit = 200;                         // Present fails past it: a loop that never ends
    bool record = true;                           // keep titles and draws (allocates)
    // Runs as Present n starts (n from 1), after frame n's draw and title;
    // events it pushes are delivered by the pump that starts frame n + 1.
    std::function<void(int frame)> afterPresent;

    std::vector<std::string> questions;           // "text | style | title" of each message box
    std::vector<std::string> captionAtClear;      // the title as each frame starts drawing
    std::vector<std::vector<ScreenVertex>> draws;
    std::vector<std::string> releases;
    int presents = 0;
    int unloads = 0;
    int status = -1;                              // the process's exit status
    int endingSignal = 0;                         // the signal it was ending by, if any
    std::string error;                            // a platform error that escaped, if any
};

// Runs the program until it ends and fills `run`; leaves the display and the
// toolkit reset for the next run.
void RunProgram(ProgramRun& run);

// Input as the window system delivers it to frmMain.
void PushKey(SDL_Keycode key, Uint16 mod);
void PushClose();

}  // namespace boxbed
