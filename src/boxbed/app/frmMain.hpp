// frmMain: the program's one window and its four event handlers.
#pragma once

#include <cstdint>

#include <boxbed/platform/toolkit/Toolkit.hpp>

namespace boxbed {

extern Form frmMain;

// A fresh frmMain: the stored design with the handlers below attached.
Form NewFrmMain();

// Asks the full-screen question before the window is shown.
void Form_Load();
// The first activation: runs the program (Main) and does not return while it runs.
void Form_Activate();
// Escape ends the program, whatever the modifiers; other keys do nothing.
void Form_KeyDown(std::int16_t& KeyCode, std::int16_t& Shift);
// Closing the window ends the program.
void Form_Unload(std::int16_t& Cancel);

}  // namespace boxbed
