// The inspector's window fed SDL events as SDL delivers them, on the dummy
// video driver: drags after the panel was scrolled, clicks after the window
// moved, F12 pressed faster than frames come, the splitter, and the rows
// that the pointer links to the canvas's marks. Also the panel's and the
// window's sizes.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include <boxbed/inspect/ui/InspectCanvas.hpp>
#include <boxbed/inspect/model/InspectCases.hpp>
#include <boxbed/inspect/ui/InspectPicture.hpp>
#include <boxbed/inspect/model/InspectView.hpp>
#include <boxbed/inspect/ui/InspectWindow.hpp>

namespace boxbed {
namespace {

constexpr int kWidth = 1000, kHeight = 700;

class InspectorWindowTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        shots_ = testing::TempDir() + "inspect-window-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(shots_);
        std::filesystem::create_directories(shots_);
    }
    void TearDown() override {
        Close();
        SDL_Quit();
    }

    void Open(const std::array<Body, 2>& pair = InspectDefaultPair()) {
        Close();
        w_ = InspectorWindow{};
        w_.window = SDL_CreateWindow("inspect", 0, 0, kWidth, kHeight, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(w_.window, nullptr) << SDL_GetError();
        w_.renderer = SDL_CreateRenderer(w_.window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(w_.renderer, nullptr) << SDL_GetError();
        w_.scale = 1;
        w_.shotsDir = shots_;
        StartInspectorWindow(w_, pair);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Settle();
    }
    void Close() {
        if (!w_.renderer) return;
        StopInspectorWindow(w_);
        SDL_DestroyRenderer(w_.renderer);
        SDL_DestroyWindow(w_.window);
        w_.renderer = nullptr;
        w_.window = nullptr;
    }

    // Steps until the queue is empty, then two frames more: ImGui shows
    // what it was given a frame later.
    void Settle() {
        for (int i = 0; i < 1000 && InspectorWindowStep(w_, 0.016); ++i) {
        }
        InspectorWindowStep(w_, 0.016);
        InspectorWindowStep(w_, 0.016);
    }

    Uint32 Id() const { return SDL_GetWindowID(w_.window); }
    void Motion(double x, double y, Uint32 buttons = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = Id();
        e.motion.state = buttons;
        e.motion.x = int(std::lround(x));
        e.motion.y = int(std::lround(y));
        SDL_PushEvent(&e);
    }
    void Button(bool down, double x, double y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = Id();
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = int(std::lround(x));
        e.button.y = int(std::lround(y));
        SDL_PushEvent(&e);
    }
    void Wheel(int notches, double x, double y) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = Id();
        e.wheel.y = notches;
        e.wheel.preciseY = float(notches);
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = int(std::lround(x));
        e.wheel.mouseY = int(std::lround(y));
        SDL_PushEvent(&e);
    }
    void Key(SDL_Keycode key) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = Id();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    void Click(double x, double y) {
        Motion(x, y);
        Button(true, x, y);
        Button(false, x, y);
        Settle();
    }

    DPoint Screen(double wx, double wy) const { return WorldToScreen(w_.state.camera, w_.state.canvas, wx, wy); }
    double PanelLeft() const { return w_.state.canvas.x + w_.state.canvas.width; }

    // Pixels of `c` in the last frame, within [x0, x1).
    int Count(Rgba c, int x0, int x1) {
        InspectorWindowStep(w_, 0.016);  // what the renderer holds is the frame just drawn
        const RgbImage img = ReadRenderer(w_.renderer);
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = std::max(0, x0); x < std::min(img.width, x1); ++x) {
                const std::size_t i = (std::size_t(y) * std::size_t(img.width) + std::size_t(x)) * 3;
                n += img.rgb[i] == c.r && img.rgb[i + 1] == c.g && img.rgb[i + 2] == c.b;
            }
        return n;
    }

    InspectorWindow w_;
    std::string shots_;
};

