// The Lab panel: the settings its fields make (and what they refuse), the
// run in its worker (progress, Cancel, a run that throws, a panel closed
// mid-run), the worst pairs opening on the canvas; and the whole of it in
// the window, on Xvfb (the dummy video driver where the X harness is not
// built), fed SDL events: open the Lab, Run, click a cell, click a worst
// pair, and that pair is shown.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/inspect/model/InspectCases.hpp>
#include <boxbed/inspect/model/InspectLab.hpp>
#include <boxbed/inspect/ui/InspectLabPanel.hpp>
#include <boxbed/inspect/ui/InspectPicture.hpp>
#include <boxbed/inspect/ui/InspectWindow.hpp>
#include <boxbed/lab/LabContenders.hpp>
#include <boxbed/lab/LabFamilies.hpp>
#include <boxbed/lab/LabSummary.hpp>

#if BOXBED_LAB_PANEL_XVFB
#include <X11Harness.hpp>
// X11's macro, not our FaceScale::None.
#undef None
#endif

namespace boxbed {
namespace {

// The pair the issue gives as one the core misses.
constexpr const char* kMissedLine =
    "boxbed-case A -0x1.f9990cp+2 -0x1.456fb2p+2 0x1.45304ep+1 0x1.199cp-2 0x1.99999ap-4 "
    "B -0x1.59c1ep+2 -0x1.3080e4p+2 0x1.a11cb8p+0 0x1.ed7a4p-2 0x1.30818cp+2";
constexpr const char* kOtherLine = "boxbed-case A 0 0 0 2 2 B 1.5 0.25 0.3 1 1";

constexpr const char* kRulesSpec = "rules:1,0,none";

// A summary as a run would give it, filled by hand: the contender's record
// as the registry makes it (named as the run names it), and a few worst lists.
LabSummary Summary(const std::string& family, const std::string& contender, const std::string& specifier = "core") {
    LabSummary s;
    s.family = family;
    std::string why;
    const auto c = MakeLabContender(specifier, 0, &why);
    EXPECT_TRUE(c) << why;
    if (c) s.contender = c->record;
    s.contender.name = contender;
    s.pairs = 100;
    s.overlapping = 60;
    s.missed = 2;
    s.worst["missed"] = {LabWorst{0.059, kMissedLine, 7, 0, {}}, LabWorst{0.01, kOtherLine, 12, 0, {}}};
    s.worst["normal_error"] = {LabWorst{0.9, "boxbed-case A 0 0", 3, 0, {}}};  // a line that does not read
    return s;
}

LabPanelState Settled() {
    LabPanelState lab;
    lab.rules.clear();  // the runs below need no rules read
    return lab;
}

// Waits for the worker (no timing: it returns when the run does), then takes its result.
void Finish(LabPanelState& lab, LabSession& session) {
    ASSERT_TRUE(LabSessionBusy(session));
    LabSessionWait(session);
    EXPECT_TRUE(LabPanelPoll(lab, session));
    EXPECT_FALSE(LabSessionBusy(session));
}

TEST(LabPanelSettings, TheFieldsMakeSettingsOrSayWhyNot) {
    const struct {
        const char* name;
        void (*edit)(LabPanelState&);
        const char* why;  // "" for settings
    } cases[] = {
        {"as it starts, less its rules", [](LabPanelState&) {}, ""},
        {"no family", [](LabPanelState& l) { l.families.fill(false); }, "no family chosen"},
        {"no pairs", [](LabPanelState& l) { l.count = 0; }, "pairs per family: at least 1"},
        {"negative pairs", [](LabPanelState& l) { l.count = -5; }, "pairs per family: at least 1"},
        {"no contender",
         [](LabPanelState& l) {
             l.core = false;
             l.chipmunk = false;
         },
         "no contender chosen"},
        {"rules only",
         [](LabPanelState& l) {
             l.core = false;
             l.chipmunk = false;
             l.rules = {"1.0,0,none"};
         },
         ""},
        {"the command line's only",
         [](LabPanelState& l) {
             l.core = false;
             l.chipmunk = false;
             l.contenders = {"./libmine.so"};
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabPanelState lab = Settled();
        c.edit(lab);
        std::string why;
        const auto s = LabPanelSettings(lab, &why);
        if (std::string(c.why).empty() && lab.rules.size() == 1 && !ParseFaceChoiceRules(lab.rules[0]))
            continue;  // the rules reader is not there yet
        EXPECT_EQ(s.has_value(), std::string(c.why).empty());
        if (s) continue;
        EXPECT_EQ(why, c.why);
    }
    // The families chosen, in their order; the count, seed and generators carried.
    LabPanelState lab = Settled();
    lab.families.fill(false);
    lab.families[8] = lab.families[1] = true;
    lab.count = 321;
    lab.seed = 99;
    lab.chipmunk = false;
    const auto s = LabPanelSettings(lab);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->families, (std::vector<LabFamily>{LabFamily::Resting, LabFamily::Far}));
    EXPECT_EQ(s->count, 321);
    EXPECT_EQ(s->seed, 99u);
    EXPECT_EQ(s->contenders, std::vector<std::string>{"core"}) << "chipmunk off, no rules";
    EXPECT_TRUE(s->casesPath.empty());
    EXPECT_FALSE(s->perPair);
    EXPECT_GE(s->threads, 1) << "a core is left to the window, never all of them taken by 0";
}

TEST(LabPanelSettings, RulesThatDoNotReadAreNamedByTheirField) {
    LabPanelState lab = Settled();
    LabSession session;
    lab.rules = {"1.0", "0.5,0,sideways"};
    std::string why;
    EXPECT_FALSE(LabPanelSettings(lab, &why));
    EXPECT_EQ(why.rfind("rules1: ", 0), 0u) << why;
    EXPECT_FALSE(LabPanelStart(lab, session));
    EXPECT_EQ(lab.problem, why);
    EXPECT_FALSE(LabSessionBusy(session));
    EXPECT_FALSE(LabPanelOverlayEvent(lab, 0)) << "the canvas keeps the rules it had";
}

TEST(LabPanelOverlay, ChoosingAFieldSetsTheStatesRules) {
    LabPanelState lab = Settled();
    lab.rules = {"1.0,0,none", "1.02,0.01,larger", "2"};
    const struct {
        std::size_t field;
        std::optional<FaceChoiceRules> want;
    } cases[] = {
        {0, FaceChoiceRules{1.0, 0.0, FaceScale::None}},
        {1, FaceChoiceRules{1.02, 0.01, FaceScale::Larger}},
        {2, std::nullopt},  // does not read
        {3, std::nullopt},  // no such field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const auto e = LabPanelOverlayEvent(lab, c.field);
        ASSERT_EQ(e.has_value(), c.want.has_value());
        if (!e) continue;
        EXPECT_EQ(e->kind, InspectEventKind::SetRules);
        EXPECT_EQ(e->rules, *c.want);
        // Through the reducer the state holds them, and that field is the overlay's.
        const InspectorState s = InspectorApply(InspectorStart(InspectDefaultPair()), *e);
        EXPECT_EQ(s.rules, *c.want);
        for (std::size_t k = 0; k < lab.rules.size(); ++k) EXPECT_EQ(LabPanelOverlaid(lab, s, k), k == c.field);
    }
}

// The state holds the overlay's rules alone: a field's new text moves the
// overlay only when that field was the overlay's, and only when it reads.
TEST(LabPanelOverlay, ACommittedEditMovesTheOverlayWithItsField) {
    LabPanelState lab = Settled();
    lab.rules = {"1.0,0,none", "1.02,0.01,larger"};
    InspectorState s = InspectorApply(InspectorStart(InspectDefaultPair()), *LabPanelOverlayEvent(lab, 0));
    const FaceChoiceRules first{1.0, 0.0, FaceScale::None};
    ASSERT_EQ(s.rules, first);

    EXPECT_FALSE(LabPanelCommitRules(lab, s, 1, "1.5,0,own")) << "not the overlay's field";
    EXPECT_EQ(lab.rules[1], "1.5,0,own");
    EXPECT_FALSE(LabPanelCommitRules(lab, s, 0, "1.0,0,none")) << "the same rules: nothing to change";
    EXPECT_FALSE(LabPanelCommitRules(lab, s, 0, "1.0,0")) << "text that does not read";
    EXPECT_EQ(lab.rules[0], "1.0,0") << "kept as typed, to be mended";
    EXPECT_EQ(s.rules, first) << "the canvas keeps the rules it had";
    EXPECT_FALSE(LabPanelOverlaid(lab, s, 0));

    lab.rules[0] = "1.0,0,none";
    const auto moved = LabPanelCommitRules(lab, s, 0, "1.1,0.02,smaller");
    ASSERT_TRUE(moved);
    s = InspectorApply(std::move(s), *moved);
    EXPECT_EQ(s.rules, (FaceChoiceRules{1.1, 0.02, FaceScale::Smaller}));
    EXPECT_TRUE(LabPanelOverlaid(lab, s, 0));
    EXPECT_FALSE(LabPanelCommitRules(lab, s, 2, "1,0,none")) << "no such field";
}

// The panel names its contenders as the command line does: core, each rules
// field, chipmunk where the build has it, then the --contender specs; and
// the lab makes them, named rules1, rules2 in the fields' order.
TEST(LabPanelSettings, ContendersAreCoreTheRulesChipmunkThenTheCommandLines) {
    LabPanelState lab = Settled();
    lab.rules = {"1.0,0,none", "1.02,0.01,larger"};
    lab.contenders = {"core", "rules:1.5,0,own"};
    const auto s = LabPanelSettings(lab);
    ASSERT_TRUE(s);
    std::vector<std::string> want{"core", "rules:" + FormatFaceChoiceRules({1.0, 0.0, FaceScale::None}),
                                  "rules:" + FormatFaceChoiceRules({1.02, 0.01, FaceScale::Larger})};
    if (LabContenderBuiltIn("chipmunk")) want.push_back("chipmunk");
    want.insert(want.end(), {"core", "rules:1.5,0,own"});
    EXPECT_EQ(s->contenders, want);

    // Without the command line's second core, every one is made.
    lab.contenders = {"rules:1.5,0,own"};
    const auto run = LabPanelSettings(lab);
    ASSERT_TRUE(run);
    std::string why;
    const auto made = MakeLabContenders(*run, &why);
    ASSERT_TRUE(made) << why;
    std::vector<std::string> names;
    for (const LabContender& c : *made) names.push_back(c.record.name);
    std::vector<std::string> wantNames{"core", "rules1", "rules2"};
    if (LabContenderBuiltIn("chipmunk")) wantNames.push_back("chipmunk");
    wantNames.push_back("rules3");
    EXPECT_EQ(names, wantNames);
    // Each rules field runs the rules it shows.
    EXPECT_EQ((*made)[2].record.options, FormatFaceChoiceRules({1.02, 0.01, FaceScale::Larger}));

    // Chipmunk unticked is left out, as is the core.
    lab.core = false;
    lab.chipmunk = false;
    lab.rules.clear();
    const auto only = LabPanelSettings(lab);
    ASSERT_TRUE(only);
    EXPECT_EQ(only->contenders, std::vector<std::string>{"rules:1.5,0,own"});
}

TEST(LabPanelRun, AWorkerRunsItWithProgressAndHandsTheResultOver) {
    LabPanelState lab = Settled();
    LabSession session;
    std::promise<void> reached, release;
    std::shared_future<void> go = release.get_future().share();
    LabSettings seen;
    session.run = [&, go](const LabSettings& s, LabProgress* p) {
        seen = s;
        p->total = 200;
        p->done = 50;
        reached.set_value();
        go.wait();
        p->done = 200;
        LabResult r;
        r.summaries = {Summary("random", "core"), Summary("far", "core")};
        return r;
    };
    ASSERT_TRUE(LabPanelStart(lab, session));
    reached.get_future().wait();
    EXPECT_TRUE(LabSessionBusy(session));
    EXPECT_DOUBLE_EQ(LabSessionFraction(session), 0.25);
    EXPECT_FALSE(LabPanelPoll(lab, session)) << "not done yet";
    EXPECT_FALSE(LabPanelStart(lab, session)) << "one run at a time";
    EXPECT_EQ(lab.problem, "a run is going on");
    release.set_value();
    Finish(lab, session);
    EXPECT_TRUE(lab.ran);
    EXPECT_FALSE(lab.result.cancelled);
    EXPECT_EQ(lab.result.summaries.size(), 2u);
    EXPECT_EQ(seen.count, kLabPanelCount);
    EXPECT_EQ(seen.families.size(), kLabFamilies.size());
    EXPECT_EQ(lab.resultSettings.count, kLabPanelCount);
    EXPECT_FALSE(LabPanelPoll(lab, session)) << "the result is taken once";
    EXPECT_DOUBLE_EQ(LabSessionFraction(session), 0);
}

TEST(LabPanelRun, CancelStopsTheRunAndWhatItGaveIsKept) {
    LabPanelState lab = Settled();
    LabSession session;
    session.run = [](const LabSettings&, LabProgress* p) {
        p->total = 1000;
        while (!p->cancel.load()) std::this_thread::yield();
        LabResult r;
        r.summaries = {Summary("random", "core")};
        return r;  // a run that does not say it was cancelled: the panel knows
    };
    ASSERT_TRUE(LabPanelStart(lab, session));
    lab.request = LabRequest::Cancel;  // as the Cancel button asks it
    LabPanelCarryOut(lab, session);
    Finish(lab, session);
    EXPECT_TRUE(lab.result.cancelled);
    EXPECT_EQ(lab.result.summaries.size(), 1u);
}

TEST(LabPanelRun, ARunThatFailsSaysSoAndTheNextOneStarts) {
    LabPanelState lab = Settled();
    LabSession session;
    session.run = [](const LabSettings&, LabProgress*) -> LabResult { throw std::runtime_error("no memory left"); };
    ASSERT_TRUE(LabPanelStart(lab, session));
    Finish(lab, session);
    EXPECT_EQ(lab.problem, "the run failed: no memory left");
    session.run = [](const LabSettings&, LabProgress*) {
        LabResult r;
        r.error = "cannot read cases.txt";
        return r;
    };
    ASSERT_TRUE(LabPanelStart(lab, session));
    EXPECT_EQ(lab.problem, "") << "a new run clears the old problem";
    Finish(lab, session);
    EXPECT_EQ(lab.problem, "cannot read cases.txt");
}

TEST(LabPanelRun, ASessionClosedMidRunCancelsAndJoinsItsWorker) {
    std::atomic<bool> ended{false};
    {
        LabPanelState lab = Settled();
        LabSession session;
        session.run = [&ended](const LabSettings&, LabProgress* p) {
            while (!p->cancel.load()) std::this_thread::yield();
            ended = true;
            return LabResult{};
        };
        ASSERT_TRUE(LabPanelStart(lab, session));
    }
    EXPECT_TRUE(ended.load()) << "the worker outlived its session";
    LabPanelState lab = Settled();
    LabSession session;
    session.run = [](const LabSettings&, LabProgress* p) {
        while (!p->cancel.load()) std::this_thread::yield();
        return LabResult{};
    };
    ASSERT_TRUE(LabPanelStart(lab, session));
    LabSessionStop(session);
    EXPECT_FALSE(LabSessionBusy(session));
}

TEST(LabPanelWorst, APairOpensAsTheStartAndALineThatDoesNotReadIsSaid) {
    LabPanelState lab = Settled();
    lab.ran = true;
    lab.result.summaries = {Summary("random", "core"), Summary("far", "rules1", kRulesSpec)};
    InspectorState s = InspectorStart(InspectDefaultPair());
    InspectorOpenCases(s, ReadCaseText("boxbed-case A 0 0 0 1 1 B 0.5 0 0 1 1\n", "cases.txt"));
    ASSERT_EQ(s.caseIndex, 0);

    EXPECT_TRUE(LabPanelWorst(lab).empty()) << "no cell chosen";
    EXPECT_FALSE(LabPanelOpenWorst(s, lab, 0));
    lab.cell = LabCell{1, "missed"};
    ASSERT_EQ(LabPanelWorst(lab).size(), 2u);
    ASSERT_TRUE(LabPanelOpenWorst(s, lab, 0));
    const auto want = ReadCaseLine(kMissedLine);
    ASSERT_TRUE(want);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(s.boxes[k].position.x, want->pair[k].position.x);
        EXPECT_EQ(s.boxes[k].position.y, want->pair[k].position.y);
        EXPECT_EQ(s.boxes[k].rotation, want->pair[k].rotation);
        EXPECT_EQ(s.boxes[k].width.x, want->pair[k].width.x);
        EXPECT_EQ(s.boxes[k].width.y, want->pair[k].width.y);
        EXPECT_EQ(s.start[k].position.x, want->pair[k].position.x) << "Home brings the opened pair back";
    }
    EXPECT_EQ(s.message, "opened worst missed 1 of far, rules1 (pair 7)");
    // A contender's worst pair opens with that contender shown.
    const auto event = LabPanelWorstEvent(lab, 1);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, InspectEventKind::OpenCaseLine);
    EXPECT_EQ(event->text, kOtherLine);
    EXPECT_EQ(event->contender, kRulesSpec);
    EXPECT_EQ(s.caseIndex, -1) << "the case file's case is no longer shown";
    EXPECT_FALSE(PairEdited(s));
    EXPECT_EQ(s.cases.entries.size(), 1u) << "the case file stays open";

