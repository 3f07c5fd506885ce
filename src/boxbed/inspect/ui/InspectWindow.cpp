#include <boxbed/inspect/ui/InspectWindow.hpp>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include <boxbed/inspect/ui/InspectCanvas.hpp>
#include <boxbed/inspect/model/InspectCases.hpp>
#include <boxbed/inspect/ui/InspectHelp.hpp>
#include <boxbed/inspect/ui/InspectPanels.hpp>
#include <boxbed/inspect/ui/InspectPicture.hpp>
#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/model/InspectView.hpp>
#include <boxbed/platform/toolkit/InputTranslation.hpp>
#include <boxbed/platform/toolkit/ScreenDensity.hpp>
#include <boxbed/platform/toolkit/SdlDiagnostics.hpp>
#include <boxbed/platform/toolkit/TerminationSignals.hpp>

namespace boxbed {

namespace {

using Window = InspectorWindow;  // as the start-up names it

constexpr const char* kMe = "boxbed-inspect: ";

// The picture changes only on input or while a message fades: between
// them the loop waits for events instead of spinning.
constexpr int kIdleWaitMs = 100;
constexpr int kBusyWaitMs = 16;
// How near the pointer must be to a mark to hover it, at a scale of 1.
constexpr double kMarkReach = 6;

std::optional<int> ImGuiButton(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return std::nullopt;
    }
}

// Whether ImGui shows a window (the panel, the splitter, the help, a popup)
// at the window pixel (x, y) last frame. Tooltips follow the pointer and
// take no input.
bool ImGuiWindowAt(double x, double y) {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g) return false;
    const ImVec2 p{float(x), float(y)};
    for (const ImGuiWindow* win : g->Windows) {
        if (!win->WasActive || win->Hidden || (win->Flags & ImGuiWindowFlags_Tooltip)) continue;
        if (win->ParentWindow) continue;  // inside one of the others
        if (win->Rect().Contains(p)) return true;
    }
    return false;
}

// Input at (x, y) is the canvas's when the canvas is there and no ImGui
// window covers it. Decided by the event's own position: ImGui's capture
// flags are from the last frame, when the pointer may have been elsewhere.
bool OnCanvas(const InspectorWindow& w, double x, double y) {
    const CanvasRect& c = w.state.canvas;
    return x >= c.x && x < c.x + c.width && y >= c.y && y < c.y + c.height && !ImGuiWindowAt(x, y);
}

void PointerAt(InspectorWindow& w, double x, double y) {
    w.pointerX = x, w.pointerY = y;
    w.pointerIn = true;
}

void CopyCase(InspectorWindow& w) {
    InspectorState& state = w.state;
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
            if (auto file = ReadCaseFile(state.cases.path)) state.cases = std::move(*file);
            state.caseIndex = std::min(at, std::int32_t(state.cases.entries.size()) - 1);
        } else {
            said += "; " + problem;
        }
    }
    // Standard output carries the line alone; the confirmation (or what
    // went wrong) goes to the screen and to standard error.
    std::fprintf(stderr, "%s%s\n", kMe, said.c_str());
    InspectorSay(state, said);
}

// A lab's worst pair opens with its contender shown: made here when the
// window does not have it yet (the reducer only sees the pair).
void ShowContenderOf(InspectorWindow& w, const std::string& specifier) {
    std::size_t at = 0;
    while (at < w.contenders.size() && w.contenders[at].record.specifier != specifier) ++at;
    if (at == w.contenders.size()) {
        if (std::int32_t(at) >= kInspectMaxContenders) return;
        std::string why;
        auto made = MakeInspectContenders({specifier}, &why);
        if (!made || made->empty()) {
            InspectorSay(w.state, "cannot show " + specifier + ": " + why);
            return;
        }
        // Named as the lab named it (rules1, ...) may clash here: the specifier tells them apart.
        w.contenders.push_back(std::move(made->front()));
    }
    InspectEvent e;
    e.kind = InspectEventKind::ShowContender;
    e.index = std::int32_t(at);
    e.on = true;
    w.state = InspectorApply(std::move(w.state), e);
}

