// Both programs' input names in one file (the inspector's reducer and the
// toolkit's handlers once had two different kButtonMiddle), and SDL's input
// through the one translation the inspector's window uses, into the reducer.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include <boxbed/inspect/model/InspectState.hpp>
#include <boxbed/inspect/ui/InspectWindow.hpp>
#include <boxbed/platform/toolkit/InputTranslation.hpp>
#include <boxbed/platform/toolkit/ScreenDensity.hpp>
#include <boxbed/platform/toolkit/Toolkit.hpp>

#if BOXBED_INSPECT_INPUT_XVFB
#include <X11/Xatom.h>
#include <X11Harness.hpp>
// X11's macro, not our InspectAction::None.
#undef None
#include <optional>
#endif

#include "../model/InspectFixture.hpp"

using namespace boxbed;

namespace {

using inspect_fixture::Fresh;
using inspect_fixture::kCanvas;

InspectorState SdlKey(InspectorState s, SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
    InspectEvent e;
    e.kind = InspectEventKind::Key;
    e.key = toolkit::VirtualKey(sym);
    e.mods = toolkit::ShiftState(mod);
    return InspectorApply(std::move(s), e);
}

struct KeyCase {
    const char* name;
    SDL_Keycode sym;
    Uint16 mod;
    bool (*done)(const InspectorState& before, const InspectorState& after);
};

// What each key the help names does, from the key SDL reports.
const KeyCase kKeys[] = {
    {"Escape quits", SDLK_ESCAPE, KMOD_NONE, [](auto&, auto& s) { return s.action == InspectAction::Quit; }},
    {"F12 saves a picture", SDLK_F12, KMOD_NONE,
     [](auto&, auto& s) { return s.action == InspectAction::SaveScreenshot; }},
    {"F1 opens the help", SDLK_F1, KMOD_NONE, [](auto&, auto& s) { return s.help; }},
    {"C copies the case", SDLK_c, KMOD_NONE, [](auto&, auto& s) { return s.action == InspectAction::CopyCase; }},
    {"Tab selects the other box", SDLK_TAB, KMOD_NONE,
     [](auto& b, auto& s) { return s.selected == 1 - b.selected; }},
    {"Right nudges right", SDLK_RIGHT, KMOD_NONE,
     [](auto& b, auto& s) { return s.boxes[1].position.x > b.boxes[1].position.x; }},
    {"Shift+Right nudges further", SDLK_RIGHT, KMOD_LSHIFT,
     [](auto& b, auto& s) { return s.boxes[1].position.x - b.boxes[1].position.x > 5; }},
    {"Up nudges up the screen", SDLK_UP, KMOD_NONE,
     [](auto& b, auto& s) { return s.boxes[1].position.y < b.boxes[1].position.y; }},
    {"keypad plus grows", SDLK_KP_PLUS, KMOD_NONE,
     [](auto& b, auto& s) { return s.boxes[1].width.x > b.boxes[1].width.x; }},
    {"keypad minus shrinks", SDLK_KP_MINUS, KMOD_NONE,
     [](auto& b, auto& s) { return s.boxes[1].width.x < b.boxes[1].width.x; }},
    {"Page Down shrinks", SDLK_PAGEDOWN, KMOD_NONE,
     [](auto& b, auto& s) { return s.boxes[1].width.x < b.boxes[1].width.x; }},
};

TEST(InspectInput, KeysFromSdlDoWhatTheHelpSays) {
    for (const KeyCase& k : kKeys) {
        const InspectorState before = Fresh();
        const InspectorState after = SdlKey(before, k.sym, k.mod);
        EXPECT_TRUE(k.done(before, after)) << k.name;
    }
    // Home brings back the start after a move.
    const InspectorState moved = SdlKey(Fresh(), SDLK_RIGHT);
    const InspectorState home = SdlKey(moved, SDLK_HOME);
    EXPECT_EQ(home.boxes[1].position.x, Fresh().boxes[1].position.x);
}

TEST(InspectInput, KeysTheInspectorHasNoUseForChangeNothing) {
    // Shift, Ctrl, Return, Insert (45, which is '-' in ASCII), Delete ('.'),
    // the keypad's digits ('a'..'i') and F2 reach the reducer as well now.
    for (const SDL_Keycode sym : {SDLK_LSHIFT, SDLK_LCTRL, SDLK_RETURN, SDLK_INSERT, SDLK_DELETE, SDLK_KP_1,
                                  SDLK_KP_9, SDLK_F2, SDLK_END}) {
        const InspectorState before = Fresh();
        const InspectorState after = SdlKey(before, sym);
        EXPECT_EQ(std::memcmp(&after.boxes, &before.boxes, sizeof before.boxes), 0) << SDL_GetKeyName(sym);
        EXPECT_EQ(after.action, InspectAction::None) << SDL_GetKeyName(sym);
        EXPECT_EQ(after.help, before.help) << SDL_GetKeyName(sym);
        EXPECT_EQ(after.selected, before.selected) << SDL_GetKeyName(sym);
    }
}

TEST(InspectInput, ButtonsFromSdlStartTheirDrags) {
    EXPECT_EQ(toolkit::ButtonCode(SDL_BUTTON_MIDDLE), kButtonMiddle);
    struct Case {
        Uint8 button;
        Uint16 mod;
        double x, y;  // window pixels
        InspectDrag drag;
    } const cases[] = {
        {SDL_BUTTON_LEFT, KMOD_NONE, 350, 300, InspectDrag::Move},    // on A
        {SDL_BUTTON_LEFT, KMOD_LSHIFT, 350, 300, InspectDrag::Turn},  // Shift turns
        {SDL_BUTTON_RIGHT, KMOD_NONE, 350, 300, InspectDrag::Turn},
        {SDL_BUTTON_MIDDLE, KMOD_NONE, 350, 300, InspectDrag::Pan},   // even on a box
        {SDL_BUTTON_LEFT, KMOD_NONE, 20, 20, InspectDrag::Pan},       // on neither
    };
    for (const Case& c : cases) {
        InspectEvent e;
        e.kind = InspectEventKind::MouseDown;
        e.button = toolkit::ButtonCode(c.button);
        e.mods = toolkit::ShiftState(c.mod);
        e.x = c.x, e.y = c.y;
        const InspectorState s = InspectorApply(Fresh(), e);
        EXPECT_EQ(int(s.drag), int(c.drag)) << "button " << int(c.button) << ", mod " << c.mod;
    }
}

// The inspector's scale and boxbed's twips per pixel come from one density.
TEST(InspectInput, TheScaleFollowsTheDensityBoxbedUses) {
    struct Case {
        double logicalDpi, scale;
    } const cases[] = {
        {0, 1},      // nothing configured: 96
        {96, 1},     {120, 1.25}, {144, 1.5}, {192, 2}, {110.5, 1.25},
        {9000, 1},   // implausible: 96, as boxbed takes it
        {40, 1},     // below the plausible: 96
        {480, 3},    // the most the inspector grows
    };
    for (const Case& c : cases)
        EXPECT_EQ(InspectUiScale(UsableDpi(c.logicalDpi)), c.scale) << "Xft.dpi " << c.logicalDpi;
    // Without a display nothing is configured.
    EXPECT_EQ(ScreenDpi(), kDefaultDpi);
}

#if BOXBED_INSPECT_INPUT_XVFB
// One X server for the process, and SDL's video on it to the end: SDL_Quit
// would unload the X libraries, whose caches would then show as leaks.
class XServer : public testing::Environment {
public:
    void TearDown() override {
        if (display) XCloseDisplay(display);
        server.reset();
    }
    std::optional<Xvfb> server;
    Display* display = nullptr;
};
XServer* const g_x = static_cast<XServer*>(testing::AddGlobalTestEnvironment(new XServer));

// On a real X server the inspector's own scale follows the desktop's
// Xft.dpi as boxbed's twips per pixel do (once it read the screen's
// physical DPI: the two programs disagreed).
TEST(InspectInput, OnAnXServerTheScaleFollowsTheDesktopsXftDpi) {
    g_x->server.emplace(testing::TempDir() + "inspect-input-xvfb.log");
    if (!g_x->server->failure().empty()) GTEST_SKIP() << "no X server to run in: " << g_x->server->failure();
    setenv("DISPLAY", g_x->server->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    g_x->display = OpenDisplay(g_x->server->display());
    ASSERT_NE(g_x->display, nullptr);
    const struct {
        const char* resources;
        double scale;
    } cases[] = {
        {nullptr, 1},
        {"Xft.dpi:\t144\n", 1.5},
        {"Xft.antialias:\t1\nXft.dpi:\t192\n", 2},
        {"Xft.dpi:\t120\n", 1.25},
        {"Xft.dpi:\t9000\n", 1},  // implausible, as boxbed ignores it
    };
    Display* d = g_x->display;
    for (const auto& c : cases) {
        if (c.resources == nullptr)
            XDeleteProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER);
        else
            XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.resources), int(std::strlen(c.resources)));
        XSync(d, False);
        EXPECT_EQ(InspectDisplayScale(), c.scale) << (c.resources ? c.resources : "none");
    }
}
#endif

}  // namespace
