/*
 * Hosts the inspector in a Form drawn through the global Device. The form's handlers turn key and
 * mouse events into InspectEvents for InspectHandleEvent, which runs them through InspectorApply
 * on the global Inspector state and carries out the returned action. Inspect_Load sets up the
 * window, and Inspect_Activate runs InspectMain. InspectMain sets the screen size, pixel scale
 * mode and device, then InspectRunLoop clears, draws, sets the caption and presents until Running
 * changes.
 */
#include <boxbed/inspect/frmInspect.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/inspect/InspectCase.hpp>
#include <boxbed/inspect/InspectView.hpp>
#include <boxbed/physics/modArbiter.hpp>
#include <boxbed/render/DirectX.hpp>
#include <boxbed/render/DirectXGraphics.hpp>

namespace boxbed {

// Built during static initialisation with the default pair, so a state exists before the form
// loads.
InspectorState Inspector = InspectorStart(InspectDefaultPair());
Form frmInspect;

namespace {

// The picture changes only on input: a short rest per frame keeps the loop
// from spinning a core while nothing happens.
constexpr auto kFrameRest = std::chrono::milliseconds(4);

// A window position (pixels of the client area) in world coordinates. The
// back buffer keeps its size if the window is resized, and is stretched over
// the client area, so positions are scaled back to it first.
Vec2 PointerToWorld(float x, float y) {
    // With a back buffer 800 wide and a client area 1600 wide, sx = 0.5, so x = 1000 becomes 500;
    // with ScreenCenter.x = 400 the world x is 100. Without a device, or with a zero-size client
    // area, the scale stays 1.
    const float cw = FormScaleWidth(frmInspect), ch = FormScaleHeight(frmInspect);
    double sx = 1.0, sy = 1.0;
    if (Device && cw > 0 && ch > 0) {
        sx = double(BackBufferWidth(Device)) / cw;
        sy = double(BackBufferHeight(Device)) / ch;
    }
    return Vec2{ToSingle(double(x) * sx - ScreenCenter.x), ToSingle(double(y) * sy - ScreenCenter.y)};
}

void Mouse(InspectEventKind kind, std::int16_t button, std::int16_t shift, float x, float y) {
    InspectEvent e{};
    e.kind = kind;
    e.shift = shift;
    // For the wheel, the button argument carries the wheel delta.
    if (kind == InspectEventKind::Wheel)
        e.wheel = button;
    else
        e.button = button;
    e.point = PointerToWorld(x, y);
    InspectHandleEvent(e);
}

void SaveShot() {
    const std::string name = InspectScreenshotName();
    try {
        // A PlatformError from the save goes to stderr and becomes the message. The name is
        // relative, so absolute resolves it against the working directory.
        SaveScreenshot(name);
        std::error_code ec;
        const std::string where = std::filesystem::absolute(name, ec).string();
        std::printf("screenshot saved to %s\n", where.c_str());
        std::fflush(stdout);
        Inspector.message = "screenshot saved to " + where;
    } catch (const PlatformError& e) {
        std::fprintf(stderr, "boxbed-inspect: %s\n", e.what());
        Inspector.message = std::string("screenshot failed: ") + e.what();
    }
}

void PrintCase() {
    Arbiter pair{};
    // InspectorPair fills the arbiter from the state; only body1 and body2 are used here.
    InspectorPair(Inspector, pair);
    std::printf("%s\n", FormatInspectCase(pair.body1, pair.body2).c_str());
    std::fflush(stdout);
    Inspector.message = "case printed to standard output";
}

}  // namespace

Form NewInspectForm() {
    Form form{};
    // Created at about its final size, so that the window system places the
    // whole window; SetupWindow then makes the size exact.
    form.clientWidth = float(kInspectWidth * 15);
    form.clientHeight = float(kInspectHeight * 15);
    form.handlers.Form_Load = &Inspect_Load;
    form.handlers.Form_Activate = &Inspect_Activate;
    form.handlers.Form_KeyDown = &Inspect_KeyDown;
    form.handlers.Form_Unload = &Inspect_Unload;
    form.handlers.Form_MouseDown = &Inspect_MouseDown;
    form.handlers.Form_MouseUp = &Inspect_MouseUp;
    form.handlers.Form_MouseMove = &Inspect_MouseMove;
    form.handlers.Form_MouseWheel = &Inspect_MouseWheel;
    return form;
}

void Inspect_Load() {
    FullScreen = kFalse16;
    SetupWindow(frmInspect, -1, -1, kInspectWidth, kInspectHeight, "boxbed-inspect", kTrue16, 0x000000);
}

void Inspect_Activate() { InspectMain(); }

void Inspect_KeyDown(std::int16_t& KeyCode, std::int16_t& Shift) {
    InspectEvent e{};
    e.kind = InspectEventKind::Key;
    e.key = KeyCode;
    e.shift = Shift;
    InspectHandleEvent(e);
}

void Inspect_MouseDown(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y) {
    Mouse(InspectEventKind::MouseDown, Button, Shift, X, Y);
}
void Inspect_MouseUp(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y) {
    Mouse(InspectEventKind::MouseUp, Button, Shift, X, Y);
}
void Inspect_MouseMove(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y) {
    Mouse(InspectEventKind::MouseMove, Button, Shift, X, Y);
}
void Inspect_MouseWheel(std::int16_t& Delta, std::int16_t& Shift, float& X, float& Y) {
    Mouse(InspectEventKind::Wheel, Delta, Shift, X, Y);
}

void Inspect_Unload(std::int16_t& /*Cancel*/) { Shutdown(); }

void InspectHandleEvent(const InspectEvent& event) {
    // The action is read and reset to None before it is acted on, so each one runs once.
    Inspector = InspectorApply(std::move(Inspector), event);
    const InspectAction action = Inspector.action;
    Inspector.action = InspectAction::None;
    switch (action) {
        case InspectAction::Quit: Shutdown();
        case InspectAction::SaveScreenshot: SaveShot(); break;
        case InspectAction::PrintCase: PrintCase(); break;
        case InspectAction::None: break;
    }
}

void InspectMain() {
    ScreenWidth = kInspectWidth;
    ScreenHeight = kInspectHeight;
    // Pixel scale mode gives the handlers positions in client-area pixels, as PointerToWorld
    // expects.
    FormSetScaleMode(frmInspect, kScalePixels);
    InitDirect3D();
    Running = kTrue16;
    InspectRunLoop();
}

void InspectRunLoop() {
    // Taken once from the back buffer: the centre around which world points are drawn and the
    // pointer is mapped.
    ScreenCenter = Vec2{ToSingle(double(BackBufferWidth(Device)) / 2), ToSingle(double(BackBufferHeight(Device)) / 2)};
    Arbiter pair{};
    while (Running == kTrue16) {
        DoEvents();  // Escape or a close ends the process in here
        Clear(Device, 0, nullptr, D3DCLEAR_TARGET, kInspectBackground, 1.0f, 0);
        DrawInspector(Inspector);
        // The title's count comes from the core itself, as in the test bed.
        InspectorPair(Inspector, pair);
        // The arbiter is reused: InspectorPair overwrites its bodies before CollideBoxes writes
        // its contacts.
        const std::int32_t n = CollideBoxes(pair.contacts, pair.body1, pair.body2);
        FormSetCaption(frmInspect, InspectorTitle(n));
        Present(Device, nullptr, nullptr, 0, nullptr);
        std::this_thread::sleep_for(kFrameRest);
    }
}

std::string InspectScreenshotName() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Milliseconds within the second: epoch milliseconds modulo 1000, so a value ending in 567
    // gives 567, printed as three digits.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // localtime_r fills this local struct rather than a shared static one.
    localtime_r(&t, &local);
    char buf[64];
    std::snprintf(buf, sizeof buf, "boxbed-inspect-%04d%02d%02d-%02d%02d%02d-%03d.bmp", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, int(ms));
    return buf;
}

}  // namespace boxbed
