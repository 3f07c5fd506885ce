// The lab's report in a real browser: headless Chromium loads the page as a
// reader's browser would, with nothing but the file. Its console must stay
// silent (a broken page, tried first, shows that it would not), the DOM it
// builds must hold every chart and drawing the file has, and its screenshot,
// read back, must show the charts in each contender's colour. The pictures
// are kept in the build folder for people to look at.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <fstream>
#include <string>
#include <vector>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/lab/LabReport.hpp>

#include "PairSamples.hpp"

namespace {
// Spelt out before Xlib's macros arrive (it defines None).
const boxbed::FaceChoiceRules kOtherRules{1.0, 0, boxbed::FaceScale::None};

// The three contenders' records, each in its colour.
boxbed::LabContenderRecord Contender(const std::string& name) {
    boxbed::LabContenderRecord r;
    r.name = name;
    r.description = "the contender " + name;
    r.gives = {true, true, name != "chipmunk", name != "chipmunk", true};
    r.colour = name == "core" ? boxbed::LabColour{0x1f, 0x5f, 0xa8}
               : name == "rules1" ? boxbed::LabColour{0xe0, 0x7b, 0x00}
                                  : boxbed::LabColour{0x7f, 0x7f, 0x7f};
    r.options = name == "core" ? "1.02,0.01,own" : name == "rules1" ? boxbed::FormatFaceChoiceRules(kOtherRules) : "";
    r.specifier = name == "rules1" ? "rules:" + r.options : name;
    r.identity = r.specifier;
    return r;
}
}  // namespace

#include "X11Harness.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

using namespace boxbed;

namespace {

constexpr auto kBrowserTimeout = std::chrono::seconds(120);
constexpr int kWidth = 1200;

std::string FindChromium() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const auto end = std::min(dirs.find(':', at), dirs.size());
        const std::string dir = dirs.substr(at, end - at);
        at = end + 1;
        for (const char* name : {"chromium", "chromium-browser"}) {
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
    }
    return {};
}

class LabReportBrowser : public testing::Test {
protected:
    void SetUp() override {
        chromium_ = FindChromium();
        if (chromium_.empty())
            GTEST_SKIP() << "chromium is not installed (Debian package chromium): the report is not tried in a browser";
        // One folder a test, made anew: the latest pictures stay for people.
        dir_ = std::string(BOXBED_LAB_REPORT_OUT_DIR) + "/lab-report-browser/" +
               testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }

    // Runs headless Chromium on `url` with `mode` (--screenshot=..., --dump-dom);
    // its standard output goes to `out`, its log to `log`.
    testing::AssertionResult Browse(const std::string& url, const std::string& mode, const std::string& out,
                                    const std::string& log, int height = 1400) {
        // A profile per run: runs in parallel never share one.
        const std::string profile = dir_ + "/profile-" + std::to_string(++runs_);
        Child browser(Launch{.argv = {chromium_, "--headless", "--disable-gpu", "--no-sandbox", "--hide-scrollbars",
                                      "--no-first-run", "--user-data-dir=" + profile, "--enable-logging=stderr",
                                      "--v=0", "--window-size=" + std::to_string(kWidth) + "," +
                                                   std::to_string(height),
                                      mode, url},
                             .env = ChildEnvironment({"HOME=" + dir_}, {"LD_PRELOAD"}),
                             .out = out,
                             .err = log,
                             .ownGroup = true});
        if (browser.pid() <= 0) return testing::AssertionFailure() << "chromium did not start";
        const auto status = browser.Wait(kBrowserTimeout);
        if (!status) return testing::AssertionFailure() << "chromium did not finish in time; log:\n" << ReadFile(log);
        if (*status != 0)
            return testing::AssertionFailure() << "chromium: " << DescribeStatus(*status) << "; log:\n"
                                               << ReadFile(log);
        return testing::AssertionSuccess();
    }

