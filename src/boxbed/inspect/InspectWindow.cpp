/*
 * Runs the inspector as an SDL2 window, drawn with the software renderer and Dear ImGui.
 * RunInspectorWindow reads an optional case file, opens SDL and the window, builds the
 * InspectorState and then loops. Each pass waits for events and hands each one to Window::Handle,
 * which turns SDL input into InspectEvents and passes them through Feed to InspectorApply; it then
 * feeds a Tick with the elapsed seconds and draws one Frame. Feed carries out the action the state
 * asks for: quit, copy the case, or mark a screenshot, which Frame takes between rendering and
 * presenting. Termination signals are only noted by a handler and acted on by the loop.
 */
#include <boxbed/inspect/InspectWindow.hpp>

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include <boxbed/inspect/InspectCanvas.hpp>
#include <boxbed/inspect/InspectCases.hpp>
#include <boxbed/inspect/InspectPanels.hpp>
#include <boxbed/inspect/InspectPicture.hpp>
#include <boxbed/inspect/InspectScene.hpp>
#include <boxbed/inspect/InspectState.hpp>

namespace boxbed {

namespace {

// Prefix for every line this file writes to standard error.
constexpr const char* kMe = "boxbed-inspect: ";

// The picture changes only on input or while a message fades: between
// them the loop waits for events instead of spinning.
constexpr int kIdleWaitMs = 100;
// About 60 passes a second; used while ImGui settles after input, while a message fades, or during
// a canvas drag.
constexpr int kBusyWaitMs = 16;

// SIGTERM, SIGINT and SIGHUP are noted here and acted on by the loop (within
// one wait), which ends as a quit does, window and all; the process then
// ends by the signal, so that whoever sent it sees that it did. SDL would
// otherwise turn them into a plain quit with status 0.
volatile std::sig_atomic_t g_signal = 0;

// Stores the signal number and nothing else; all real work happens outside the handler, in the
// loop.
void NoteSignal(int sig) { g_signal = sig; }

void CatchTerminationSignals() {
    // The hint keeps SDL from installing its own handlers. It must be set before SDL_Init, which
    // RunInspectorWindow calls only after this function.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Value-initialised, so sa_flags is 0: no SA_RESTART, and the handler stays installed after it
    // runs.
    struct sigaction sa {};
    sa.sa_handler = &NoteSignal;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// After the window is gone: ends the process by a noted signal, if any.
void EndByNotedSignal() {
    // Zero means no signal arrived: the function returns and the caller exits normally.
    if (const int sig = g_signal) {
        // The default action is restored first, otherwise raise would only call NoteSignal again
        // and the process would carry on.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
}

// Text and marks grow with the display's DPI (96 is a scale of 1), in
// quarter steps, from 1 to 3.
double DisplayScale(SDL_Window* window) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    // With no window, as at start-up, display 0 is asked; a negative index from a failed lookup
    // also falls back to 0.
    const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
    // Any failure, or a horizontal DPI that is zero, negative or NaN (!(hdpi > 0) catches NaN
    // too), gives a scale of 1.
    if (SDL_GetDisplayDPI(display < 0 ? 0 : display, &ddpi, &hdpi, &vdpi) != 0 || !(hdpi > 0)) return 1;
    // Rounds to quarters. An hdpi of 144 gives 1.5*4 = 6, so 1.5. An hdpi of 110 gives 4.58,
    // rounded to 5, so 1.25. An hdpi of 400 gives 4.25, which is clamped to 3.
    return std::clamp(std::round(double(hdpi) / 96.0 * 4) / 4, 1.0, 3.0);
}

// Letters become upper-case ASCII whatever the shift state, and digits keep their keycode, since
// SDL's digit keycodes are the characters '0' to '9'. A fixed set of named keys maps to InspectKey
// values; every other key gives nullopt, and Handle drops it.
std::optional<int> KeyFromSdl(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return int('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return int(k);
    switch (k) {
        case SDLK_ESCAPE: return InspectKey::Escape;
        case SDLK_TAB: return InspectKey::Tab;
        case SDLK_SPACE: return InspectKey::Space;
        case SDLK_LEFT: return InspectKey::Left;
        case SDLK_RIGHT: return InspectKey::Right;
        case SDLK_UP: return InspectKey::Up;
        case SDLK_DOWN: return InspectKey::Down;
        case SDLK_PAGEUP: return InspectKey::PageUp;
        case SDLK_PAGEDOWN: return InspectKey::PageDown;
        case SDLK_KP_PLUS: return InspectKey::KeypadPlus;
        case SDLK_KP_MINUS: return InspectKey::KeypadMinus;
        case SDLK_F1: return InspectKey::F1;
        case SDLK_F12: return InspectKey::F12;
        default: return std::nullopt;
    }
}

// Only Shift and Ctrl reach the state. KMOD_SHIFT and KMOD_CTRL cover both the left and right
// keys, so either one sets the flag.
int ModsFromSdl(Uint16 mod) {
    return ((mod & KMOD_SHIFT) ? kModShift : 0) | ((mod & KMOD_CTRL) ? kModCtrl : 0);
}

// Buttons other than left, middle and right map to 0.
int ButtonFromSdl(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return kButtonLeft;
        case SDL_BUTTON_MIDDLE: return kButtonMiddle;
        case SDL_BUTTON_RIGHT: return kButtonRight;
        default: return 0;
    }
}

// Everything the loop keeps between frames: the SDL handles, the UI scale, the inspector and panel
// states, the screenshot folder, and the last title set.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    double scale = 1;
    InspectorState state;
    PanelState panel;
    std::string shotsDir;
    std::string title;
    bool canvasDrag = false;  // a drag that started on the canvas gets every motion
    bool quit = false;

    // Half-open test in window pixels: a point on the canvas's right or bottom edge counts as
    // outside.
    bool OnCanvas(double x, double y) const {
        const CanvasRect& c = state.canvas;
        return x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height;
    }
    // Runs one event through the state, then takes its action out and resets it to None, so each
    // action is carried out once. The screenshot only sets a flag, because Frame must render the
    // picture before it can be read.
    void Feed(const InspectEvent& e) {
        state = InspectorApply(std::move(state), e);
        const InspectAction a = state.action;
        state.action = InspectAction::None;
        if (a == InspectAction::Quit) quit = true;
        if (a == InspectAction::CopyCase) CopyCase();
        if (a == InspectAction::SaveScreenshot) shotPending = true;
    }
    bool shotPending = false;

    // ImGui sees every event first. The state gets a press or wheel only when ImGui does not want
    // the mouse, and a key-down only when ImGui does not want the keyboard.
    void Handle(const SDL_Event& ev) {
        ImGui_ImplSDL2_ProcessEvent(&ev);
        const ImGuiIO& io = ImGui::GetIO();
        InspectEvent e;
        switch (ev.type) {
            // The window's close button ends the loop without going through the state.
            case SDL_QUIT: quit = true; return;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Only key-downs are held back while an ImGui field has focus; key-ups still go
                // through.
                if (io.WantCaptureKeyboard && ev.type == SDL_KEYDOWN) return;  // typing into a field
                const auto key = KeyFromSdl(ev.key.keysym.sym);
                if (!key) return;
                e.kind = ev.type == SDL_KEYDOWN ? InspectEventKind::Key : InspectEventKind::KeyUp;
                e.key = *key;
                e.mods = ModsFromSdl(ev.key.keysym.mod);
                Feed(e);
                return;
            }
            case SDL_MOUSEBUTTONDOWN:
                // A press counts only inside the canvas with no ImGui window wanting the mouse,
                // and it starts a canvas drag. Modifiers come from SDL_GetModState because button
                // events carry none.
                if (!OnCanvas(ev.button.x, ev.button.y) || io.WantCaptureMouse) return;
                e.kind = InspectEventKind::MouseDown;
                e.button = ButtonFromSdl(ev.button.button);
                e.mods = ModsFromSdl(Uint16(SDL_GetModState()));
                e.x = ev.button.x, e.y = ev.button.y;
                canvasDrag = true;
                Feed(e);
                return;
            case SDL_MOUSEBUTTONUP:
                // Releases are fed wherever they happen, so a drag that leaves the canvas still
                // ends in the state.
                e.kind = InspectEventKind::MouseUp;
                e.button = ButtonFromSdl(ev.button.button);
                e.x = ev.button.x, e.y = ev.button.y;
                canvasDrag = false;
                Feed(e);
                return;
            case SDL_MOUSEMOTION:
                // Motion outside a canvas drag is ignored, even over the canvas.
                if (!canvasDrag) return;
                e.kind = InspectEventKind::MouseMove;
                e.x = ev.motion.x, e.y = ev.motion.y;
                Feed(e);
                return;
            case SDL_MOUSEWHEEL: {
                int x = 0, y = 0;
                // The canvas test uses the pointer's current position, read from SDL.
                SDL_GetMouseState(&x, &y);
                if (!OnCanvas(x, y) || io.WantCaptureMouse) return;
                e.kind = InspectEventKind::Wheel;
                // preciseY keeps fractional wheel steps. With a flipped direction the sign is
                // inverted, so a given sign always means the same to the state.
                e.wheel = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.preciseY : ev.wheel.preciseY;
                e.mods = ModsFromSdl(Uint16(SDL_GetModState()));
                e.x = x, e.y = y;
                Feed(e);
                return;
            }
            default: return;
        }
    }

