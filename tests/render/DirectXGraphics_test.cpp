#include <boxbed/render/DirectXGraphics.hpp>

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boxbed/platform/d3d8/D3D8TestHooks.hpp>
#include <boxbed/render/DisplaySettings.hpp>
#include <boxbed/render/DirectX.hpp>

using namespace boxbed;

// The window the display opens in: the application form, as a program would set it.
static Form g_window;
namespace fs = std::filesystem;

namespace {

struct Bmp {
    std::int32_t width = 0, height = 0, bits = 0;
    std::vector<unsigned char> bytes;
    bool ok = false;
    // 0x00RRGGBB at (x, y), y counted from the top.
    std::uint32_t Pixel(int x, int y) const {
        const std::size_t row = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
        const std::size_t at = 54 + std::size_t(height - 1 - y) * row + std::size_t(x) * 3;
        return (std::uint32_t(bytes[at + 2]) << 16) | (std::uint32_t(bytes[at + 1]) << 8) | bytes[at];
    }
};

std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

Bmp ReadBmp(const fs::path& path) {
    Bmp bmp;
    std::ifstream in(path, std::ios::binary);
    bmp.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (bmp.bytes.size() < 54 || bmp.bytes[0] != 'B' || bmp.bytes[1] != 'M') return bmp;
    bmp.width = std::int32_t(Le32(bmp.bytes, 18));
    bmp.height = std::int32_t(Le32(bmp.bytes, 22));
    bmp.bits = bmp.bytes[28];
    const std::size_t row = (std::size_t(bmp.width) * 3 + 3) & ~std::size_t(3);
    bmp.ok = Le32(bmp.bytes, 2) == bmp.bytes.size() && Le32(bmp.bytes, 10) == 54 && bmp.bits == 24 &&
             bmp.bytes.size() == 54 + row * std::size_t(bmp.height);
    // Checked against SDL's own reader too.
    if (SDL_Surface* s = SDL_LoadBMP(path.c_str())) {
        bmp.ok = bmp.ok && s->w == bmp.width && s->h == bmp.height;
        SDL_FreeSurface(s);
    } else {
        bmp.ok = false;
    }
    return bmp;
}

struct Vertex {
    float x, y, z, rhw;
    std::uint32_t color, specular;
    float tu, tv;
};

struct ScreenshotTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("boxbed-shot-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        g_window = Form{};
        SetApplicationForm(&g_window);
        FormShow(g_window);
        ScreenWidth = 640;
        ScreenHeight = 480;
    }
    void TearDown() override {
        ReleaseDirect3D();
        ToolkitReset();
        fs::remove_all(dir);
    }
    // One frame: black, a white quad from (100, 100) to (300, 300), presented.
    void DrawFrame() {
        Clear(Device, 0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        const Vertex q[4] = {{100, 100, 0, 1, ~0u, 0, 0, 0},
                             {300, 100, 0, 1, ~0u, 0, 0, 0},
                             {300, 300, 0, 1, ~0u, 0, 0, 0},
                             {100, 300, 0, 1, ~0u, 0, 0, 0}};
        DrawPrimitiveUP(Device, D3DPT_TRIANGLEFAN, 2, q, 32);
        Present(Device, nullptr, nullptr, 0, nullptr);
        // Drawn after the present: the screenshot must not see it.
        Clear(Device, 0, nullptr, D3DCLEAR_TARGET, 0x00FF0000u, 1.0f, 0);
    }
};

TEST_F(ScreenshotTest, FullScreenIsTheWholePresentedPicture) {
    FullScreen = kTrue16;
    InitDirect3D();
    DrawFrame();
    const fs::path file = dir / "shot.bmp";
    { std::ofstream(file) << "an older, longer file that must be replaced entirely"; }
    SaveScreenshot(file.string());
    const Bmp bmp = ReadBmp(file);
    ASSERT_TRUE(bmp.ok);
    EXPECT_EQ(bmp.width, 640);
    EXPECT_EQ(bmp.height, 480);
    struct Px {
        int x, y;
        std::uint32_t rgb;
    };
    for (const Px p : {Px{100, 100, 0xFFFFFF}, Px{299, 299, 0xFFFFFF}, Px{99, 100, 0}, Px{300, 299, 0},
                       Px{0, 0, 0}, Px{639, 479, 0}})
        EXPECT_EQ(bmp.Pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
    EXPECT_EQ(D3D8LiveObjects("Direct3DSurface8"), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(ScreenshotTest, WindowedIsTheDesktopWithTheClientPictureInPlace) {
    FullScreen = kFalse16;
    SDL_Window* w = nullptr;
    for (Uint32 id = 1; id < 1000 && !w; ++id) w = SDL_GetWindowFromID(id);
    ASSERT_NE(w, nullptr);
    SDL_SetWindowPosition(w, 20, 30);
    InitDirect3D();
    DrawFrame();
    const fs::path file = dir / "desk.bmp";
    SaveScreenshot(file.string());
    const Bmp bmp = ReadBmp(file);
    ASSERT_TRUE(bmp.ok);
    D3DDISPLAYMODE mode{};
    GetDisplayMode(Device, mode);
    EXPECT_EQ(bmp.width, mode.Width);
    EXPECT_EQ(bmp.height, mode.Height);
    // The 312x213 client picture sits at (20, 30); the quad is clipped to it.
    EXPECT_EQ(bmp.Pixel(20 + 100, 30 + 100), 0xFFFFFFu);
    EXPECT_EQ(bmp.Pixel(20 + 200, 30 + 200), 0xFFFFFFu);
    EXPECT_EQ(bmp.Pixel(20 + 99, 30 + 100), 0u);
    EXPECT_EQ(bmp.Pixel(20 + 299, 30 + 212), 0xFFFFFFu);
    EXPECT_EQ(bmp.Pixel(20 + 300, 30 + 150), 0u);
    EXPECT_EQ(bmp.Pixel(20 + 150, 30 + 213), 0u);  // below the client area
}

TEST_F(ScreenshotTest, AnUnwritablePathThrowsAndLeavesNothingBehind) {
    FullScreen = kTrue16;
    InitDirect3D();
    DrawFrame();
    for (const fs::path& target : {dir / "missing" / "shot.bmp", dir / "a-directory"}) {
        fs::create_directories(dir / "a-directory");
        EXPECT_THROW(SaveScreenshot(target.string()), PlatformError) << target;
        EXPECT_EQ(D3D8LiveObjects("Direct3DSurface8"), 0);
        EXPECT_TRUE(fs::is_directory(dir / "a-directory"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    }
}

TEST_F(ScreenshotTest, AFolderNobodyMayWriteToThrowsAndReleasesTheSurface) {
    FullScreen = kTrue16;
    InitDirect3D();
    DrawFrame();
    // Not even root may make a file in /proc; a read-only folder stops the rest.
    std::vector<fs::path> targets = {"/proc/self/shot.bmp"};
    const fs::path locked = dir / "locked";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(locked.c_str(), W_OK) != 0) targets.push_back(locked / "shot.bmp");
    for (const fs::path& target : targets) {
        EXPECT_THROW(SaveScreenshot(target.string()), PlatformError) << target;
        EXPECT_EQ(D3D8LiveObjects("Direct3DSurface8"), 0);
        EXPECT_FALSE(fs::exists(target));
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_TRUE(fs::is_empty(locked));
}

namespace {
const char* g_failing = nullptr;
std::int32_t FailNamed(const char* op) { return g_failing && std::string(op) == g_failing ? E_FAIL : 0; }
}  // namespace

// The picture is written beside the old file and moved over it only once
// whole: a failed write keeps the old file as it was and leaves no part behind.
TEST_F(ScreenshotTest, AFailedWriteKeepsTheFileItWouldHaveReplaced) {
    FullScreen = kTrue16;
    InitDirect3D();
    DrawFrame();
    const fs::path file = dir / "shot.bmp";
    const std::string old = "the previous screenshot, which must survive";
    enum class Way { DeviceRefuses, CaptureFails, DiskFillsUp };
    for (const Way way : {Way::DeviceRefuses, Way::CaptureFails, Way::DiskFillsUp}) {
        SCOPED_TRACE(int(way));
        { std::ofstream(file, std::ios::binary | std::ios::trunc) << old; }
        D3D8Hooks hooks{};
        hooks.onCall = &FailNamed;
        const D3D8Hooks previous = SetD3D8Hooks(hooks);
        g_failing = way == Way::DeviceRefuses ? "SaveSurfaceToFile" : way == Way::CaptureFails ? "GetFrontBuffer" : nullptr;
        // A file-size limit makes the write stop part-way (EFBIG), as a full disk would.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        if (way == Way::DiskFillsUp) {
            rlimit small = saved;
            small.rlim_cur = 64 * 1024;  // well below the 900 KiB picture
            setrlimit(RLIMIT_FSIZE, &small);
        }
        std::string error = "none";
        try {
            SaveScreenshot(file.string());
        } catch (const PlatformError& e) {
            error = e.what();
        }
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldSignal);
        SetD3D8Hooks(previous);
        g_failing = nullptr;

        EXPECT_NE(error, "none");
        if (way == Way::DiskFillsUp) {
            // The file the user asked for, and the system's reason.
            EXPECT_NE(error.find("\"" + file.string() + "\""), std::string::npos) << error;
            EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
        }
        EXPECT_EQ(D3D8LiveObjects("Direct3DSurface8"), 0);
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "a partial file was left";
    }
    // And with nothing in the way it is replaced.
    SaveScreenshot(file.string());
    EXPECT_TRUE(ReadBmp(file).ok);
}

// Names a screenshot's temporary file could once be predicted by: "<target>.tmpN".
// Links planted at them (to files of someone else's, or to names not yet
// taken) are neither followed nor touched, and a link at the target itself is
// replaced by the file, not written through.
TEST_F(ScreenshotTest, LinksPlantedAtItsNamesAreLeftAlone) {
    FullScreen = kTrue16;
    InitDirect3D();
    DrawFrame();
    const fs::path victims = dir / "victims", shots = dir / "shots";
    fs::create_directories(victims);
    fs::create_directories(shots);
    const fs::path file = shots / "x.bmp";
    struct Planted {
        fs::path link, pointee;
        bool exists;
    };
    std::vector<Planted> planted;
    for (int n = 1; n <= 64; ++n) {
        const fs::path link = shots / ("x.bmp.tmp" + std::to_string(n));
        const bool exists = n % 2 == 1;  // a victim file, or a name the link would make
        const fs::path pointee = victims / ("victim" + std::to_string(n));
        if (exists) std::ofstream(pointee) << "victim " << n;
        fs::create_symlink(pointee, link);
        planted.push_back({link, pointee, exists});
    }
    const fs::path targetVictim = victims / "target-victim";
    std::ofstream(targetVictim) << "behind the target";
    fs::create_symlink(targetVictim, file);

    SaveScreenshot(file.string());
    SaveScreenshot(file.string());

    for (const Planted& p : planted) {
        SCOPED_TRACE(p.link.filename().string());
        ASSERT_TRUE(fs::is_symlink(p.link));
        EXPECT_EQ(fs::read_symlink(p.link), p.pointee);
        EXPECT_EQ(fs::exists(p.pointee), p.exists);
        if (p.exists) {
            std::ifstream in(p.pointee);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "victim " + p.pointee.filename().string().substr(6));
        }
    }
    // A link at the name itself is the user's own: written through, it
    // stays a link, and the file it names gets the picture.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), targetVictim);
    EXPECT_TRUE(ReadBmp(targetVictim.string()).ok);
    EXPECT_TRUE(ReadBmp(file).ok);
    // The links, and nothing else: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(shots), fs::directory_iterator()), 65);
}

TEST_F(ScreenshotTest, WithoutAnOpenDeviceItThrows) {
    EXPECT_THROW(SaveScreenshot((dir / "x.bmp").string()), PlatformError);
    EXPECT_FALSE(fs::exists(dir / "x.bmp"));
}

}  // namespace