    // What the page said on the console: one line each.
    static std::vector<std::string> ConsoleLines(const std::string& log) {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(log));
        for (std::string line; std::getline(in, line);)
            if (line.find(":CONSOLE") != std::string::npos) lines.push_back(line);
        return lines;
    }

    std::string chromium_, dir_;
    int runs_ = 0;
};

Body Box(float x, float y, float angle, float w, float h) { return SampleBox({x, y}, angle, {w, h}); }

// Values spread over `decades` from `low`, the way a run's errors spread.
LabDistribution Spread(double low, double decades, std::int64_t n, std::uint32_t seed) {
    LabDistribution d;
    d.bins.assign(kLabBinCount, 0);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::int64_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        const double u = double(x >> 8) / double(1u << 24);
        const double v = low * std::pow(10.0, decades * u * u);
        int bin = 0;
        while (bin < kLabBinCount - 1 && v > 1e-12 * std::pow(10.0, bin / double(kLabBinsPerDecade))) ++bin;
        ++d.bins[std::size_t(bin)];
        d.max = std::max(d.max, v);
        ++d.n;
    }
    return d;
}

// Three families by three contenders, with real pairs among the worst.
std::vector<LabSummary> Summaries() {
    const std::vector<std::array<Body, 2>> pairs = {
        {Box(0, 0, 0, 2, 1), Box(1.3f, 0.6f, 0.4f, 1, 0.6f)},
        {Box(0, 0, 0.2f, 20, 1), Box(0.5f, 0.9f, 0.05f, 1, 1)},
        {Box(0, 0, 0, 100, 100), Box(49.98f, 10, 0.7f, 0.1f, 0.1f)},
        {Box(1e4f, 2e4f, 0.3f, 1, 1), Box(1e4f + 0.95f, 2e4f + 0.2f, 1.1f, 1, 1)},
    };
    std::vector<LabSummary> out;
    std::uint32_t seed = 1;
    for (const char* family : {"random", "small-large", "corner"})
        for (const char* contender : {"core", "rules1", "chipmunk"}) {
            LabSummary s;
            s.family = family;
            s.contender = Contender(contender);
            s.pairs = 20000;
            s.overlapping = 11000;
            s.missed = contender == std::string("core") ? 2 : 0;
            s.phantom = contender == std::string("chipmunk") ? 40 : 1;
            const double base = contender == std::string("rules1") ? 1e-7 : contender == std::string("core") ? 1e-5 : 1e-4;
            int k = 0;
            for (auto* d : {&s.normalError, &s.depthError, &s.outside, &s.swapAngle, &s.swapPoints, &s.shift, &s.jump})
                *d = Spread(base * std::pow(3.0, k++), 6, 3000, seed++);
            s.coherencePairs = 10000;
            s.faceChanges = contender == std::string("core") ? 120 : 45;
            s.featureChanges = contender == std::string("chipmunk") ? 0 : 300;
            s.nsPerPair = 90;
            for (const LabMetricInfo& m : kLabMetrics)
                for (std::size_t i = 0; i < pairs.size(); ++i) {
                    LabWorst w;
                    w.value = 0.5 / double(i + 1) * double(seed % 7 + 1);
                    w.caseLine = FormatCasePair(pairs[i][0], pairs[i][1]);
                    w.index = std::int64_t(seed * 31 + i);
                    if (m.kind == LabMetricInfo::Count || m.kind == LabMetricInfo::Distribution)
                        s.worst[m.json].push_back(w);
                }
            out.push_back(s);
        }
    return out;
}

// Pixels within a small distance of `hex` ("#rrggbb").
std::int64_t PixelsNear(const unsigned char* rgb, int w, int y0, int y1, const std::string& hex) {
    const int r = std::stoi(hex.substr(1, 2), nullptr, 16), g = std::stoi(hex.substr(3, 2), nullptr, 16),
              b = std::stoi(hex.substr(5, 2), nullptr, 16);
    std::int64_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = rgb + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3;
            if (std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) <= 24) ++n;
        }
    return n;
}