    void CopyCase() {
        // Prints the line, puts it on the clipboard and, when a case file is open, appends it
        // there. The message collects what was done and any error.
        const std::string line = FormatCaseLine(state.boxes);
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        SDL_SetClipboardText(line.c_str());
        std::string said = "case line copied and printed";
        if (!state.cases.path.empty()) {
            const std::string problem = AppendCaseLine(state.cases.path, line);
            if (problem.empty()) {
                said += ", and added to " + state.cases.path;
                // The file now ends with it: read it back so that N reaches it.
                const std::int32_t at = state.caseIndex;
                // If the re-read fails, the old list stays. The index is kept but held within the
                // list: an index of 7 in a list now 5 long becomes 4.
                if (auto file = ReadCaseFile(state.cases.path)) state.cases = std::move(*file);
                state.caseIndex = std::min(at, std::int32_t(state.cases.entries.size()) - 1);
            } else {
                std::fprintf(stderr, "%s%s\n", kMe, problem.c_str());
                said += "; " + problem;
            }
        }
        InspectorSay(state, said);
    }

    void SaveShot() {
        shotPending = false;
        const std::string path = (std::filesystem::path(shotsDir) / ScreenshotName()).string();
        // An empty encoding is taken as a failed read of the renderer, so the SDL error is
        // reported rather than a save problem.
        const std::string png = EncodePng(ReadRenderer(renderer));
        std::string problem = png.empty() ? std::string("cannot read the window: ") + SDL_GetError()
                                          : SavePng(path, png);
        if (!problem.empty()) {
            std::fprintf(stderr, "%sscreenshot: %s\n", kMe, problem.c_str());
            InspectorSay(state, "screenshot failed: " + problem);
            return;
        }
        std::error_code ec;
        // The error_code form does not throw; the resolved path is used only in the messages.
        const std::string where = std::filesystem::absolute(path, ec).lexically_normal().string();
        std::printf("screenshot saved to %s\n", where.c_str());
        std::fflush(stdout);
        InspectorSay(state, "screenshot saved to " + where);
    }