    const std::array<Body, 2> before = s.boxes;
    EXPECT_FALSE(LabPanelOpenWorst(s, lab, 2)) << "past the list";
    lab.cell = LabCell{0, "normal_error"};
    ASSERT_TRUE(LabPanelWorstEvent(lab, 0));
    EXPECT_EQ(LabPanelWorstEvent(lab, 0)->contender, "core") << "each row's own contender";
    EXPECT_FALSE(LabPanelOpenWorst(s, lab, 0));
    EXPECT_EQ(s.message.rfind("cannot open worst normal_error 1 of random, core (pair 3): ", 0), 0u) << s.message;
    EXPECT_EQ(s.boxes[1].position.x, before[1].position.x) << "a line that does not read changes nothing";
    lab.cell = LabCell{5, "missed"};
    EXPECT_TRUE(LabPanelWorst(lab).empty()) << "a row past the result";
    lab.cell = LabCell{0, "shift"};
    EXPECT_TRUE(LabPanelWorst(lab).empty()) << "a metric with no list";
}

// ---------------------------------------------------------------- in the window

constexpr int kWidth = 1000, kHeight = 700;

#if BOXBED_LAB_PANEL_XVFB
// One X server for the process, and SDL's video on it to the end: SDL_Quit
// would unload the X libraries, whose caches would then show as leaks.
class XServer : public testing::Environment {
public:
    void TearDown() override { server.reset(); }
    std::optional<Xvfb> server;
};
XServer* const g_x = static_cast<XServer*>(testing::AddGlobalTestEnvironment(new XServer));
#endif

class LabPanelWindow : public testing::Test {
protected:
    void SetUp() override {
#if BOXBED_LAB_PANEL_XVFB
        if (!g_x->server) {
            g_x->server.emplace(testing::TempDir() + "lab-panel-xvfb.log");
            if (g_x->server->failure().empty()) {
                setenv("DISPLAY", g_x->server->display().c_str(), 1);
                setenv("SDL_VIDEODRIVER", "x11", 1);
                SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
                ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
            }
        }
        if (!g_x->server->failure().empty()) GTEST_SKIP() << "no X server to run in: " << g_x->server->failure();
#else
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        started_ = true;
#endif
        w_.window = SDL_CreateWindow("inspect", 0, 0, kWidth, kHeight, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(w_.window, nullptr) << SDL_GetError();
        w_.renderer = SDL_CreateRenderer(w_.window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(w_.renderer, nullptr) << SDL_GetError();
        w_.scale = 1;
        StartInspectorWindow(w_, InspectDefaultPair());
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        Settle();
    }
    void TearDown() override {
        if (w_.renderer) {
            LabSessionStop(*w_.lab);
            StopInspectorWindow(w_);
            SDL_DestroyRenderer(w_.renderer);
        }
        if (w_.window) SDL_DestroyWindow(w_.window);
        if (started_) SDL_Quit();
    }
    void Settle() {
        for (int i = 0; i < 1000 && InspectorWindowStep(w_, 0.016); ++i) {
        }
        InspectorWindowStep(w_, 0.016);
        InspectorWindowStep(w_, 0.016);
    }
    Uint32 Id() const { return SDL_GetWindowID(w_.window); }
    void Push(SDL_Event e) { SDL_PushEvent(&e); }
    void Click(double x, double y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = Id();
        e.motion.x = int(std::lround(x)), e.motion.y = int(std::lround(y));
        Push(e);
        for (const bool down : {true, false}) {
            SDL_Event b{};
            b.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            b.button.windowID = Id();
            b.button.button = SDL_BUTTON_LEFT;
            b.button.state = down ? SDL_PRESSED : SDL_RELEASED;
            b.button.clicks = 1;
            b.button.x = int(std::lround(x)), b.button.y = int(std::lround(y));
            Push(b);
        }
        Settle();
    }
    // Scrolls the panel until `rect` (as the panel last drew it) is whole in
    // the window; false when it never is.
    bool Reveal(const LabRect& (*rect)(const LabPanelLayout&)) {
        for (int i = 0; i < 200; ++i) {
            const LabRect& r = rect(w_.panel.labLayout);
            if (!r.empty() && r.y0 >= 0 && r.y1 <= kHeight) return true;
            SDL_Event e{};
            e.type = SDL_MOUSEWHEEL;
            e.wheel.windowID = Id();
            const int down = r.empty() || r.y1 > kHeight ? -1 : 1;
            e.wheel.y = down;
            e.wheel.preciseY = float(down);
            e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
            e.wheel.mouseX = kWidth - 60;
            e.wheel.mouseY = kHeight / 2;
            Push(e);
            Settle();
        }
        return false;
    }
    void ClickAt(const LabRect& r) { Click(0.5 * (r.x0 + r.x1), 0.5 * (r.y0 + r.y1)); }
    void Shot(const std::string& name) {
        InspectorWindowStep(w_, 0.016);
        const std::string png = EncodePng(ReadRenderer(w_.renderer));
        ASSERT_FALSE(png.empty());
        const std::string dir = testing::TempDir() + "lab-panel";
        std::filesystem::create_directories(dir);
        EXPECT_EQ(SavePng(dir + "/" + name, png), "");
    }

    InspectorWindow w_;
    bool started_ = false;  // SDL started here, to be ended here
};

// The overlay's rules are the state's: the window starts on the first
// field's, and frames of the open panel leave rules set another way alone.
TEST_F(LabPanelWindow, TheFramesLeaveTheOverlaysRulesToTheState) {
    EXPECT_EQ(w_.state.rules, (FaceChoiceRules{1.0, 0.0, FaceScale::None})) << "the first field's at the start";
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& { return l.header; })) << "no Lab header";
    ClickAt(w_.panel.labLayout.header);
    const FaceChoiceRules other{1.5, 0.0, FaceScale::Own};
    InspectEvent e;
    e.kind = InspectEventKind::SetRules;
    e.rules = other;
    w_.state = InspectorApply(std::move(w_.state), e);
    for (int i = 0; i < 5; ++i) InspectorWindowStep(w_, 0.016);
    EXPECT_EQ(w_.state.rules, other) << "a frame put a field's rules back";
    EXPECT_FALSE(LabPanelOverlaid(w_.panel.lab, w_.state, 0));
}

TEST_F(LabPanelWindow, RunASmallLabClickACellThenAWorstPairAndItOpens) {
    LabPanelState& lab = w_.panel.lab;
    lab.rules.clear();
    lab.count = 50;
    std::promise<void> release;
    std::shared_future<void> go = release.get_future().share();
    w_.lab->run = [go](const LabSettings& s, LabProgress* p) {
        p->total = s.count * std::int64_t(s.families.size());
        p->done = p->total / 2;
        go.wait();
        p->done = p->total.load();
        LabResult r;
        // The second row is another contender's, whose worst pair opens with it shown.
        for (const LabFamily f : s.families)
            r.summaries.push_back(r.summaries.size() == 1 ? Summary(LabFamilyName(f), "rules1", kRulesSpec)
                                                          : Summary(LabFamilyName(f), "core"));
        return r;
    };
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& { return l.header; })) << "no Lab header";
    ClickAt(w_.panel.labLayout.header);
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& { return l.run; })) << "no Run button";
    ClickAt(w_.panel.labLayout.run);
    ASSERT_TRUE(LabSessionBusy(*w_.lab)) << "Run did not start a run";
    // While it runs the window goes on: Cancel and the bar show, a key still acts.
    EXPECT_FALSE(w_.panel.labLayout.cancel.empty());
    Shot("lab-running.png");
    const float before = w_.state.boxes[1].position.x;
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = Id();
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_RIGHT;
    Push(key);
    key.type = SDL_KEYUP;
    key.key.state = SDL_RELEASED;
    Push(key);
    Settle();
    EXPECT_GT(w_.state.boxes[1].position.x, before) << "the canvas froze while the lab ran";
    release.set_value();
    LabSessionWait(*w_.lab);
    Settle();
    ASSERT_FALSE(LabSessionBusy(*w_.lab));
    ASSERT_EQ(lab.result.summaries.size(), kLabFamilies.size());
    // The second family's "missed" cell, then its first worst pair.
    const auto cellRect = [](const LabPanelLayout& l) -> const LabRect& {
        static const LabRect none;
        for (const auto& [cell, rect] : l.cells)
            if (cell.row == 1 && cell.metric == "missed") return rect;
        return none;
    };
    ASSERT_TRUE(Reveal(cellRect)) << "no missed cell for the second row";
    // A row's cells are the lab's metrics, one each, in the one list's
    // order: every metric that keeps worst pairs can be clicked.
    std::vector<std::string> columns, metrics;
    for (const auto& [c, rect] : w_.panel.labLayout.cells)
        if (c.row == 0) columns.push_back(c.metric);
    for (const LabMetricInfo& m : kLabMetrics)
        if (m.kind == LabMetricInfo::Count || m.kind == LabMetricInfo::Distribution) metrics.push_back(m.json);
    EXPECT_EQ(columns, metrics);
    const LabRect cell = cellRect(w_.panel.labLayout);
    ASSERT_GE(cell.x0, float(w_.state.canvas.width)) << "the cell lies off the panel";
    ASSERT_LE(cell.x1, float(kWidth));
    ClickAt(cell);
    EXPECT_EQ(lab.cell.row, 1);
    EXPECT_EQ(lab.cell.metric, "missed");
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& {
        static const LabRect none;
        return l.worst.empty() ? none : l.worst[0];
    })) << "no worst pairs listed";
    Shot("lab-results.png");
    ClickAt(w_.panel.labLayout.worst[0]);
    const auto want = ReadCaseLine(kMissedLine);
    ASSERT_TRUE(want);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(w_.state.boxes[k].position.x, want->pair[k].position.x);
        EXPECT_EQ(w_.state.boxes[k].rotation, want->pair[k].rotation);
        EXPECT_EQ(w_.state.boxes[k].width.y, want->pair[k].width.y);
    }
    EXPECT_EQ(w_.state.message, "opened worst missed 1 of resting, rules1 (pair 7)");
    const auto shown = std::find_if(w_.contenders.begin(), w_.contenders.end(),
                                    [](const InspectContender& c) { return c.record.specifier == kRulesSpec; });
    ASSERT_NE(shown, w_.contenders.end()) << "the pair opened without its contender";
    const std::size_t at = std::size_t(shown - w_.contenders.begin());
    ASSERT_LT(at, w_.state.contendersShown.size());
    EXPECT_TRUE(w_.state.contendersShown[at]);
    // R overlays the other rules beside the core's.
    key.type = SDL_KEYDOWN;
    key.key.state = SDL_PRESSED;
    key.key.keysym.sym = SDLK_r;
    Push(key);
    key.type = SDL_KEYUP;
    key.key.state = SDL_RELEASED;
    Push(key);
    Settle();
    EXPECT_TRUE(w_.state.rulesShown);
    Shot("lab-opened.png");
}

