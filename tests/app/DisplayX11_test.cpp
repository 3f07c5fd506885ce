// The toolkit and the display on a real X server (an Xvfb of this program's
// own, with no window manager): a windowed screenshot holds the whole screen
// as shown, another program's window included; a window set up before it is
// loaded is placed where it was asked to be; twips per pixel follow the
// desktop's logical DPI (the X resource Xft.dpi).
#include <boxbed/app/Main_Mod.hpp>
#include <boxbed/platform/toolkit/ScreenDensity.hpp>
#include <boxbed/render/DirectX.hpp>
#include <boxbed/render/DirectXGraphics.hpp>
#include <boxbed/render/DisplaySettings.hpp>

#include "X11Harness.hpp"  // after the project's headers: Xlib's macros

#include <X11/Xatom.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace boxbed {
namespace {

std::string Path(const std::string& what) { return std::string(BOXBED_TEST_OUT_DIR) + "/display-x11." + what; }

// One X server for the whole program: SDL stays connected to the first
// display it opens.
class XServer : public testing::Environment {
public:
    void SetUp() override {
        server_.emplace(Path("xvfb.log"));
        if (!server_->failure().empty()) return;
        setenv("DISPLAY", server_->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        display_ = OpenDisplay(server_->display());
    }
    // The server itself stays until this object goes, after the platform's
    // own teardown at exit has let go of its connection: gone before, it
    // would end the run as a lost display.
    void TearDown() override {
        ReleaseDirect3D();
        ToolkitReset();
        if (display_ != nullptr) XCloseDisplay(display_);
        display_ = nullptr;
    }
    std::string Failure() const {
        if (!server_) return "not started";
        if (!server_->failure().empty()) return server_->failure();
        return display_ == nullptr ? "cannot connect to " + server_->display() : "";
    }
    Display* display() const { return display_; }

private:
    std::optional<Xvfb> server_;
    Display* display_ = nullptr;
};

XServer* const g_x = static_cast<XServer*>(testing::AddGlobalTestEnvironment(new XServer));

struct ProcessEnded : std::runtime_error {
    using std::runtime_error::runtime_error;
};
void OnEnd(int status) { throw ProcessEnded("the process would have ended with status " + std::to_string(status)); }
std::int16_t AnswerNo(const std::string&, std::int32_t, const std::string&) { return kAnswerNo; }

class OnXServer : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = g_x->Failure(); !why.empty()) GTEST_SKIP() << "no X server: " << why;
        d_ = g_x->display();
        SetEndProcessHook(&OnEnd);
        SetMsgBoxFunction(&AnswerNo);
    }
    void TearDown() override {
        if (d_ == nullptr) return;
        SetDpiResource(nullptr);
        ReleaseDirect3D();
        ToolkitReset();
        SetEndProcessHook(nullptr);
        SetMsgBoxFunction(nullptr);
        for (Window w : others_) XDestroyWindow(d_, w);
        XSync(d_, False);
    }

    // The desktop's resources as a desktop sets them (xrdb), or none; the
    // toolkit reads them anew after a reset.
    void SetDpiResource(const char* resources) {
        const Window root = DefaultRootWindow(d_);
        if (resources == nullptr)
            XDeleteProperty(d_, root, XA_RESOURCE_MANAGER);
        else
            XChangeProperty(d_, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(resources), int(std::strlen(resources)));
        XSync(d_, False);
        ToolkitReset();
    }

    // Another program's window: plain, one colour, where it was asked to be.
    Window PlainWindow(int x, int y, int w, int h, unsigned long rgb) {
        const Window win = XCreateSimpleWindow(d_, DefaultRootWindow(d_), x, y, unsigned(w), unsigned(h), 0, 0, rgb);
        XMapWindow(d_, win);
        XSync(d_, False);
        others_.push_back(win);
        return win;
    }

    Display* d_ = nullptr;
    std::vector<Window> others_;
    Form form_{};  // the test's window: alive until the toolkit has let go of it
};