// Seen: right after the panel was scrolled with the wheel, a left-drag over
// B moved A. Whether a frame came between or all arrived in one batch, the
// box under the pointer moves, by the pointer's travel.
TEST_F(InspectorWindowTest, ADragAfterThePanelIsScrolledMovesTheBoxUnderThePointer) {
    struct Case {
        const char* name;
        int notches;         // over the panel; 0: none
        bool frameBetween;   // a frame between the wheel and the press
        bool framesInDrag;   // frames between the drag's events
    };
    const Case cases[] = {
        {"no wheel", 0, true, true},
        {"wheel, frame, drag", -3, true, true},
        {"wheel and drag in one batch", -3, false, false},
        {"wheel up and drag in one batch", 2, false, false},
        {"wheel, then a drag with frames", -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        const auto start = w_.state.boxes;
        if (c.notches != 0) {
            Motion(PanelLeft() + 150, 420);
            Wheel(c.notches, PanelLeft() + 150, 420);
        }
        if (c.frameBetween) Settle();
        const InspectCamera cam = w_.state.camera;
        const Vec2 b = start[1].position;
        const DPoint from = Screen(b.x + 8, b.y + 12), to = Screen(b.x - 12, b.y + 47);
        Motion(from.x, from.y);
        Button(true, from.x, from.y);
        if (c.framesInDrag) Settle();
        Motion((from.x + to.x) / 2, (from.y + to.y) / 2, SDL_BUTTON_LMASK);
        if (c.framesInDrag) Settle();
        Motion(to.x, to.y, SDL_BUTTON_LMASK);
        Button(false, to.x, to.y);
        Settle();
        ASSERT_EQ(w_.state.camera.scale, cam.scale) << "the wheel over the panel zoomed the canvas";
        const double pixel = 1 / cam.scale;
        EXPECT_NEAR(w_.state.boxes[1].position.x, b.x - 20, pixel);
        EXPECT_NEAR(w_.state.boxes[1].position.y, b.y + 35, pixel);
        EXPECT_EQ(w_.state.boxes[0].position.x, start[0].position.x) << "A moved";
        EXPECT_EQ(w_.state.boxes[0].position.y, start[0].position.y) << "A moved";
        EXPECT_EQ(w_.state.selected, 1);
    }
}

// Seen without a window manager: after the window moved, panel clicks
// landed some (140, 162) pixels away. The pointer ImGui works with is the
// event's, in the window's own pixels, wherever the window is.
TEST_F(InspectorWindowTest, PanelClicksLandUnderThePointerAfterTheWindowMoves) {
    Open();
    for (const auto [x, y] : {std::array<int, 2>{140, 162}, {0, 0}, {37, 401}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        SDL_SetWindowPosition(w_.window, x, y);
        Settle();
        const double px = PanelLeft() + 123, py = 456;
        Motion(px, py);
        Settle();
        EXPECT_EQ(ImGui::GetIO().MousePos.x, float(px));
        EXPECT_EQ(ImGui::GetIO().MousePos.y, float(py));
    }
    // Pan the view off its fit by dragging the empty canvas, then press the
    // toolbar's first button, Fit (F), at the panel's top left.
    const DPoint empty{20, w_.state.canvas.height - 20};
    ASSERT_EQ(InspectorBoxAt(w_.state, empty.x, empty.y), -1);
    Motion(empty.x, empty.y);
    Button(true, empty.x, empty.y);
    Motion(empty.x + 60, empty.y - 40, SDL_BUTTON_LMASK);
    Button(false, empty.x + 60, empty.y - 40);
    Settle();
    InspectEvent f;
    f.kind = InspectEventKind::Key;
    f.key = 'F';
    const InspectCamera fitted = InspectorApply(w_.state, f).camera;
    ASSERT_NE(w_.state.camera.centreX, fitted.centreX) << "the drag did not pan";
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    Click(PanelLeft() + pad.x + 6, pad.y + 6);
    EXPECT_EQ(w_.state.camera.centreX, fitted.centreX);
    EXPECT_EQ(w_.state.camera.centreY, fitted.centreY);
    EXPECT_EQ(w_.state.camera.scale, fitted.scale);
}

// Seen: 100 presses at 56 ms gave 25 PNGs. Every press its own file, also
// when several come before one frame, within one millisecond; the word of
// it on standard error, none on standard output.
TEST_F(InspectorWindowTest, EveryF12PressSavesItsOwnPicture) {
    Open();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 7; ++i) Key(SDLK_F12);
    Settle();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    std::set<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(shots_)) {
        EXPECT_EQ(f.path().extension(), ".png");
        EXPECT_GT(f.file_size(), 1000u) << f.path();
        files.insert(f.path().string());
    }
    EXPECT_EQ(files.size(), 7u);
    EXPECT_EQ(out, "") << "standard output carries data only";
    std::size_t said = 0;
    for (std::size_t at = 0; (at = err.find("boxbed-inspect: screenshot saved to ", at)) != std::string::npos; ++at)
        ++said;
    EXPECT_EQ(said, 7u) << err;
}