void Feed(InspectorWindow& w, const InspectEvent& e) {
    if (e.kind == InspectEventKind::OpenCaseLine && !e.contender.empty()) ShowContenderOf(w, e.contender);
    w.state = InspectorApply(std::move(w.state), e);
    const InspectAction a = w.state.action;
    w.state.action = InspectAction::None;
    if (a == InspectAction::Quit) w.quit = true;
    if (a == InspectAction::CopyCase) CopyCase(w);
    if (a == InspectAction::SaveScreenshot) ++w.shotsQueued;
}

// Saves one PNG per queued F12 press, all of this frame's picture.
void SaveShots(InspectorWindow& w) {
    if (w.shotsQueued == 0) return;
    const std::string png = EncodePng(ReadRenderer(w.renderer));
    for (; w.shotsQueued > 0; --w.shotsQueued) {
        const std::string path = FreeScreenshotPath(w.shotsDir, w.lastShot);
        const std::string problem = png.empty() ? std::string("cannot read the window: ") + SDL_GetError()
                                                : SavePng(path, png);
        if (!problem.empty()) {
            std::fprintf(stderr, "%sscreenshot: %s\n", kMe, problem.c_str());
            InspectorSay(w.state, "screenshot failed: " + problem);
            continue;
        }
        w.lastShot = path;
        std::error_code ec;
        const std::string where = std::filesystem::absolute(path, ec).lexically_normal().string();
        std::fprintf(stderr, "%sscreenshot saved to %s\n", kMe, where.c_str());
        // The whole path is on standard error; on the canvas it would be cut.
        InspectorSay(w.state, "screenshot saved as " + std::filesystem::path(path).filename().string());
    }
}

void OpenRequested(InspectorWindow& w) {
    const std::string path = std::exchange(w.panel.cases.openRequest, std::string());
    if (path.empty()) return;
    std::string why;
    if (auto file = ReadCaseFile(path, &why))
        InspectorOpenCases(w.state, std::move(*file));
    else
        InspectorSay(w.state, why);
}

SceneInput SceneOf(const InspectorWindow& w) {
    SceneInput in;
    in.camera = w.state.camera;
    in.canvas = w.state.canvas;
    in.selected = w.state.selected;
    in.stage = w.state.stage;
    in.peerShown = w.state.peerShown;
    in.contendersShown = w.state.contendersShown;
    in.exactShown = w.state.exactShown;
    in.rulesShown = w.state.rulesShown;
    in.rules = w.state.rules;
    in.uiScale = w.scale;
    in.measure = ImGuiTextMeasure();
    return in;
}