// ---------------------------------------------------------------- the screenshot

struct Bmp {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // top row first
    const Rgb& at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

std::uint32_t Le(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + std::size_t(i)]);
    return v;
}

// A BMP of 24 or 32 bits a pixel, rows bottom-up or top-down.
std::optional<Bmp> ReadBmp(const std::string& path) {
    const std::string f = ReadFile(path);
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return std::nullopt;
    const std::uint32_t offset = Le(f, 10, 4), bits = Le(f, 28, 2);
    const int width = int(Le(f, 18, 4)), rawHeight = int(std::int32_t(Le(f, 22, 4)));
    const int height = rawHeight < 0 ? -rawHeight : rawHeight;
    if ((bits != 24 && bits != 32) || width <= 0) return std::nullopt;
    const std::size_t rowBytes = (std::size_t(width) * bits / 8 + 3) & ~std::size_t(3);
    if (f.size() < offset + rowBytes * std::size_t(height)) return std::nullopt;
    Bmp b{width, height, {}};
    for (int y = 0; y < height; ++y) {
        const std::size_t row = offset + rowBytes * std::size_t(rawHeight < 0 ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::size_t p = row + std::size_t(x) * bits / 8;
            b.pixels.push_back(Rgb{std::uint8_t(f[p + 2]), std::uint8_t(f[p + 1]), std::uint8_t(f[p])});
        }
    }
    return b;
}

// Windowed, the screenshot is the desktop as it is shown: our window with
// its picture, another program's window in its colour, the rest of the
// screen as it is — pixel for pixel what the X server shows.
TEST_F(OnXServer, AWindowedScreenshotHoldsTheWholeScreenOtherWindowsIncluded) {
    const Rgb otherColour{0x33, 0x66, 0xCC};
    PlainWindow(600, 400, 200, 150, 0x3366CC);

    form_.startUpPosition = kStartUpManual;
    form_.left = 50 * 15.0f;
    form_.top = 60 * 15.0f;
    SetApplicationForm(&form_);
    FormShow(form_);
    DoEvents();
    FormSetScaleMode(form_, kScalePixels);
    FullScreen = kFalse16;
    ScreenWidth = 640;
    ScreenHeight = 480;
    InitDirect3D();
    Clear(Device, 0, nullptr, D3DCLEAR_TARGET, 0xFFCC2211u, 1.0f, 0);
    Present(Device, nullptr, nullptr, 0, nullptr);

    const std::string file = Path("shot.bmp");
    std::remove(file.c_str());
    SaveScreenshot(file);
    const auto shot = ReadBmp(file);
    ASSERT_TRUE(shot) << "no BMP at " << file;
    EXPECT_EQ(shot->width, kScreenWidth);
    EXPECT_EQ(shot->height, kScreenHeight);
    const Rgb ours{0xCC, 0x22, 0x11};
    EXPECT_EQ(shot->at(50, 60), ours);
    EXPECT_EQ(shot->at(50 + 311, 60 + 212), ours);
    EXPECT_EQ(shot->at(600, 400), otherColour);
    EXPECT_EQ(shot->at(799, 549), otherColour);
    EXPECT_FALSE(shot->at(49, 60) == ours);

    const auto screen = Grab(d_, Rect{0, 0, kScreenWidth, kScreenHeight});
    ASSERT_TRUE(screen);
    int different = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) different += !(shot->at(x, y) == screen->at(x, y));
    EXPECT_EQ(different, 0) << "pixels of the screenshot that the screen does not show";
    EXPECT_TRUE(SavePng(*screen, Path("screen.png")));
}

// ---------------------------------------------------------------- placement and DPI

struct Placement {
    const char* name;
    const char* resources;  // the desktop's, or none
    float twipsPerPixel;
    bool loadedFirst;
};

std::ostream& operator<<(std::ostream& o, const Placement& p) { return o << p.name; }

class WindowPlacement : public OnXServer, public testing::WithParamInterface<Placement> {};

