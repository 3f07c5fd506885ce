// frmInspect: the inspector's window and frame loop. Each input event goes
// through InspectorApply and the action the new state asks for is carried out
// here.
#pragma once

#include <cstdint>
#include <string>

#include <boxbed/inspect/InspectState.hpp>
#include <boxbed/platform/toolkit/Toolkit.hpp>

namespace boxbed {

// The client area the inspector asks for, in pixels.
constexpr std::int32_t kInspectWidth = 800;
constexpr std::int32_t kInspectHeight = 600;

// The running inspector's state.
extern InspectorState Inspector;

// The inspector's window, the application form it runs in.
extern Form frmInspect;

// The stored design of a new window with the handlers below attached.
Form NewInspectForm();

// Sizes, titles and shows the window; no full-screen question.
void Inspect_Load();
// The first activation: opens the display and runs the frame loop.
void Inspect_Activate();
void Inspect_KeyDown(std::int16_t& KeyCode, std::int16_t& Shift);
void Inspect_MouseDown(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);
void Inspect_MouseUp(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);
void Inspect_MouseMove(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y);
void Inspect_MouseWheel(std::int16_t& Delta, std::int16_t& Shift, float& X, float& Y);
// Closing the window ends the program.
void Inspect_Unload(std::int16_t& Cancel);

// Opens the display in frmInspect and runs InspectRunLoop.
void InspectMain();
// One frame after another while Running: events, picture, title, present.
void InspectRunLoop();

// Feeds one event to the state and carries out the action it asks for.
void InspectHandleEvent(const InspectEvent& event);

// "boxbed-inspect-YYYYMMDD-HHMMSS-mmm.bmp" for the current local time.
std::string InspectScreenshotName();

}  // namespace boxbed