    void OpenRequested() {
        // std::exchange empties the request as it reads it, so each request from the panels is
        // handled once.
        const std::string path = std::exchange(panel.openRequest, std::string());
        if (path.empty()) return;
        std::string why;
        // On success the file replaces the open cases through InspectorOpenCases; on failure the
        // reason becomes the on-screen message.
        if (auto file = ReadCaseFile(path, &why))
            InspectorOpenCases(state, std::move(*file));
        else
            InspectorSay(state, why);
    }

    // Shows the overlay only while state.help is set. It is centred on the canvas rather than the
    // window, and its close button clears the flag.
    void Help() {
        if (!state.help) return;
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(float(state.canvas.x + state.canvas.width / 2), io.DisplaySize.y / 2),
                                ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        bool open = true;
        ImGui::Begin("Help (Escape closes it)", &open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse);
        for (const std::string& line : InspectorHelpLines()) ImGui::TextUnformatted(line.c_str());
        ImGui::Separator();
        // One swatch and its meaning per colour the scene uses; the exact overlap's grey is
        // written out here rather than taken from Palette.
        struct Legend { Rgba color; const char* meaning; };
        const Legend legend[] = {
            {Palette::BoxFill[0], "box A"}, {Palette::BoxFill[1], "box B"},
            {Palette::Contact, "the core's contacts, numbered as in the table"},
            {Palette::Normal, "their normal, from A towards B"},
            {Palette::Reference, "the reference face"}, {Palette::SideLine, "the side lines that clip"},
            {Palette::Incident, "the incident edge"}, {Palette::ClipPoint, "clipped points (stages)"},
            {Palette::Dropped, "points dropped in front of the face"},
            {Palette::Peer, "the peer's contacts (Chipmunk2D)"}, {Rgba{0xB0, 0xB0, 0xB0}, "the exact overlap (GEOS)"},
        };
        for (const Legend& l : legend) {
            ImGui::ColorButton(l.meaning, ImVec4(l.color.r / 255.f, l.color.g / 255.f, l.color.b / 255.f, 1),
                               ImGuiColorEditFlags_NoTooltip);
            ImGui::SameLine();
            ImGui::TextUnformatted(l.meaning);
        }
        ImGui::TextUnformatted("World units; x to the right, y downward: a positive angle turns clockwise.");
        ImGui::TextUnformatted("Edges: 1 +y side, 2 -x side, 3 -y side, 4 +x side of each box.");
        ImGui::End();
        if (!open) state.help = false;
    }