void Frame(InspectorWindow& w) {
    InspectorState& state = w.state;
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The pointer and buttons from our events: the backend's global
    // position minus a window position that may be stale puts clicks
    // beside the pointer after the window moves.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = w.pointerIn ? ImVec2(float(w.pointerX), float(w.pointerY)) : ImVec2(-FLT_MAX, -FLT_MAX);
    for (std::size_t i = 0; i < 3; ++i) io.MouseDown[i] = w.pressed[i] || w.held[i];
    w.pressed = {};
    ImGui::NewFrame();
    const double panelWidth = PanelShownWidth(w.panel, io.DisplaySize.x, w.scale);
    InspectorSetCanvas(state, CanvasRect{0, 0, std::max(1.0, double(io.DisplaySize.x) - panelWidth),
                                         double(io.DisplaySize.y)});
    ReportOptions options;
    options.contenders = &w.contenders;
    const PairReport report = MakePairReport(state.boxes, options);
    SceneInput in = SceneOf(w);

    // The mark under the pointer, while no drag is on; its row lights up in
    // the panel, and a hovered row lights up its mark.
    w.hovered = MarkRef{};
    if (w.pointerIn && !w.canvasDrag && state.drag == InspectDrag::None && OnCanvas(w, w.pointerX, w.pointerY))
        w.hovered = MarkAt(BuildScene(in, report), w.pointerX, w.pointerY, kMarkReach * w.scale);
    if (w.hovered.kind != MarkKind::None) {
        const std::string tip = MarkTooltip(report, w.hovered);
        if (!tip.empty()) {
            ImGui::BeginTooltip();
            ImGui::TextUnformatted(tip.c_str());
            ImGui::EndTooltip();
        }
    }
    // A run that ended since the last frame shows in this one.
    LabPanelPoll(w.panel.lab, *w.lab);
    w.rowHovered = DrawPanels(state, w.panel, report, *w.lab, w.scale, w.hovered);
    // What the panel's controls asked for, through the reducer as any input.
    for (const InspectEvent& e : std::exchange(w.panel.events, {})) Feed(w, e);
    LabPanelCarryOut(w.panel.lab, *w.lab);
    in.highlighted = w.hovered.kind != MarkKind::None ? w.hovered : w.rowHovered;
    // The background list is drawn first whenever it is filled.
    ImDrawList* back = ImGui::GetBackgroundDrawList();
    DrawScene(back, BuildScene(in, report), state.canvas, w.scale);
    DrawMessage(back, state.canvas, state.message, MessageStrength(state), w.scale);
    DrawHelp(state);
    OpenRequested(w);
    ImGui::Render();

    const std::string t = InspectorTitle(report.count);
    if (t != w.title) SDL_SetWindowTitle(w.window, (w.title = t).c_str());
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    SaveShots(w);
    SDL_RenderPresent(w.renderer);
}

}  // namespace

std::string InspectorTitle(std::int32_t count) {
    return std::to_string(count) + (count == 1 ? " contact" : " contacts") + " - boxbed-inspect";
}

std::string FreeScreenshotPath(const std::string& dir, const std::string& last) {
    const std::filesystem::path name = ScreenshotName();
    std::filesystem::path path = std::filesystem::path(dir) / name;
    std::error_code ec;
    for (int n = 2; path.string() == last || std::filesystem::exists(path, ec); ++n)
        path = std::filesystem::path(dir) / (name.stem().string() + "-" + std::to_string(n) + name.extension().string());
    return path.string();
}

double InspectUiScale(double dpi) { return std::clamp(std::round(dpi / kDefaultDpi * 4) / 4, 1.0, 3.0); }

// Text and marks grow with the screen's density, the one boxbed's windows
// are sized by: on one screen the two programs agree on it.
double InspectDisplayScale() { return InspectUiScale(ScreenDpi()); }

std::array<int, 2> InspectWindowSize(int usableW, int usableH, double scale) {
    if (usableW <= 0 || usableH <= 0)
        return {int(kInspectWindowWidth * scale), int(kInspectWindowHeight * scale)};
    return {std::max(1, int(usableW * kInspectWindowShare)), std::max(1, int(usableH * kInspectWindowShare))};
}

std::string StartInspectorWindow(InspectorWindow& w, const std::array<Body, 2>& pair) {
    const std::string fontProblem = CreateInspectContext(w.scale);
    ImGui_ImplSDL2_InitForSDLRenderer(w.window);
    ImGui_ImplSDLRenderer_Init(w.renderer);
    int width = 0, height = 0;
    SDL_GetWindowSize(w.window, &width, &height);
    const double panel = PanelShownWidth(w.panel, width, w.scale);
    w.state = InspectorStart(pair, CanvasRect{0, 0, std::max(1.0, width - panel), double(height)});
    // R overlays the Lab's first rules until another field is chosen.
    if (const auto e = LabPanelOverlayEvent(w.panel.lab, 0)) w.state = InspectorApply(std::move(w.state), *e);
    return fontProblem;
}

void StopInspectorWindow(InspectorWindow&) {
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    DestroyInspectContext();
}