// Names go by the millisecond: a second shot in the same one, or onto a
// file that is there, gets a name of its own.
TEST(InspectScreenshotPath, NeverTheLastNorAFileThatIsThere) {
    const std::string dir = testing::TempDir() + "inspect-shot-names";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::set<std::string> names;
    std::string last;
    for (int i = 0; i < 20; ++i) {
        last = FreeScreenshotPath(dir, last);
        EXPECT_TRUE(names.insert(last).second) << last << " twice";
        std::ofstream(last) << "taken";  // as the save does
        EXPECT_EQ(std::filesystem::path(last).parent_path(), std::filesystem::path(dir));
        EXPECT_EQ(std::filesystem::path(last).extension(), ".png");
    }
    // The last one alone, not yet on disk, is not given again either.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string first = FreeScreenshotPath(dir, "");
    EXPECT_NE(FreeScreenshotPath(dir, first), first);
}

// C prints the case line and nothing else on standard output.
TEST_F(InspectorWindowTest, CopyPrintsTheCaseLineAloneOnStandardOutput) {
    Open();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Key(SDLK_c);
    Settle();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, FormatCaseLine(InspectDefaultPair()) + "\n");
    EXPECT_NE(err.find("boxbed-inspect: case line copied and printed"), std::string::npos) << err;
}

// The splitter sets the panel's width; the panel keeps it when the window
// is resized, as long as the canvas keeps its least width.
TEST_F(InspectorWindowTest, TheSplitterSetsThePanelsWidthAndAResizeKeepsIt) {
    Open();
    const double left = PanelLeft();
    ASSERT_EQ(left, kWidth - kPanelWidth);
    Motion(left, 350);
    Settle();
    Button(true, left, 350);
    Settle();
    Motion(left - 60, 350, SDL_BUTTON_LMASK);
    Settle();
    Motion(left - 120, 350, SDL_BUTTON_LMASK);
    Settle();
    Button(false, left - 120, 350);
    Settle();
    EXPECT_EQ(w_.panel.width, kPanelWidth + 120);
    EXPECT_EQ(w_.state.canvas.width, kWidth - kPanelWidth - 120);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(w_.state.boxes[std::size_t(k)].position.x, InspectDefaultPair()[std::size_t(k)].position.x)
            << "the splitter's drag reached the canvas";
    }

    struct Size {
        int width, height;
        double canvas;
    };
    for (const Size s : {Size{1300, 800, 1300 - kPanelWidth - 120}, Size{900, 600, 900 - kPanelWidth - 120},
                         Size{600, 500, kCanvasMinWidth}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
        SDL_SetWindowSize(w_.window, s.width, s.height);
        Settle();
        EXPECT_EQ(w_.state.canvas.width, s.canvas);
        EXPECT_EQ(w_.state.canvas.height, s.height);
        EXPECT_EQ(w_.panel.width, kPanelWidth + 120) << "the width asked for is kept";
    }
}

// A table row under the pointer stands for its mark: the canvas highlights
// it, and the row is drawn in the highlight colour; off the rows, nothing is.
TEST_F(InspectorWindowTest, HoveringAContactsRowLinksItToItsMark) {
    Open();
    const double x = PanelLeft() + 20;
    std::array<double, 2> rowY{-1, -1};
    for (double y = 0; y < kHeight; y += 3) {
        Motion(x, y);
        InspectorWindowStep(w_, 0.016);  // the row is found in the frame that sees the pointer
        const MarkRef m = w_.rowHovered;
        if (m.kind == MarkKind::Contact && m.index >= 0 && m.index < 2 && rowY[std::size_t(m.index)] < 0)
            rowY[std::size_t(m.index)] = y;
    }
    ASSERT_GE(rowY[0], 0) << "no row for contact 0";
    ASSERT_GE(rowY[1], 0) << "no row for contact 1";
    EXPECT_LT(rowY[0], rowY[1]);

    Motion(x, rowY[1] + 1);
    Settle();
    EXPECT_EQ(w_.rowHovered, (MarkRef{MarkKind::Contact, -1, 1}));
    EXPECT_GT(Count(kRowHighlight, int(PanelLeft()), kWidth), 200);

    Motion(20, 20);  // the canvas's corner: no mark, no row
    Settle();
    EXPECT_EQ(w_.rowHovered.kind, MarkKind::None);
    EXPECT_EQ(Count(kRowHighlight, 0, kWidth), 0);
}

