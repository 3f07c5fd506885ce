// InspectWindow: the inspector's window: SDL2 with its software renderer,
// Dear ImGui for the canvas and panels, and the frame loop that feeds input
// to the state and carries out the actions it asks for. The window's input
// handling and frames are procedures on a plain record, so that tests can
// feed it SDL events on the dummy video driver.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include <boxbed/inspect/model/InspectArgs.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/ui/InspectPanels.hpp>
#include <boxbed/view/Marks.hpp>

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace boxbed {

// The window's size at a scale of 1 when the display's size is unknown.
inline constexpr int kInspectWindowWidth = 1000, kInspectWindowHeight = 700;
// Otherwise it opens at this share of the display's usable area.
inline constexpr double kInspectWindowShare = 0.8;

// "2 contacts - boxbed-inspect": the title for a count.
std::string InspectorTitle(std::int32_t count);

// The window's first size for a display whose usable area is `usableW` x
// `usableH` (0 when unknown), at `scale`.
std::array<int, 2> InspectWindowSize(int usableW, int usableH, double scale);

// The scale of text and marks on a screen of `dpi` dots per inch (96 is a
// scale of 1), in quarter steps from 1 to 3.
double InspectUiScale(double dpi);
// The scale on this screen, SDL's video being up: InspectUiScale of the
// density boxbed sizes its windows by (ScreenDpi).
double InspectDisplayScale();

// Where F12 saves in `dir`: named by the millisecond, and never `last` (the
// shot before) nor a file that is there, so that no shot overwrites another.
std::string FreeScreenshotPath(const std::string& dir, const std::string& last);

struct InspectorWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    double scale = 1;
    InspectorState state;
    PanelState panel;
    // The Lab panel's run, on a worker thread of its own; held apart, as the
    // worker holds its address.
    std::unique_ptr<LabSession> lab = std::make_unique<LabSession>();
    std::vector<InspectContender> contenders;  // --contender, and those a lab's worst pair brought
    std::string shotsDir;
    std::string title;

    // The pointer as the window's own events place it (window pixels, not
    // the desktop's: the window's position may be stale), and the buttons
    // (left, right, middle, as ImGui counts them) held and pressed since the
    // last frame. ImGui gets these instead of what its backend polls.
    double pointerX = 0, pointerY = 0;
    bool pointerIn = false;
    std::array<bool, 3> held{}, pressed{};

    bool canvasDrag = false;  // a press on the canvas: its drag gets every motion
    bool frameFirst = false;  // ImGui must see a frame before the next event
    int shotsQueued = 0;      // F12 presses not yet saved
    std::string lastShot;     // the last screenshot's path
    MarkRef hovered{};        // the canvas mark under the pointer, last frame
    MarkRef rowHovered{};     // the mark of the panel row under the pointer, last frame
    bool quit = false;
};

// Makes ImGui's context and backends for `w.window` and `w.renderer` (made
// by the caller, on any video driver) and starts the state on `pair`.
// Returns what went wrong with the font, "" when nothing did.
std::string StartInspectorWindow(InspectorWindow& w, const std::array<Body, 2>& pair);
// Ends what StartInspectorWindow made; the window and renderer stay.
void StopInspectorWindow(InspectorWindow& w);

// One event as SDL delivered it.
void InspectorWindowHandle(InspectorWindow& w, const SDL_Event& event);

// Handles the queued events, stopping after one that ImGui has to see in a
// frame of its own (a press, a release, the wheel, a key), then lets
// `seconds` pass and draws a frame. False when no event was queued.
bool InspectorWindowStep(InspectorWindow& w, double seconds);

// Opens the window and runs until the user quits; the exit status.
int RunInspectorWindow(const InspectArgs& args);

}  // namespace boxbed