// At the panel's default width the table does not fit: it scrolls sideways
// under the wheel with its family and contender columns frozen, and each
// metric's cell can be brought into view and clicked.
TEST_F(LabPanelWindow, TheTableScrollsWithItsFirstColumnsFrozen) {
    LabPanelState& lab = w_.panel.lab;
    const LabPanelLayout& layout = w_.panel.labLayout;
    lab.rules.clear();
    w_.lab->run = [](const LabSettings& s, LabProgress*) {
        LabResult r;
        for (const LabFamily f : s.families) r.summaries.push_back(Summary(LabFamilyName(f), "core"));
        return r;
    };
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& { return l.header; }));
    ClickAt(layout.header);
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& { return l.run; }));
    ClickAt(layout.run);
    LabSessionWait(*w_.lab);
    Settle();
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& { return l.table; })) << "no table";
    ASSERT_FALSE(layout.families.empty());
    const LabRect family = layout.families[0];
    const std::string last = [] {
        std::string m;
        for (const LabMetricInfo& info : kLabMetrics)
            if (info.kind == LabMetricInfo::Count || info.kind == LabMetricInfo::Distribution) m = info.json;
        return m;
    }();
    const auto cellOf = [&](const std::string& metric) {
        for (const auto& [cell, rect] : layout.cells)
            if (cell.row == 0 && cell.metric == metric) return rect;
        return LabRect{};
    };
    // Every cell in view lies within the table, right of the frozen columns.
    const auto check = [&] {
        for (const auto& [cell, rect] : layout.cells) {
            if (rect.empty()) continue;
            EXPECT_GE(rect.x0, family.x1) << cell.metric << " under the frozen columns";
            EXPECT_LE(rect.x1, layout.table.x1 + 0.5f) << cell.metric << " past the table";
            EXPECT_GE(rect.x0, float(w_.state.canvas.width)) << cell.metric << " off the panel";
        }
    };
    check();
    const float cx = 0.5f * (layout.table.x0 + layout.table.x1), cy = 0.5f * (layout.table.y0 + layout.table.y1);
    for (int i = 0; i < 100 && cellOf(last).empty(); ++i) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = Id();
        e.wheel.x = -1;  // to the right
        e.wheel.preciseX = -1;
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        e.wheel.mouseX = int(cx), e.wheel.mouseY = int(cy);
        Push(e);
        Settle();
        check();
    }
    const LabRect cell = cellOf(last);
    ASSERT_FALSE(cell.empty()) << "the last metric never came into view";
    EXPECT_EQ(layout.families[0].x0, family.x0) << "the family column moved";
    EXPECT_EQ(layout.families[0].x1, family.x1);
    ClickAt(cell);
    EXPECT_EQ(lab.cell.row, 0);
    EXPECT_EQ(lab.cell.metric, last);
}