// The pointer on a contact's mark on the canvas shows its row highlighted.
// (The marks come from the scene: MarkAt on what BuildScene made.)
TEST_F(InspectorWindowTest, HoveringAContactOnTheCanvasHighlightsItsRow) {
    Open();
    const PairReport report = MakePairReport(w_.state.boxes);
    ASSERT_EQ(report.count, 2);
    const Vec2 c = report.contacts[0].position;
    const DPoint at = Screen(c.x, c.y);
    Motion(at.x, at.y);
    Settle();
    EXPECT_EQ(w_.hovered, (MarkRef{MarkKind::Contact, -1, 0}));
    EXPECT_GT(Count(kRowHighlight, int(PanelLeft()), kWidth), 200);
    EXPECT_EQ(Count(kRowHighlight, 0, int(PanelLeft()) - 4), 0) << "the highlight is the panel's";
    // Its tooltip, with the exact values, is up.
    bool tooltip = false;
    for (const ImGuiWindow* win : ImGui::GetCurrentContext()->Windows)
        tooltip |= (win->Flags & ImGuiWindowFlags_Tooltip) && win->WasActive && !win->Hidden;
    EXPECT_TRUE(tooltip) << "no tooltip";
}

// An edited pair says so, bit for bit; going back to the line ends it.
TEST_F(InspectorWindowTest, AnEditOfACaseShowsAsEdited) {
    Open();
    InspectorOpenCases(w_.state, ReadCaseText(FormatCaseLine(InspectDefaultPair()) + "\n", "cases.txt"));
    Settle();
    EXPECT_FALSE(PairEdited(w_.state));
    Key(SDLK_RIGHT);  // nudges B
    Settle();
    EXPECT_TRUE(PairEdited(w_.state));
    Key(SDLK_n);  // the same case again, as read
    Settle();
    EXPECT_FALSE(PairEdited(w_.state));
}

// ---------------------------------------------------------------- the pure pieces

// The panel drawn alone in a frame of ImGui's, with `hovered` as the mark
// under the pointer on the canvas: the rows it lights, as the span of
// heights the highlight colour covers; nothing when none is lit.
std::optional<std::array<float, 2>> LitRows(const MarkRef& hovered) {
    CreateInspectContext(1);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1000, 4000);  // tall enough that nothing scrolls
    io.DeltaTime = 1.0f / 60;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    InspectorState state = InspectorStart(InspectDefaultPair());
    PanelState panel;
    const LabSession session;
    const PairReport report = MakePairReport(state.boxes);
    std::optional<std::array<float, 2>> span;
    for (int frame = 0; frame < 3; ++frame) {
        ImGui::NewFrame();
        DrawPanels(state, panel, report, session, 1, hovered);
        ImGui::Render();
    }
    const ImU32 lit = IM_COL32(kRowHighlight.r, kRowHighlight.g, kRowHighlight.b, 255);
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
            if (v.col != lit) continue;
            if (!span) span = std::array<float, 2>{v.pos.y, v.pos.y};
            (*span)[0] = std::min((*span)[0], v.pos.y);
            (*span)[1] = std::max((*span)[1], v.pos.y);
        }
    DestroyInspectContext();
    return span;
}