    // Builds the ImGui frame: canvas size, report, scene, message, panels, help and any open
    // request. It then renders to the SDL renderer and presents.
    void Frame() {
        ImGui_ImplSDLRenderer_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        const ImGuiIO& io = ImGui::GetIO();
        // The canvas is the display minus the scaled panel width, never less than 1 pixel wide.
        // Setting it every frame follows window resizes.
        InspectorSetCanvas(state, CanvasRect{0, 0, std::max(1.0, double(io.DisplaySize.x) - kPanelWidth * scale),
                                             double(io.DisplaySize.y)});
        // One report per frame serves the scene, the panels and the title, so all three show the
        // same numbers.
        const PairReport report = MakePairReport(state.boxes);
        SceneInput in;
        in.camera = state.camera;
        in.canvas = state.canvas;
        in.selected = state.selected;
        in.stage = state.stage;
        in.peerShown = state.peerShown;
        in.exactShown = state.exactShown;
        in.uiScale = scale;
        // The scene and the message go on ImGui's background list, so the panels and help draw
        // over them.
        ImDrawList* back = ImGui::GetBackgroundDrawList();
        DrawScene(back, BuildScene(in, report), state.canvas, scale);
        DrawMessage(back, state.canvas, state.message, MessageStrength(state), scale);
        DrawPanels(state, panel, report, scale);
        Help();
        // Runs after DrawPanels, so a file chosen there this frame is opened before the next frame
        // is built.
        OpenRequested();
        ImGui::Render();

        const std::string t = InspectorTitle(report.count);
        // SDL_SetWindowTitle runs only when the text differs from the last title set.
        if (t != title) SDL_SetWindowTitle(window, (title = t).c_str());
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
        // The picture is read after ImGui has drawn it and before SDL_RenderPresent, after which
        // SDL does not guarantee the back buffer's contents.
        if (shotPending) SaveShot();
        SDL_RenderPresent(renderer);
    }
};

}  // namespace

// A count of 1 gives "1 contact - boxbed-inspect"; any other value, 0 included, uses "contacts".
std::string InspectorTitle(std::int32_t count) {
    return std::to_string(count) + (count == 1 ? " contact" : " contacts") + " - boxbed-inspect";
}