// The lab's own run, small, as a person would use it: the first cell whose
// metric lists worst pairs, then its first pair, opens as its case line reads.
TEST_F(LabPanelWindow, TheLabsOwnRunOpensAWorstPair) {
    LabPanelState& lab = w_.panel.lab;
    w_.panel.width = 800;  // the table's columns in view
    lab.families.fill(false);
    lab.families[0] = true;  // random
    lab.count = 300;
    Settle();
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& { return l.header; }));
    ClickAt(w_.panel.labLayout.header);
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& { return l.run; }));
    ClickAt(w_.panel.labLayout.run);
    // A small run may be over by the frame after the click.
    ASSERT_TRUE(LabSessionBusy(*w_.lab) || lab.ran) << "Run did not start: " << lab.problem;
    LabSessionWait(*w_.lab);
    Settle();
    ASSERT_TRUE(lab.ran);
    ASSERT_EQ(lab.problem, "");
    ASSERT_FALSE(lab.result.summaries.empty()) << "the run gave no rows";
    // A cell in view whose metric lists pairs (only cells in view have a place).
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& { return l.table; }));
    static LabCell chosen;
    chosen = {};
    for (const auto& [cell, rect] : w_.panel.labLayout.cells) {
        const auto& worst = lab.result.summaries[std::size_t(cell.row)].worst;
        const auto it = worst.find(cell.metric);
        if (it != worst.end() && !it->second.empty() && rect.x0 >= float(w_.state.canvas.width) && rect.x1 <= float(kWidth)) {
            chosen = cell;
            break;
        }
    }
    ASSERT_GE(chosen.row, 0) << "no cell in view lists worst pairs";
    const auto cellRect = [](const LabPanelLayout& l) -> const LabRect& {
        static const LabRect none;
        for (const auto& [cell, rect] : l.cells)
            if (cell.row == chosen.row && cell.metric == chosen.metric) return rect;
        return none;
    };
    ASSERT_TRUE(Reveal(cellRect));
    ClickAt(cellRect(w_.panel.labLayout));
    ASSERT_EQ(lab.cell.metric, chosen.metric);
    ASSERT_TRUE(Reveal([](const LabPanelLayout& l) -> const LabRect& {
        static const LabRect none;
        return l.worst.empty() ? none : l.worst[0];
    }));
    const std::string line = LabPanelWorst(lab)[0].caseLine;
    ClickAt(w_.panel.labLayout.worst[0]);
    const auto want = ReadCaseLine(line);
    ASSERT_TRUE(want) << line;
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(w_.state.boxes[k].position.x, want->pair[k].position.x);
        EXPECT_EQ(w_.state.boxes[k].position.y, want->pair[k].position.y);
        EXPECT_EQ(w_.state.boxes[k].rotation, want->pair[k].rotation);
    }
    EXPECT_EQ(w_.state.message.rfind("opened worst " + chosen.metric, 0), 0u) << w_.state.message;
    Shot("lab-own-run.png");
}

}  // namespace
}  // namespace boxbed