// A mark hovered on the canvas lights its row: a contact its row in the
// contacts table, an edge or the reference face the row of its face, a
// point of the peer its line.
TEST(InspectPanelLinks, AMarkHoveredOnTheCanvasLightsItsRow) {
    EXPECT_FALSE(LitRows({})) << "a row lit with nothing hovered";
    const auto c0 = LitRows({MarkKind::Contact, -1, 0}), c1 = LitRows({MarkKind::Contact, -1, 1});
    ASSERT_TRUE(c0 && c1);
    EXPECT_LE((*c0)[1], (*c1)[0] + 1) << "contact 1's row is below contact 0's";
    EXPECT_FALSE(LitRows({MarkKind::Contact, -1, 2})) << "there is no contact 2";
    // The default pair's reference face is A's +x side: FaceAX's row.
    const auto ax = LitRows({MarkKind::Edge, 0, 4});
    ASSERT_TRUE(ax);
    EXPECT_GT((*ax)[0], (*c1)[1]) << "the faces table is below the contacts";
    for (const MarkRef m : {MarkRef{MarkKind::Edge, 0, 2}, MarkRef{MarkKind::ReferenceFace}}) {
        const auto same = LitRows(m);
        ASSERT_TRUE(same);
        EXPECT_EQ(*same, *ax) << "not FaceAX's row";
    }
    // FaceAY, FaceBX and FaceBY follow in that order.
    const auto ay = LitRows({MarkKind::Edge, 0, 1}), bx = LitRows({MarkKind::Edge, 1, 4}),
               by = LitRows({MarkKind::Edge, 1, 3});
    ASSERT_TRUE(ay && bx && by);
    EXPECT_LE((*ax)[1], (*ay)[0] + 1);
    EXPECT_LE((*ay)[1], (*bx)[0] + 1);
    EXPECT_LE((*bx)[1], (*by)[0] + 1);
    if (PeerAvailable()) {
        const auto p0 = LitRows({MarkKind::PeerPoint, -1, 0});
        ASSERT_TRUE(p0);
        EXPECT_GT((*p0)[0], (*by)[1]) << "the peer's lines are below the faces";
    }
}

TEST(InspectPanelLinks, ThePeersPointsAreNumberedAsTheContactsTheyMatch) {
    const PairReport r = MakePairReport(InspectDefaultPair());
    if (!r.peer) GTEST_SKIP() << "built without the peer";
    const std::vector<std::int32_t> numbers = PeerLabelNumbers(r);
    ASSERT_EQ(numbers.size(), r.peer->points.size());
    std::set<std::int32_t> seen(numbers.begin(), numbers.end());
    EXPECT_EQ(seen.size(), numbers.size()) << "two points with one number";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Each point is nearer its own contact than any other contact.
        const std::int32_t n = numbers[i];
        if (n >= r.count) continue;
        const DPoint p = r.peer->points[i].position;
        auto d = [&](std::int32_t k) {
            return std::hypot(p.x - r.contacts[std::size_t(k)].position.x, p.y - r.contacts[std::size_t(k)].position.y);
        };
        for (std::int32_t k = 0; k < r.count; ++k) EXPECT_LE(d(n), d(k) + 1e-9) << "p" << i;
    }
}

TEST(InspectPanelSizes, ThePanelKeepsItsWidthWithinTheWindow) {
    struct Row {
        double asked, window, scale, shown;
    };
    const Row rows[] = {
        {0, 1000, 1, kPanelWidth},
        {0, 1000, 2, 1000 - 2 * kCanvasMinWidth},    // the default at scale 2 leaves the canvas its least
        {500, 1400, 1, 500},
        {500, 600, 1, 600 - kCanvasMinWidth},
        {100, 1000, 1, kPanelMinWidth},
        {500, 100, 1, 0},
    };
    for (const Row& r : rows) {
        PanelState p;
        p.width = r.asked;
        EXPECT_EQ(PanelShownWidth(p, r.window, r.scale), r.shown) << r.asked << " in " << r.window;
    }
}

TEST(InspectPanelSizes, TheWindowOpensAtFourFifthsOfTheScreen) {
    EXPECT_EQ(InspectWindowSize(1280, 1024, 1), (std::array<int, 2>{1024, 819}));
    EXPECT_EQ(InspectWindowSize(1024, 768, 2), (std::array<int, 2>{819, 614}));
    EXPECT_EQ(InspectWindowSize(0, 0, 1), (std::array<int, 2>{kInspectWindowWidth, kInspectWindowHeight}));
    EXPECT_EQ(InspectWindowSize(0, 0, 1.5), (std::array<int, 2>{1500, 1050}));
}

}  // namespace
}  // namespace boxbed