// Returns 2 when the case file cannot be read or no window can be opened, and 0 after a quit.
// After a noted signal the process ends by that signal instead of returning.
int RunInspectorWindow(const InspectArgs& args) {
    std::optional<CaseFile> cases;
    if (!args.casesPath.empty()) {
        std::string why;
        cases = ReadCaseFile(args.casesPath, &why);
        if (!cases) {
            std::fprintf(stderr, "%s%s\n", kMe, why.c_str());
            return 2;
        }
        // Problems on single lines are reported with their line number, but the window still
        // opens.
        for (const CaseProblem& p : cases->problems)
            std::fprintf(stderr, "%s%s:%lld: %s\n", kMe, args.casesPath.c_str(), static_cast<long long>(p.line),
                         p.reason.c_str());
    }
    // Runs before SDL_Init, so the hint that keeps SDL's own handlers off is in place when SDL
    // starts.
    CatchTerminationSignals();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "%sno display to open a window on (%s)\n", kMe, SDL_GetError());
        return 2;
    }
    // With no display SDL falls back to drawing off screen, where nobody
    // could see or close the window: only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    // The offscreen and dummy drivers are accepted only when SDL_VIDEODRIVER names that same
    // driver.
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        !(asked && std::strcmp(asked, driver) == 0)) {
        std::fprintf(stderr, "%sno display to open a window on (is DISPLAY set?); --batch needs none\n", kMe);
        SDL_Quit();
        return 2;
    }
    Window w;
    w.shotsDir = args.shotsDir;
    // A positive uiScale from the arguments wins; otherwise the scale comes from display 0's DPI.
    w.scale = args.uiScale > 0 ? args.uiScale : DisplayScale(nullptr);
    // At a scale of 1.5 the window asks for 1500 x 1050, then is cut to display 0's usable area if
    // that is smaller.
    int width = int(kInspectWindowWidth * w.scale), height = int(kInspectWindowHeight * w.scale);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        width = std::min(width, usable.w), height = std::min(height, usable.h);
    w.window = SDL_CreateWindow("boxbed-inspect", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                SDL_WINDOW_RESIZABLE);
    // The software renderer: the same picture everywhere, readable for F12.
    if (w.window) w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.window || !w.renderer) {
        std::fprintf(stderr, "%scannot open the window (%s)\n", kMe, SDL_GetError());
        if (w.window) SDL_DestroyWindow(w.window);
        SDL_Quit();
        return 2;
    }
    // A failed font load is not fatal: the reason is printed and ImGui's built-in font is used.
    const std::string fontProblem = CreateInspectContext(w.scale);
    if (!fontProblem.empty()) std::fprintf(stderr, "%s%s; using ImGui's own font\n", kMe, fontProblem.c_str());
    ImGui_ImplSDL2_InitForSDLRenderer(w.window);
    ImGui_ImplSDLRenderer_Init(w.renderer);

    // The first canvas comes from the window's own size; Frame replaces it with one from ImGui's
    // display size on every frame.
    const CanvasRect canvas{0, 0, width - kPanelWidth * w.scale, double(height)};
    // Without a pair in the arguments, the default pair is shown.
    w.state = InspectorStart(args.pair.value_or(InspectDefaultPair()), canvas);
    if (cases) InspectorOpenCases(w.state, std::move(*cases));

    Uint64 last = SDL_GetTicks64();
    // After any input, three frames run at the busy rate so ImGui's changes show before the loop
    // returns to the long wait.
    int settle = 3;  // ImGui needs a frame or two after input to show it
    while (!w.quit && !g_signal) {
        SDL_Event ev;
        const bool fading = MessageStrength(w.state) > 0;
        // With nothing fading, no drag and settle at 0, the wait is 100 ms; otherwise it is 16 ms.
        const int wait = settle > 0 || fading || w.canvasDrag ? kBusyWaitMs : kIdleWaitMs;
        if (SDL_WaitEventTimeout(&ev, wait)) {
            w.Handle(ev);
            while (!w.quit && SDL_PollEvent(&ev)) w.Handle(ev);
            settle = 3;
        }
        // A quit or signal seen during event handling skips the last frame.
        if (w.quit || g_signal) break;
        const Uint64 now = SDL_GetTicks64();
        InspectEvent tick;
        tick.kind = InspectEventKind::Tick;
        // Real elapsed seconds: 16 ms between passes gives 0.016.
        tick.seconds = double(now - last) / 1000.0;
        last = now;
        w.Feed(tick);
        w.Frame();
        if (settle > 0) --settle;
    }
    // Teardown in reverse order of setup: the ImGui backends, the context, then the renderer and
    // the window.
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    DestroyInspectContext();
    SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
    // No SDL_Quit: the process ends here, and SDL_Quit would unload the X
    // libraries, whose per-display caches would then show as leaks.
    EndByNotedSignal();
    return 0;
}

}  // namespace boxbed