TEST_F(LabReportBrowser, ABrokenPageIsCaught) {
    // The check the report is held to must see a fault when there is one: an
    // SVG path that is not a number, as a slip in the charts would write.
    const std::string page = dir_ + "/broken.html";
    std::ofstream(page) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>"
                           "<svg width=\"50\" height=\"50\"><path d=\"M0 0L nan 3\" stroke=\"red\"/></svg>"
                           "</body></html>\n";
    ASSERT_TRUE(Browse("file://" + page, "--dump-dom", dir_ + "/broken.dom", dir_ + "/broken.log"));
    EXPECT_FALSE(ConsoleLines(dir_ + "/broken.log").empty())
        << "the browser's console is not in its log; log:\n"
        << ReadFile(dir_ + "/broken.log");
}

TEST_F(LabReportBrowser, TheReportLoadsCleanAndShowsItsCharts) {
    LabSettings settings;
    settings.count = 20000;
    settings.seed = 7;
    settings.contenders = {"core", "rules:" + FormatFaceChoiceRules(kOtherRules), "chipmunk"};
    const auto summaries = Summaries();
    const std::string page = dir_ + "/report.html";
    ASSERT_EQ(WriteLabReport(page, settings, summaries), "");
    const std::string html = ReadFile(page);

    // Loaded whole: the console is silent and the DOM holds every chart,
    // drawing and row of the file.
    ASSERT_TRUE(Browse("file://" + page, "--dump-dom", dir_ + "/report.dom", dir_ + "/report-dom.log"));
    const auto console = ConsoleLines(dir_ + "/report-dom.log");
    EXPECT_TRUE(console.empty()) << console.size() << " console lines, the first: " << console.front();
    const std::string dom = ReadFile(dir_ + "/report.dom");
    auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    for (const char* element : {"<svg", "<path", "<polygon", "<figure", "<tr", "<section"}) {
        EXPECT_GT(count(html, element), 0u) << element;
        EXPECT_EQ(count(dom, element), count(html, element)) << element;
    }

    // The top of the page, for people to look at.
    ASSERT_TRUE(Browse("file://" + page, "--screenshot=" + dir_ + "/report-top.png", dir_ + "/top.out",
                       dir_ + "/top.log"));
    EXPECT_TRUE(ConsoleLines(dir_ + "/top.log").empty());
}

TEST_F(LabReportBrowser, TheChartsShowEachContendersCurves) {
    // The page without worst pairs or bars is the headline, the settings,
    // the table and the charts, and fits one tall screenshot. Then each
    // contender's colour outside its swatches (16 x 4 pixels in the table,
    // in each legend and in the headline: under 2500) can only come from its
    // curves.
    auto summaries = Summaries();
    for (LabSummary& s : summaries) {
        s.worst.clear();
        s.missed = s.phantom = s.faceChanges = s.featureChanges = 0;
    }
    LabSettings settings;
    settings.count = 20000;
    const std::string page = dir_ + "/charts.html";
    ASSERT_EQ(WriteLabReport(page, settings, summaries), "");
    const int height = 7000;
    const std::string shot = dir_ + "/charts.png";
    ASSERT_TRUE(Browse("file://" + page, "--screenshot=" + shot, dir_ + "/charts.out", dir_ + "/charts.log", height));
    EXPECT_TRUE(ConsoleLines(dir_ + "/charts.log").empty());
    int w = 0, h = 0, channels = 0;
    stbi_uc* rgb = stbi_load(shot.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(rgb, nullptr) << "the screenshot does not read: " << shot;
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, height);
    std::set<std::uint32_t> colours;
    for (int i = 0; i < w * h; ++i)
        colours.insert(std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2]);
    EXPECT_GT(colours.size(), 100u) << "the screenshot is nearly blank: " << shot;
    for (const char* name : {"core", "rules1", "chipmunk"}) {
        const std::string colour = LabColourHex(Contender(name).colour);
        EXPECT_GT(PixelsNear(rgb, w, 0, h, colour), 3000) << name << " in " << colour << ": " << shot;
    }
    stbi_image_free(rgb);
}

}  // namespace
