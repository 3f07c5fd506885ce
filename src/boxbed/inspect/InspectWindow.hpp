// InspectWindow: the inspector's window: SDL2 with its software renderer,
// Dear ImGui for the canvas and panels, and the frame loop that feeds input
// to the state and carries out the actions it asks for.
#pragma once

#include <cstdint>
#include <string>

#include <boxbed/inspect/InspectArgs.hpp>

namespace boxbed {

// The window's size at a scale of 1, in pixels.
inline constexpr int kInspectWindowWidth = 1000, kInspectWindowHeight = 700;

// "2 contacts - boxbed-inspect": the title for a count.
std::string InspectorTitle(std::int32_t count);

// Opens the window and runs until the user quits; the exit status.
int RunInspectorWindow(const InspectArgs& args);

}  // namespace boxbed