// SetupWindow(f, 1500, 3000, 200, 100, ...): the corner at 1500, 3000 twips,
// the client area 200 x 100 pixels (no window manager: no frame), whether or
// not the window existed before.
TEST_P(WindowPlacement, SetupWindowPutsTheWindowWhereItSays) {
    const Placement& p = GetParam();
    SetDpiResource(p.resources);
    if (p.loadedFirst) FormLoad(form_);
    SetupWindow(form_, 1500, 3000, 200, 100, "Placed", kTrue16, -1);
    EXPECT_EQ(FormLeft(form_), 1500.0f);
    EXPECT_EQ(FormTop(form_), 3000.0f);
    XSync(d_, False);
    const Window w = PollFor([&] { return FindWindowTitled(d_, "Placed"); }, std::chrono::seconds(2));
    ASSERT_NE(w, 0u) << "no window titled \"Placed\"";
    const auto r = PollFor(
        [&]() -> std::optional<Rect> {
            const auto c = ClientRect(d_, w);
            const int x = int(1500 / p.twipsPerPixel), y = int(3000 / p.twipsPerPixel);
            if (c && c->x == x && c->y == y && c->width == 200 && c->height == 100) return c;
            return std::nullopt;
        },
        std::chrono::seconds(2));
    const auto now = ClientRect(d_, w);
    ASSERT_TRUE(now);
    EXPECT_TRUE(r) << "window at (" << now->x << ", " << now->y << "), " << now->width << "x" << now->height
                   << "; expected (" << 1500 / p.twipsPerPixel << ", " << 3000 / p.twipsPerPixel << "), 200x100";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowPlacement,
    testing::Values(Placement{"NotLoadedNothingConfigured", nullptr, 15, false},
                    Placement{"LoadedNothingConfigured", nullptr, 15, true},
                    Placement{"NotLoadedAt120Dpi", "Xft.dpi:\t120\n", 12, false},
                    Placement{"LoadedAt120Dpi", "Xft.dpi:\t120\n", 12, true}),
    [](const testing::TestParamInfo<Placement>& info) { return std::string(info.param.name); });

struct Density {
    const char* name;
    const char* resources;
    float twipsPerPixel;
    double dpi;  // what the inspector scales its text and marks by
};

std::ostream& operator<<(std::ostream& o, const Density& d) { return o << d.name; }

class LogicalDpi : public OnXServer, public testing::WithParamInterface<Density> {};

// The screen's twips per pixel, and the 4680 x 3195-twip window they give.
TEST_P(LogicalDpi, TwipsPerPixelAndTheWindowsSizeFollowIt) {
    const Density& k = GetParam();
    SetDpiResource(k.resources);
    EXPECT_EQ(ScreenTwipsPerPixelX(), k.twipsPerPixel);
    EXPECT_EQ(ScreenTwipsPerPixelY(), k.twipsPerPixel);
    EXPECT_EQ(ScreenDpi(), k.dpi) << "the inspector's density, read the same way";
    form_.caption = "Sized";
    FormShow(form_);
    XSync(d_, False);
    const Window w = PollFor([&] { return FindWindowTitled(d_, "Sized"); }, std::chrono::seconds(2));
    ASSERT_NE(w, 0u);
    const auto r = ClientRect(d_, w);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->width, int(std::lround(4680 / k.twipsPerPixel)));
    EXPECT_EQ(r->height, int(std::lround(3195 / k.twipsPerPixel)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogicalDpi,
    testing::Values(Density{"NothingConfigured", nullptr, 15, 96}, Density{"At96", "Xft.dpi:\t96\n", 15, 96},
                    Density{"At120", "Xft.dpi:\t120\n", 12, 120},
                    Density{"At144AmongOthers", "Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 10, 144},
                    Density{"FractionalRoundsToWholeTwips", "Xft.dpi:\t110.5\n", 13, 110.5},
                    Density{"ImplausibleIgnored", "Xft.dpi:\t9000\n", 15, 96}),
    [](const testing::TestParamInfo<Density>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace boxbed
