// Toolkit: the window and dialog facilities the program runs on — one kind of
// window record (Form) with four events, the event pump, modal message boxes
// and ending the process. Implemented over SDL2; no SDL type shows here.
//
// Units: positions and outer sizes are twips (1/1440 inch); the client size
// is read in the window's current unit (twips or pixels).
#pragma once

#include <cstdint>
#include <string>

#include <boxbed/platform/InputNames.hpp>
#include <boxbed/platform/PlatformError.hpp>
#include <boxbed/platform/toolkit/TerminationSignals.hpp>

namespace boxbed {

// 16-bit booleans as the program's records hold them.
using Bool16 = std::int16_t;
constexpr Bool16 kTrue16 = -1;
constexpr Bool16 kFalse16 = 0;

// Coordinate units.
constexpr std::int16_t kScaleTwips = 1;
constexpr std::int16_t kScalePixels = 3;

// Start-up positions: 0 = the stored left/top, 3 = the system's default place.
constexpr std::int32_t kStartUpManual = 0;
constexpr std::int32_t kStartUpWindowsDefault = 3;

// Message-box styles (buttons + icon) and answers.
constexpr std::int32_t kMbButtonsMask = 0x0F;  // which buttons
constexpr std::int32_t kMbIconMask = 0x70;     // which icon
constexpr std::int32_t kMbOkOnly = 0;
constexpr std::int32_t kMbYesNo = 4;
constexpr std::int32_t kMbCritical = 16;
constexpr std::int32_t kMbQuestion = 32;
constexpr std::int32_t kMbExclamation = 48;
constexpr std::int32_t kMbYesNoQuestion = kMbYesNo | kMbQuestion;  // 36
constexpr std::int32_t kMbOkCritical = kMbOkOnly | kMbCritical;    // 16
constexpr std::int16_t kAnswerOk = 1;
constexpr std::int16_t kAnswerYes = 6;
constexpr std::int16_t kAnswerNo = 7;

// Title of a message box shown without one.
inline constexpr const char* kDefaultMessageBoxTitle = "boxbed";

// Colours are the toolkit's 0x00BBGGRR values; 0x80000000 | n names system colour n.
constexpr std::int32_t kColorButtonFace = static_cast<std::int32_t>(0x8000000Fu);

// The application's handlers of a window's four events. Any may be null.
// The mouse handlers come after them and are null unless a program wants the
// mouse: X and Y are in the window's current unit (pixels once the unit is
// pixels, else twips) from the client area's top-left corner.
struct FormHandlers {
    void (*Form_Load)() = nullptr;
    void (*Form_Activate)() = nullptr;
    void (*Form_KeyDown)(std::int16_t& KeyCode, std::int16_t& Shift) = nullptr;
    void (*Form_Unload)(std::int16_t& Cancel) = nullptr;
    void (*Form_MouseDown)(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y) = nullptr;
    void (*Form_MouseUp)(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y) = nullptr;
    void (*Form_MouseMove)(std::int16_t& Button, std::int16_t& Shift, float& X, float& Y) = nullptr;
    // Delta: kWheelDelta per notch, positive when turned away from the user.
    void (*Form_MouseWheel)(std::int16_t& Delta, std::int16_t& Shift, float& X, float& Y) = nullptr;
};

// A top-level window. The initialisers are the stored design of a new window;
// the run-time part is maintained by the toolkit procedures below.
struct Form {
    // ---- stored design ----
    std::string caption = "Form1";
    float clientWidth = 4680.0f;   // twips
    float clientHeight = 3195.0f;  // twips
    float left = 60.0f;            // twips, used when startUpPosition is manual
    float top = 345.0f;            // twips
    std::int32_t startUpPosition = kStartUpWindowsDefault;
    std::int16_t scaleMode = kScaleTwips;
    Bool16 autoRedraw = kTrue16;
    std::int32_t backColor = kColorButtonFace;
    FormHandlers handlers{};