void InspectorWindowHandle(InspectorWindow& w, const SDL_Event& ev) {
    // The backend keeps keys, text and the wheel for ImGui; the pointer and
    // buttons are ours (Frame).
    ImGui_ImplSDL2_ProcessEvent(&ev);
    const ImGuiIO& io = ImGui::GetIO();
    InspectEvent e;
    switch (ev.type) {
        case SDL_QUIT: w.quit = true; return;
        case SDL_WINDOWEVENT:
            if (ev.window.event == SDL_WINDOWEVENT_LEAVE && !w.canvasDrag && w.held == std::array<bool, 3>{})
                w.pointerIn = false;
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            w.frameFirst = true;
            if (io.WantCaptureKeyboard && ev.type == SDL_KEYDOWN) return;  // typing into a field
            e.key = toolkit::VirtualKey(ev.key.keysym.sym);
            if (e.key == 0) return;
            e.kind = ev.type == SDL_KEYDOWN ? InspectEventKind::Key : InspectEventKind::KeyUp;
            e.mods = toolkit::ShiftState(ev.key.keysym.mod);
            Feed(w, e);
            return;
        }
        case SDL_MOUSEBUTTONDOWN: {
            PointerAt(w, ev.button.x, ev.button.y);
            w.frameFirst = true;
            // A second button joins a drag in progress on the canvas; a press
            // while another is held elsewhere stays with ImGui.
            const bool canvas = w.canvasDrag || (OnCanvas(w, ev.button.x, ev.button.y) &&
                                                 w.held == std::array<bool, 3>{});
            if (const auto b = ImGuiButton(ev.button.button)) w.pressed[std::size_t(*b)] = w.held[std::size_t(*b)] = true;
            if (!canvas) return;
            e.kind = InspectEventKind::MouseDown;
            e.button = toolkit::ButtonCode(ev.button.button);
            e.mods = toolkit::ShiftState(Uint16(SDL_GetModState()));
            e.x = ev.button.x, e.y = ev.button.y;
            w.canvasDrag = true;
            Feed(w, e);
            return;
        }
        case SDL_MOUSEBUTTONUP:
            PointerAt(w, ev.button.x, ev.button.y);
            w.frameFirst = true;
            if (const auto b = ImGuiButton(ev.button.button)) w.held[std::size_t(*b)] = false;
            e.kind = InspectEventKind::MouseUp;
            e.button = toolkit::ButtonCode(ev.button.button);
            e.x = ev.button.x, e.y = ev.button.y;
            w.canvasDrag = false;
            Feed(w, e);
            return;
        case SDL_MOUSEMOTION:
            PointerAt(w, ev.motion.x, ev.motion.y);
            if (!w.canvasDrag) return;
            e.kind = InspectEventKind::MouseMove;
            e.x = ev.motion.x, e.y = ev.motion.y;
            Feed(w, e);
            return;
        case SDL_MOUSEWHEEL: {
            // Where the wheel turned, from the event itself.
            PointerAt(w, ev.wheel.mouseX, ev.wheel.mouseY);
            w.frameFirst = true;
            if (!OnCanvas(w, ev.wheel.mouseX, ev.wheel.mouseY)) return;
            e.kind = InspectEventKind::Wheel;
            e.wheel = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.preciseY : ev.wheel.preciseY;
            e.mods = toolkit::ShiftState(Uint16(SDL_GetModState()));
            e.x = ev.wheel.mouseX, e.y = ev.wheel.mouseY;
            Feed(w, e);
            return;
        }
        default: return;
    }
}

bool InspectorWindowStep(InspectorWindow& w, double seconds) {
    // ImGui (1.86) reads input once a frame: a press and its release, or a
    // wheel over the panel and a press on the canvas, handled in one batch
    // would reach it merged. Such events end the batch.
    bool any = false;
    SDL_Event ev;
    while (!w.quit && SDL_PollEvent(&ev)) {
        any = true;
        InspectorWindowHandle(w, ev);
        if (std::exchange(w.frameFirst, false)) break;
    }
    if (w.quit) return any;
    InspectEvent tick;
    tick.kind = InspectEventKind::Tick;
    tick.seconds = seconds;
    Feed(w, tick);
    Frame(w);
    return any;
}