    // ---- run time (read only for the application) ----
    std::uint32_t hWnd = 0;  // native handle, 0 until loaded
    bool loaded = false;     // Form_Load has run and the native window exists
    bool visible = false;
    bool activated = false;  // Form_Activate has been raised
    bool closing = false;    // inside FormClose / a user close
    bool closed = false;     // the native window is gone
    // Left or top set before the window existed: it is created there,
    // whatever the start-up position says.
    bool leftSet = false;
    bool topSet = false;
};

// ---- life cycle and events ----
// Creates the native window (hidden) and raises Form_Load; once only.
void FormLoad(Form& form);
// Loads if needed, shows the window (not modal, no owner) and, the first time,
// queues Form_Activate for the next pump.
void FormShow(Form& form);
// Closes the window: raises Form_Unload(Cancel) and, if Cancel stays 0,
// destroys it. A window already closing or closed is left alone, raising nothing.
void FormClose(Form& form);
// Delivers every pending event (a queued Form_Activate first, then key presses,
// mouse events and close requests) to its handlers on this thread, then returns.
void DoEvents();
// The program's start: loads and shows `startup`, then runs the toolkit's own
// dispatch until no window is left open. Returns the process exit status (0).
// An error that no handler caught (std::exception) goes to EndOnUnhandledError.
int RunApplication(Form& startup);
// The application's main form: the one RunApplication started with, or the
// one a test set. The display layer reaches the main window through it, so
// it never needs to know the program's own forms. Null when there is none.
Form* ApplicationForm();
void SetApplicationForm(Form* form);
// The platform's default end on an error: the windows hidden, a critical
// message box "Run-time error: <what>" (on standard error when no box can be
// shown), then EndProcess(1).
[[noreturn]] void EndOnUnhandledError(const std::string& what);

// ---- properties ----
void FormSetCaption(Form& form, const std::string& caption);
std::string FormCaption(const Form& form);  // read back from the native window when loaded
void FormSetScaleMode(Form& form, std::int16_t scaleMode);
float FormScaleWidth(const Form& form);   // client width in the current unit
float FormScaleHeight(const Form& form);  // client height in the current unit
void FormSetAutoRedraw(Form& form, Bool16 autoRedraw);
void FormSetLeft(Form& form, float twips);
void FormSetTop(Form& form, float twips);
void FormSetWidth(Form& form, float twips);   // outer width
void FormSetHeight(Form& form, float twips);  // outer height
float FormLeft(const Form& form);
float FormTop(const Form& form);
float FormWidth(const Form& form);
float FormHeight(const Form& form);
void FormSetBackColor(Form& form, std::int32_t color);
void FormRefresh(Form& form);
void FormSetFocus(Form& form);
// Native handle (a 32-bit value the display layer resolves back to the
// window); throws PlatformError when the window is not loaded.
std::uint32_t FormHWnd(const Form& form);

// Twips per pixel of the screen, from the desktop's logical density (on X11
// the resource Xft.dpi): 1440 / dpi in whole twips, 15 (96 dpi) where none is set.
float ScreenTwipsPerPixelX();
float ScreenTwipsPerPixelY();

// ---- message boxes ----
// Modal message box; an empty title gives the default title. Returns the
// answer code (1 OK, 6 Yes, 7 No).
std::int16_t MsgBox(const std::string& prompt, std::int32_t style = kMbOkOnly,
                    const std::string& title = std::string());
// The function that shows a box and returns its answer; `title` is already
// resolved. Tests replace it to script answers. Returns the previous one.
using MsgBoxFunction = std::int16_t (*)(const std::string& prompt, std::int32_t style,
                                        const std::string& title);
MsgBoxFunction SetMsgBoxFunction(MsgBoxFunction fn);
// The real one: SDL's dialog; with no display the text goes to standard error
// as "<program>: <title>: <text>" (no title when it is the default one) and
// the answer is No (Yes/No boxes) or OK.
std::int16_t ShowSystemMsgBox(const std::string& prompt, std::int32_t style,
                              const std::string& title);

// The program's name, as messages without a display carry it: argv[0]'s base name.
std::string ProgramName();

// ---- ending the process ----
// Ends the process at once with `status`: runs the end hook, restores the
// display and calls std::_Exit. Nothing after it runs unless a test's hook throws.
[[noreturn]] void EndProcess(int status);
// Called first by EndProcess. A test's hook records and throws; the default
// (null) does nothing. Returns the previous hook.
using EndProcessHook = void (*)(int status);
EndProcessHook SetEndProcessHook(EndProcessHook hook);

// SIGTERM, SIGINT and SIGHUP while RunApplication runs a program: the next
// pump closes the application's main form, as a user's close does (its
// handler releases what it holds), and EndProcess then ends the process as
// killed by that signal. While a modal box waits, or when a second one comes,
// the signal acts at once, and a helper process drawing the box goes too.
// The signal that is ending the run, 0 when none: TerminationSignal(), in
// TerminationSignals.hpp, which the inspector shares.

// Closes every window and forgets the application form, pending events and
// a noted termination signal (SDL stays up); for tests that run several
// programs' worth of windows in one process. Handlers are not raised.
void ToolkitReset();

}  // namespace boxbed