int RunInspectorWindow(const InspectArgs& args) {
    // Contenders first: one that cannot be loaded is a bad argument, said
    // before any window opens.
    std::string unloaded;
    std::optional<std::vector<InspectContender>> contenders = MakeInspectContenders(args.contenders, &unloaded);
    if (!contenders) {
        std::fprintf(stderr, "%s%s\n", kMe, unloaded.c_str());
        return 2;
    }
    std::optional<CaseFile> cases;
    if (!args.casesPath.empty()) {
        std::string why;
        cases = ReadCaseFile(args.casesPath, &why);
        if (!cases) {
            std::fprintf(stderr, "%s%s\n", kMe, why.c_str());
            return 2;
        }
        for (const CaseProblem& p : cases->problems)
            std::fprintf(stderr, "%s%s:%lld: %s\n", kMe, args.casesPath.c_str(), static_cast<long long>(p.line),
                         p.reason.c_str());
        if (const std::string cut = CaseFileCutNote(*cases); !cut.empty()) std::fprintf(stderr, "%s%s\n", kMe, cut.c_str());
    }
    // SIGTERM, SIGINT and SIGHUP are noted as boxbed notes them and acted on
    // by the loop (within one wait), which ends as a quit does, window and
    // all; the process then ends by the signal. SDL would otherwise turn them
    // into a plain quit with status 0.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    toolkit::CatchTerminationSignals();
    // The platform's start of SDL: its noise and the display libraries' stay
    // behind BOXBED_SDL_LOG=1, and without a display both programs give the
    // same answer, naming the display that failed and why.
    if (const std::string why = toolkit::StartSdlVideo(); !why.empty()) {
        std::fprintf(stderr, "%s%s; --batch needs none\n", kMe, why.c_str());
        SDL_Quit();
        return 2;
    }
    Window w;
    w.shotsDir = args.shotsDir;
    w.contenders = std::move(*contenders);
    w.scale = args.uiScale > 0 ? args.uiScale : InspectDisplayScale();
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
    const auto [width, height] = InspectWindowSize(usable.w, usable.h, w.scale);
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
    const std::string fontProblem = StartInspectorWindow(w, args.pair.value_or(InspectDefaultPair()));
    if (!fontProblem.empty()) std::fprintf(stderr, "%s%s; using ImGui's own font\n", kMe, fontProblem.c_str());
    if (cases) InspectorOpenCases(w.state, std::move(*cases));

    Uint64 last = SDL_GetTicks64();
    int settle = 3;  // ImGui needs a frame or two after input to show it
    while (!w.quit && !TerminationSignal()) {
        const bool fading = MessageStrength(w.state) > 0;
        // A lab run's progress bar moves without input.
        const bool busy = settle > 0 || fading || w.canvasDrag || LabSessionBusy(*w.lab);
        const int wait = busy ? kBusyWaitMs : kIdleWaitMs;
        // Waits without taking the event: the step handles it.
        SDL_WaitEventTimeout(nullptr, wait);
        if (TerminationSignal()) break;
        const Uint64 now = SDL_GetTicks64();
        const bool input = InspectorWindowStep(w, double(now - last) / 1000.0);
        last = now;
        if (input)
            settle = 3;
        else if (settle > 0)
            --settle;
    }
    // A lab run still going is cancelled and its worker joined before the
    // window goes (a signal's quit ends here too).
    LabSessionStop(*w.lab);
    StopInspectorWindow(w);
    SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
    // No SDL_Quit: the process ends here, and SDL_Quit would unload the X
    // libraries, whose per-display caches would then show as leaks.
    // Ended by a signal: by the signal, so that whoever sent it sees that it did.
    toolkit::RaiseTerminationSignal();
    return 0;
}

}  // namespace boxbed
