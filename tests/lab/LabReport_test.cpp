// The lab's HTML report from summaries made by hand: the cumulative curves
// read from the bins, a pair's drawing worked out pixel by pixel, the page's
// parts and order, each contender in its record's colour, the headline, the
// worst cells of every metric marked, the provenance, escaping,
// self-containment, well-formed markup, size, and the file written whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <boxbed/cases/CaseLine.hpp>
#include <boxbed/collision/modCollide.hpp>
#include <boxbed/lab/LabReport.hpp>

#include "PairSamples.hpp"

using namespace boxbed;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The bins' upper edges as their declaration states them, worked out here
// on their own: 1e-12 for the first, 20 a decade, infinity for the last.
double Edge(int bin) {
    if (bin >= kLabBinCount - 1) return kInf;
    return 1e-12 * std::pow(10.0, bin / 20.0);
}

// A distribution with these (bin, count)s and this largest value.
LabDistribution Dist(const std::vector<std::pair<int, std::int64_t>>& bins, double max) {
    LabDistribution d;
    d.bins.assign(kLabBinCount, 0);
    for (const auto& [bin, count] : bins) {
        d.bins[std::size_t(bin)] += count;
        d.n += count;
    }
    d.max = max;
    return d;
}

// The bin that holds v, as the edges above put it.
int BinOf(double v) {
    for (int i = 0; i < kLabBinCount; ++i)
        if (v <= Edge(i)) return i;
    return kLabBinCount - 1;
}

Body Box(float x, float y, float angle, float w, float h) { return SampleBox({x, y}, angle, {w, h}); }

std::string Pair(const Body& a, const Body& b) { return FormatCasePair(a, b); }

// The metrics that have a section and worst pairs: counts and distributions.
std::vector<std::string> SectionMetrics() {
    std::vector<std::string> out;
    for (const LabMetricInfo& m : kLabMetrics)
        if (m.kind == LabMetricInfo::Count || m.kind == LabMetricInfo::Distribution) out.push_back(m.json);
    return out;
}

// A contender's record as a run would make it, in a colour of its own.
LabContenderRecord Record(const std::string& name, const std::string& rules, LabColour colour) {
    LabContenderRecord r;
    r.name = name;
    r.description = "the contender " + name;
    r.colour = colour;
    r.gives = {true, true, true, true, true};
    r.options = rules;
    r.specifier = rules.empty() ? name : "rules:" + rules;
    r.identity = r.specifier;
    return r;
}

LabColour ColourOf(const std::string& name) {
    if (name == "core") return {0x1f, 0x5f, 0xa8};
    if (name == "rules1") return {0xe0, 0x7b, 0x00};
    if (name == "rules2") return {0x2a, 0x9d, 0x3a};
    return {0x7f, 0x7f, 0x7f};
}

// A summary with every distribution holding values around `scale`, and the
// worst list of every metric holding `worst` pairs.
LabSummary Summary(const std::string& family, const std::string& contender, const std::string& rules, double scale,
                   std::size_t worst = 3) {
    LabSummary s;
    s.family = family;
    s.contender = Record(contender, rules, ColourOf(contender));
    s.pairs = 1000;
    s.overlapping = 600;
    s.invalid = contender == "rules1" ? 2 : 0;
    s.missed = contender == "core" ? 3 : 0;
    s.phantom = 1;
    const int b = BinOf(scale);
    for (auto* d : {&s.normalError, &s.depthError, &s.outside, &s.swapAngle, &s.swapPoints, &s.shift, &s.jump})
        *d = Dist({{0, 100}, {b, 300}, {b + 1, 150}, {b + 30, 50}}, Edge(b + 30) * 0.99);
    s.coherencePairs = 500;
    s.faceChanges = 12;
    s.featureChanges = 40;
    s.nsPerPair = 85.5;
    s.nsLow = 80;
    s.nsHigh = 91;
    s.timedPairs = 4096;
    for (const std::string& metric : SectionMetrics())
        for (std::size_t i = 0; i < worst; ++i) {
            LabWorst w;
            w.value = scale * double(worst - i);
            w.caseLine = Pair(Box(0, 0, 0, 1, 1), Box(0.9f, 0.1f + 0.01f * float(i), 0.2f, 1, 0.5f));
            w.index = std::int64_t(i * 7);
            s.worst[metric].push_back(w);
        }
    return s;
}

std::vector<LabSummary> TwoByTwo() {
    return {Summary("random", "core", "1.02,0.01,own", 1e-6), Summary("random", "rules1", "1,0,none", 1e-3),
            Summary("resting", "core", "1.02,0.01,own", 1e-5), Summary("resting", "rules1", "1,0,none", 1e-2)};
}

// The text from `<section id="m-NAME"` to its end.
std::string Section(const std::string& page, const std::string& metric) {
    const auto start = page.find("<section id=\"m-" + metric + "\"");
    if (start == std::string::npos) return {};
    return page.substr(start, page.find("</section>", start) - start);
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Every element closed in order (void elements and "/>" aside), and no raw
// '<' or '>' in text or attributes: what an unescaped name or a slip in the
// markup breaks.
testing::AssertionResult WellFormed(const std::string& page) {
    static const std::vector<std::string> kVoid = {"meta", "br", "hr", "img", "input", "link", "col", "wbr"};
    std::vector<std::string> open;
    std::size_t i = 0;
    while (i < page.size()) {
        const auto lt = page.find('<', i);
        const std::string text = page.substr(i, (lt == std::string::npos ? page.size() : lt) - i);
        if (text.find('>') != std::string::npos)
            return testing::AssertionFailure() << "a raw '>' in text near: " << text.substr(0, 80);
        if (lt == std::string::npos) break;
        if (page.compare(lt, 9, "<!DOCTYPE") == 0) {
            i = page.find('>', lt) + 1;
            continue;
        }
        // A tag runs to the first '>' outside quotes; a '<' inside it is a fault.
        std::size_t j = lt + 1;
        char quote = 0;
        for (; j < page.size(); ++j) {
            const char c = page[j];
            if (quote) {
                if (c == quote) quote = 0;
                else if (c == '<' || c == '>')
                    return testing::AssertionFailure() << "a raw '" << c << "' in an attribute near: "
                                                       << page.substr(lt, 80);
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                return testing::AssertionFailure() << "a '<' inside a tag near: " << page.substr(lt, 80);
            } else if (c == '>') {
                break;
            }
        }
        if (j >= page.size()) return testing::AssertionFailure() << "a tag never ends: " << page.substr(lt, 80);
        const std::string tag = page.substr(lt + 1, j - lt - 1);
        i = j + 1;
        const bool closing = !tag.empty() && tag[0] == '/';
        std::string name = tag.substr(closing ? 1 : 0);
        name = name.substr(0, name.find_first_of(" \t\n/"));
        if (closing) {
            if (open.empty() || open.back() != name)
                return testing::AssertionFailure() << "</" << name << "> closes <"
                                                   << (open.empty() ? "nothing" : open.back()) << ">";
            open.pop_back();
        } else if (tag.back() != '/' && std::find(kVoid.begin(), kVoid.end(), name) == kVoid.end()) {
            open.push_back(name);
            if (name == "style") {  // its text is CSS, with '>' in selectors
                const auto end = page.find("</style>", i);
                if (end == std::string::npos) return testing::AssertionFailure() << "<style> never ends";
                i = end;
            }
        }
    }
    if (!open.empty()) return testing::AssertionFailure() << "<" << open.back() << "> never closed";
    return testing::AssertionSuccess();
}

// ---------------------------------------------------------------- the cumulative curve

struct CurveCase {
    const char* name;
    LabDistribution d;
    std::vector<LabCurvePoint> want;
};

TEST(LabReportCurve, CornersReadFromTheBins) {
    const int k = 200;  // a bin well inside the range: (1e-2.05, 1e-2]
    const std::vector<CurveCase> cases = {
        {"empty", Dist({}, 0), {}},
        {"all at zero", Dist({{0, 5}}, 0), {{0, 1}}},
        {"one bin: from its lower edge to the largest value", Dist({{k, 4}}, Edge(k) * 0.95),
         {{Edge(k - 1), 0}, {Edge(k) * 0.95, 1}}},
        {"zeros lift the start", Dist({{0, 1}, {k, 3}}, Edge(k)), {{Edge(k - 1), 0.25}, {Edge(k), 1}}},
        {"adjacent bins share a corner", Dist({{k, 2}, {k + 1, 2}}, Edge(k + 1)),
         {{Edge(k - 1), 0}, {Edge(k), 0.5}, {Edge(k + 1), 1}}},
        {"flat over empty bins", Dist({{k, 1}, {k + 5, 1}}, Edge(k + 5) * 0.97),
         {{Edge(k - 1), 0}, {Edge(k), 0.5}, {Edge(k + 4), 0.5}, {Edge(k + 5) * 0.97, 1}}},
        {"the bin above the range reaches infinity", Dist({{k, 3}, {kLabBinCount - 1, 1}}, kInf),
         {{Edge(k - 1), 0}, {Edge(k), 0.75}, {Edge(kLabBinCount - 2), 0.75}, {kInf, 1}}},
        {"the first bin above zero", Dist({{0, 1}, {1, 1}}, 1.1e-12), {{1e-12, 0.5}, {1.1e-12, 1}}},
    };
    for (const CurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = LabCumulativeCurve(c.d);
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (std::isinf(c.want[i].value)) EXPECT_EQ(got[i].value, c.want[i].value) << "corner " << i;
            else EXPECT_NEAR(got[i].value, c.want[i].value, 1e-9 * c.want[i].value) << "corner " << i;
            EXPECT_DOUBLE_EQ(got[i].fraction, c.want[i].fraction) << "corner " << i;
        }
    }
}

TEST(LabReportCurve, NeverFallsBackAndEndsAtOne) {
    // Every other bin filled: the curve must run left to right and upwards.
    std::vector<std::pair<int, std::int64_t>> bins;
    for (int i = 0; i < kLabBinCount; i += 2) bins.push_back({i, i + 1});
    const auto d = Dist(bins, 5e3);
    const auto curve = LabCumulativeCurve(d);
    ASSERT_FALSE(curve.empty());
    for (std::size_t i = 1; i < curve.size(); ++i) {
        EXPECT_GE(curve[i].value, curve[i - 1].value) << i;
        EXPECT_GE(curve[i].fraction, curve[i - 1].fraction) << i;
    }
    EXPECT_DOUBLE_EQ(curve.back().fraction, 1.0);
    EXPECT_LE(curve.back().value, 5e3);
}

// ---------------------------------------------------------------- a pair drawn

// The drawing of what plays `role` in the scene (the first `<g class="ROLE">`).
std::string Group(const std::string& svg, const std::string& role) {
    const auto at = svg.find("<g class=\"" + role + "\">");
    if (at == std::string::npos) return {};
    return svg.substr(at, svg.find("</g>", at) - at);
}

// The numbers of the last element `<TAG ...>` in `drawing` (its colour over
// its halo), by attribute.
std::map<std::string, double> Attributes(const std::string& drawing, const std::string& tag) {
    std::map<std::string, double> out;
    const auto at = drawing.rfind("<" + tag + " ");
    if (at == std::string::npos) return out;
    const std::string element = drawing.substr(at, drawing.find('>', at) - at);
    static const std::regex attr(R"re(([a-z0-9]+)="(-?[0-9.]+)")re");
    for (auto it = std::sregex_iterator(element.begin(), element.end(), attr); it != std::sregex_iterator(); ++it)
        out[(*it)[1]] = std::stod((*it)[2]);
    return out;
}

// Every number in the `points` and coordinate attributes of the drawing.
std::vector<double> Coordinates(const std::string& svg) {
    std::vector<double> out;
    static const std::regex number(R"re((?:points|x1|y1|x2|y2|cx|cy)="([-0-9., ]+)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), number); it != std::sregex_iterator(); ++it) {
        std::string list = (*it)[1];
        for (char& c : list)
            if (c == ',') c = ' ';
        std::istringstream in(list);
        for (double v; in >> v;) out.push_back(v);
    }
    return out;
}

TEST(LabReportPair, UnitBoxesWorkedByHand) {
    // A at the origin, B at (0.9, 0.1), both unit squares: the frame holds
    // x -0.5..1.4 and y -0.5..0.6; 8% of the 168 pixels is kept on each side,
    // so the 1.9 wide pair spans 141.12 pixels about (0.45, 0.05). y grows
    // downward, as in the inspector.
    const std::array<Body, 2> pair{Box(0, 0, 0, 1, 1), Box(0.9f, 0.1f, 0, 1, 1)};
    LabContacts contacts;
    contacts.count = 2;
    contacts.axis = FaceAX;
    contacts.contacts[0].position = Vec2{0.45f, 0.5f};
    contacts.contacts[0].normal = Vec2{1, 0};
    contacts.contacts[1].position = Vec2{0.45f, -0.4f};
    contacts.contacts[1].normal = Vec2{1, 0};
    RefereeVerdict verdict;
    verdict.judged = true;
    verdict.size = 1;
    verdict.polygon = {{0.4, -0.4}, {0.5, -0.4}, {0.5, 0.5}, {0.4, 0.5}};
    verdict.depth = 0.1;
    verdict.axis = {1, 0};
    const std::string svg = LabPairSvg(pair, &contacts, verdict);
    const double scale = (168 - 2 * 0.08 * 168) / 1.9;
    auto px = [&](double x) { return 84 + (x - 0.45) * scale; };
    auto py = [&](double y) { return 84 + (y - 0.05) * scale; };

    auto dot = Attributes(Group(svg, "contact"), "circle");
    EXPECT_NEAR(dot["cx"], px(0.45), 0.06);
    EXPECT_NEAR(dot["cy"], py(0.5), 0.06);  // y down on the page, as in the world
    EXPECT_EQ(Count(svg, "<g class=\"contact\">"), 2u);

    // The reference face: A's +x side, x = 0.5 from y -0.5 to 0.5.
    const std::vector<double> face = Coordinates(Group(svg, "reference-face"));
    ASSERT_EQ(face.size(), 8u);  // its halo and itself
    EXPECT_NEAR(face[4], px(0.5), 0.06);
    EXPECT_NEAR(face[6], px(0.5), 0.06);
    EXPECT_NEAR(std::abs(face[7] - face[5]), scale, 0.1);

    // The referee's axis starts at the overlap's centre and points right.
    auto axis = Attributes(Group(svg, "referee-axis"), "line");
    EXPECT_NEAR(axis["x1"], px(0.45), 0.06);
    EXPECT_NEAR(axis["y1"], py(0.05), 0.06);
    EXPECT_GT(axis["x2"], axis["x1"] + 25);
    EXPECT_NEAR(axis["y2"], axis["y1"], 0.06);

    for (const char* role : {"box-a", "box-b", "boxes-overlap", "exact-overlap"})
        EXPECT_EQ(Count(svg, std::string("<g class=\"") + role + "\">"), 1u) << role;
    EXPECT_TRUE(WellFormed(svg));
}

TEST(LabReportPair, WhatIsLeftOutOrCannotBeDrawn) {
    const std::array<Body, 2> pair{Box(0, 0, 0, 1, 1), Box(0.9f, 0.1f, 0, 1, 1)};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::array<Body, 2> pair;
        bool withContacts;
        bool judged;
        std::vector<std::string> present, absent;
    };
    const std::vector<Case> cases = {
        {"no generator, no referee", pair, false, false, {"class=\"box-a\"", "class=\"box-b\""},
         {"class=\"contact\"", "class=\"referee-axis\"", "class=\"reference-face\"", "class=\"exact-overlap\""}},
        {"a position not finite", {Box(nan, 0, 0, 1, 1), Box(0.9f, 0.1f, 0, 1, 1)}, true, true,
         {"not finite", "class=\"box-b\""}, {"class=\"box-a\""}},
        {"an infinite width", {Box(0, 0, 0, float(kInf), 1), Box(0.9f, 0.1f, 0, 1, 1)}, true, true,
         {"not finite", "class=\"box-b\""}, {"class=\"box-a\""}},
        {"both boxes of no size", {Box(0, 0, 0, 0, 0), Box(0, 0, 0, 0, 0)}, true, true, {"<svg class=\"pair\""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabContacts contacts;
        contacts.count = 1;
        contacts.axis = FaceAX;
        contacts.contacts[0].position = Vec2{0.45f, 0};
        contacts.contacts[0].normal = Vec2{1, 0};
        RefereeVerdict verdict;
        verdict.judged = c.judged;
        verdict.axis = {1, 0};
        const std::string svg = LabPairSvg(c.pair, c.withContacts ? &contacts : nullptr, verdict);
        for (const auto& p : c.present) EXPECT_NE(svg.find(p), std::string::npos) << p;
        for (const auto& a : c.absent) EXPECT_EQ(svg.find(a), std::string::npos) << a;
        EXPECT_TRUE(WellFormed(svg));
    }
}

TEST(LabReportPair, ZoomsOnTheSmallBoxInAnInsetAndKeepsNumbersSmall) {
    struct Case {
        const char* name;
        std::array<Body, 2> pair;
        bool inset;
    };
    const std::vector<Case> cases = {
        // 1000 to 1: the large box would make the small one a speck.
        {"small against large", {Box(0, 0, 0.3f, 100, 100), Box(49.9f, 20, 0.1f, 0.1f, 0.1f)}, true},
        {"large against small", {Box(49.9f, 20, 0.1f, 0.1f, 0.1f), Box(0, 0, 0.3f, 100, 100)}, true},
        // Far from the origin the picture is still drawn about its own centre.
        {"far away", {Box(1e5f, -7e4f, 0, 1, 1), Box(1e5f + 0.9f, -7e4f, 0.2f, 1, 1)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = LabPairSvg(c.pair, nullptr, RefereeVerdict{});
        // Shapes are cut a little past the picture, whatever the pair.
        for (const double v : Coordinates(svg)) {
            EXPECT_GE(v, -64.05);
            EXPECT_LE(v, 168 + 64.05);
        }
        const bool smallIsA = c.pair[0].width.x < c.pair[1].width.x;
        const std::string inset = Group(svg, std::string("inset ") + (smallIsA ? "box-a" : "box-b"));
        ASSERT_EQ(!inset.empty(), c.inset);
        if (!c.inset) continue;
        // In the inset, a third of the 168 pixels wide, the small box spans
        // a good part of it.
        const auto points = Coordinates(inset);
        ASSERT_EQ(points.size(), 8u);
        double x0 = 1e9, x1 = -1e9;
        for (std::size_t i = 0; i < points.size(); i += 2) x0 = std::min(x0, points[i]), x1 = std::max(x1, points[i]);
        EXPECT_GT(x1 - x0, 0.45 * 168 / 3);
    }
}

// ---------------------------------------------------------------- the page

TEST(LabReportPage, HoldsSettingsTableChartsAndWorstPairs) {
    LabSettings settings;
    settings.count = 1000;
    settings.seed = 4242;
    const auto summaries = TwoByTwo();
    const std::string page = LabReportHtml(settings, summaries);
    EXPECT_TRUE(WellFormed(page));

    // Settings.
    const std::string head = page.substr(0, page.find("<section id=\"table\""));
    EXPECT_NE(head.find("4242"), std::string::npos);
    EXPECT_NE(head.find("1000"), std::string::npos);
    EXPECT_NE(head.find("1,0,none"), std::string::npos);

    // The table: a row per summary, the family named once per group.
    const auto t0 = page.find("<section id=\"table\""), t1 = page.find("</section>", t0);
    const std::string table = page.substr(t0, t1 - t0);
    EXPECT_EQ(Count(table, "<tr"), 1u + summaries.size());  // a header row
    EXPECT_EQ(Count(table, "<b>random</b>"), 1u);
    EXPECT_EQ(Count(table, "<b>resting</b>"), 1u);
    EXPECT_NE(table.find(">85.5<"), std::string::npos);  // ns per pair
    EXPECT_NE(table.find(">2.4%<"), std::string::npos);  // 12 face changes in 500
    EXPECT_NE(table.find(">8%<"), std::string::npos);    // 40 feature changes in 500

    // A section per metric, in the order the lab names them.
    std::size_t last = 0;
    for (const std::string& metric : SectionMetrics()) {
        SCOPED_TRACE(metric);
        const auto at = page.find("<section id=\"m-" + metric + "\"");
        ASSERT_NE(at, std::string::npos);
        EXPECT_GT(at, last);
        last = at;
        const std::string section = Section(page, metric);
        const bool counts = LabMetricNamed(metric)->kind == LabMetricInfo::Count;
        // Distributions: a panel per family, a curve per contender in each.
        EXPECT_EQ(Count(section, "class=\"panel\""), counts ? 0u : 2u);
        EXPECT_EQ(Count(section, "class=\"curve\""), counts ? 0u : 4u);
        if (counts) {
            EXPECT_EQ(Count(section, "class=\"bars\""), 1u);
        }
        // Worst pairs: three kept per summary, both families in one list per contender.
        EXPECT_EQ(Count(section, "<figure class=\"card\">"), 12u);
        EXPECT_EQ(Count(section, "<svg class=\"pair\""), 12u);
    }
    // Each contender has its own colour, in the legend and on its curves.
    const std::string colourCore = LabColourHex(ColourOf("core")), colourRules = LabColourHex(ColourOf("rules1"));
    EXPECT_NE(colourCore, colourRules);
    const std::string normal = Section(page, "normal_error");
    EXPECT_EQ(Count(normal, "class=\"curve\" stroke=\"" + colourCore + "\""), 2u);
    EXPECT_EQ(Count(normal, "class=\"curve\" stroke=\"" + colourRules + "\""), 2u);
}

TEST(LabReportPage, WorstPairsRankedAcrossFamiliesAndCut) {
    // Two families of 10 worst each, interleaved in value: the page keeps the
    // ten largest of the twenty, largest first, each with its family.
    std::vector<LabSummary> summaries = {Summary("random", "core", "1.02,0.01,own", 1, 0),
                                         Summary("corner", "core", "1.02,0.01,own", 1, 0)};
    for (int i = 0; i < 10; ++i) {
        for (int f = 0; f < 2; ++f) {
            LabWorst w;
            w.value = 100 - 2 * i - f;  // random: 100, 98, ...; corner: 99, 97, ...
            w.caseLine = Pair(Box(0, 0, 0, 1, 1), Box(0.9f, float(i) * 0.01f, 0, 1, 1));
            w.index = 1000 + i;
            summaries[std::size_t(f)].worst["normal_error"].push_back(w);
        }
    }
    const std::string section = Section(LabReportHtml(LabSettings{}, summaries), "normal_error");
    static const std::regex caption(R"re(<figcaption><b>Normal error ([^<]*)</b> · ([a-z-]+) · pair ([0-9]+))re");
    std::vector<std::string> values, families;
    for (auto it = std::sregex_iterator(section.begin(), section.end(), caption); it != std::sregex_iterator(); ++it) {
        values.push_back((*it)[1]);
        families.push_back((*it)[2]);
    }
    ASSERT_EQ(values.size(), kLabWorstKept);
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], std::to_string(100 - int(i))) << i;
        EXPECT_EQ(families[i], i % 2 ? "corner" : "random") << i;
    }
}

TEST(LabReportPage, ChartAxisFollowsTheSpanOfTheValues) {
    struct Case {
        const char* name;
        LabDistribution d;
        std::string want;  // in the section's panels
        std::string notWant;
    };
    const std::vector<Case> cases = {
        {"six decades: log", Dist({{BinOf(1e-7), 5}, {BinOf(1e-1), 5}}, 0.1), "log scale", "every value is 0"},
        {"within a decade: linear", Dist({{BinOf(2), 5}, {BinOf(5), 5}}, 5), ">4</text>", "log scale"},
        {"all zero", Dist({{0, 7}}, 0), "every value is 0", "class=\"curve\""},
        {"nothing measured", Dist({}, 0), "no pairs to measure", "class=\"curve\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabSummary s = Summary("random", "core", "1.02,0.01,own", 1, 0);
        s.shift = c.d;
        const std::string section = Section(LabReportHtml(LabSettings{}, {s}), "shift");
        EXPECT_NE(section.find(c.want), std::string::npos);
        EXPECT_EQ(section.find(c.notWant), std::string::npos);
        // Nothing not a number reaches the drawing.
        EXPECT_EQ(section.find("nan"), std::string::npos);
        EXPECT_EQ(section.find("inf\""), std::string::npos);
    }
}

TEST(LabReportPage, SharesOfNothingSayNoneInsteadOfEmptyBars) {
    auto summaries = TwoByTwo();
    for (auto& s : summaries) s.missed = 0;
    const std::string page = LabReportHtml(LabSettings{}, summaries);
    const std::string missed = Section(page, "missed"), phantom = Section(page, "phantom");
    EXPECT_EQ(missed.find("class=\"bars\""), std::string::npos);
    EXPECT_NE(missed.find("none, for every contender and family"), std::string::npos);
    EXPECT_EQ(Count(phantom, "class=\"bars\""), 1u);  // one phantom each: still drawn
}

TEST(LabReportPage, AnInfiniteLargestValueStaysOnTheChart) {
    LabSummary s = Summary("random", "core", "1.02,0.01,own", 1, 0);
    s.outside = Dist({{BinOf(1e-3), 9}, {kLabBinCount - 1, 1}}, kInf);
    const std::string section = Section(LabReportHtml(LabSettings{}, {s}), "outside");
    ASSERT_EQ(Count(section, "class=\"curve\""), 1u);
    for (const double v : Coordinates(section)) EXPECT_TRUE(std::isfinite(v));
    EXPECT_EQ(section.find("nan"), std::string::npos);
    const auto at = section.find("class=\"curve\"");
    const std::string path = section.substr(at, section.find('>', at) - at);
    EXPECT_EQ(path.find("inf"), std::string::npos) << path;
}

TEST(LabReportPage, EveryTextFromTheRunIsEscaped) {
    const std::string hostile = "<script>alert('x')</script>&\"<img src=x onerror=y>";
    struct Case {
        const char* name;
        void (*apply)(LabSettings&, std::vector<LabSummary>&, const std::string&);
        bool shown = true;  // the page shows the text (escaped), rather than leaving it out
    };
    const std::vector<Case> cases = {
        {"the case file's path",
         [](LabSettings& st, std::vector<LabSummary>& s, const std::string& h) {
             st.casesPath = h;
             for (auto& x : s) x.family = h;
         }},
        {"a contender's name, rules, description and specifier",
         [](LabSettings&, std::vector<LabSummary>& s, const std::string& h) {
             s[1].contender.name = h;
             s[1].contender.options = h;
             s[1].contender.description = h;
             s[1].contender.specifier = h;
         }},
        {"a case line that does not read",
         [](LabSettings&, std::vector<LabSummary>& s, const std::string& h) {
             s[0].worst["missed"][0].caseLine = "boxbed-case " + h;
         }},
        // The page has sections for the lab's own metrics only.
        {"a metric the page does not know",
         [](LabSettings&, std::vector<LabSummary>& s, const std::string& h) { s[0].worst[h] = s[0].worst["missed"]; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabSettings settings;
        auto summaries = TwoByTwo();
        c.apply(settings, summaries, hostile);
        const std::string page = LabReportHtml(settings, summaries);
        EXPECT_EQ(page.find("<script"), std::string::npos);
        EXPECT_EQ(page.find("<img"), std::string::npos);
        EXPECT_EQ(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;") != std::string::npos, c.shown);
        EXPECT_TRUE(WellFormed(page));
    }
}

TEST(LabReportPage, ALongCaseFilePathIsCutOnlyInChartTitles) {
    // A chart's title cannot wrap: it keeps the path's end; everywhere else,
    // and in the title that shows on hovering, the whole path.
    const std::string path = "/data/runs/" + std::string(60, 'x') + "/ünïcode-cases.txt";
    LabSettings settings;
    settings.casesPath = path;
    auto summaries = TwoByTwo();
    for (auto& s : summaries) s.family = path;
    const std::string page = LabReportHtml(settings, summaries);
    const std::string section = Section(page, "normal_error");
    const std::string tail = path.substr(path.size() - 48);
    EXPECT_NE(section.find("class=\"ptitle\" x=\"44\" y=\"16\">…" + tail + "</text>"), std::string::npos);
    EXPECT_NE(section.find("<title>" + path + ": normal_error</title>"), std::string::npos);
    EXPECT_NE(page.find("<code>" + path + "</code>"), std::string::npos);  // the settings
    EXPECT_TRUE(WellFormed(page));
}

TEST(LabReportPage, NeedsNothingFromOutside) {
    const std::string page = LabReportHtml(LabSettings{}, TwoByTwo());
    for (const char* banned : {"<script", "<link", "<iframe", "<img", "src=", "@import", "http:", "https:", "//"}) {
        // "//" outside the style sheet would be a protocol-relative link.
        if (std::string(banned) == "//") {
            const auto body = page.substr(page.find("</style>"));
            EXPECT_EQ(body.find("//"), std::string::npos);
            continue;
        }
        EXPECT_EQ(page.find(banned), std::string::npos) << banned;
    }
    static const std::regex link(R"re(href="([^"]*)")re");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
        const std::string target = (*it)[1];
        ASSERT_FALSE(target.empty());
        EXPECT_EQ(target[0], '#') << target;
        // Every link lands on something in the page.
        EXPECT_NE(page.find("id=\"" + target.substr(1) + "\""), std::string::npos) << target;
    }
}

TEST(LabReportPage, NoResultsStillMakeAPage) {
    const std::string page = LabReportHtml(LabSettings{}, {});
    EXPECT_TRUE(WellFormed(page));
    EXPECT_NE(page.find("No results."), std::string::npos);
}

TEST(LabReportPage, StaysLightAtAFullRun) {
    // Nine families, four contenders, every bin filled, ten worst pairs per
    // metric each: the largest page a run makes.
    std::vector<LabSummary> summaries;
    for (const LabFamily f : kLabFamilies)
        for (const char* g : {"core", "rules1", "rules2", "chipmunk"}) {
            LabSummary s = Summary(LabFamilyName(f), g, g == std::string("chipmunk") ? "" : "1,0,none", 1e-3,
                                   kLabWorstKept);
            std::vector<std::pair<int, std::int64_t>> bins;
            for (int i = 0; i < kLabBinCount - 1; ++i) bins.push_back({i, 1 + i % 3});
            for (auto* d : {&s.normalError, &s.depthError, &s.outside, &s.swapAngle, &s.swapPoints, &s.shift, &s.jump})
                *d = Dist(bins, 9e3);
            summaries.push_back(s);
        }
    const std::string page = LabReportHtml(LabSettings{}, summaries);
    EXPECT_LT(page.size(), 3u << 20) << "bytes: " << page.size();  // about 1.3 MB
    EXPECT_TRUE(WellFormed(page));
}

// ---------------------------------------------------------------- contenders, headline, provenance

// A summary whose every metric is `k` times as bad as at k = 1: counts,
// distributions (k decades up), shares and time.
LabSummary Graded(const std::string& family, const LabContenderRecord& record, int k) {
    LabSummary s = Summary(family, record.name, record.options, std::pow(10.0, k - 8), 3);
    s.contender = record;
    s.invalid = k;
    s.missed = 2 * k;
    s.phantom = 3 * k;
    s.faceChanges = 10 * k;
    s.featureChanges = 20 * k;
    s.nsPerPair = 50.0 * k;
    return s;
}

// The row of the results table that starts with a contender's swatch and name.
std::string RowOf(const std::string& table, const std::string& family, const std::string& name) {
    std::size_t from = table.find("<b>" + family + "</b>");
    if (from == std::string::npos) return {};
    from = table.rfind("<tr", from);
    for (std::size_t at = from; at != std::string::npos; at = table.find("<tr", at + 1)) {
        const std::size_t end = table.find("</tr>", at);
        const std::string row = table.substr(at, end - at);
        if (row.find("</i> " + name + "</td>") != std::string::npos) return row;
    }
    return {};
}

TEST(LabReportContenders, EachIsDrawnInItsRecordsColour) {
    // Colours no palette holds, and a name the page has never heard of.
    const LabContenderRecord mine = Record("plain_sat", "", {0x12, 0x34, 0x56});
    const LabContenderRecord core = Record("core", "1.02,0.01,own", {0xab, 0xcd, 0xef});
    const std::vector<LabSummary> summaries = {Graded("random", core, 1), Graded("random", mine, 2),
                                               Graded("resting", core, 1), Graded("resting", mine, 2)};
    const std::string page = LabReportHtml(LabSettings{}, summaries);
    EXPECT_TRUE(WellFormed(page));
    for (const auto& [name, hex] : {std::pair{std::string("plain_sat"), std::string("#123456")}, {"core", "#abcdef"}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LabColourHex(name == "core" ? core.colour : mine.colour), hex);
        // Its curves, one per family, in every distribution's section.
        EXPECT_EQ(Count(Section(page, "normal_error"), "class=\"curve\" stroke=\"" + hex + "\""), 2u);
        EXPECT_EQ(Count(Section(page, "jump"), "class=\"curve\" stroke=\"" + hex + "\""), 2u);
        // Its bars, its swatch in the legend and in the table.
        EXPECT_NE(Section(page, "missed").find("fill=\"" + hex + "\""), std::string::npos);
        EXPECT_NE(page.find("<i style=\"background:" + hex + "\"></i>" + name), std::string::npos);
        EXPECT_NE(page.find("<i style=\"background:" + hex + "\"></i> " + name + "</td>"), std::string::npos);
    }
    // The palette's blue, which the core would have by its place, is not
    // made up for it.
    EXPECT_EQ(page.find("stroke=\"#1f5fa8\""), std::string::npos);
    // Its description is in the settings, the worst pairs open with its specifier.
    EXPECT_NE(page.find("the contender plain_sat"), std::string::npos);
    EXPECT_NE(Section(page, "missed").find("boxbed-inspect --contender plain_sat --case"), std::string::npos);
}

TEST(LabReportContenders, TheHeadlineNamesTheWorstOfEachFamilyOnEachMetric) {
    const LabContenderRecord a = Record("alpha", "", {0x11, 0x22, 0x33}), b = Record("beta", "", {0x44, 0x55, 0x66});
    // Beta is worse on random, alpha on resting.
    const std::vector<LabSummary> summaries = {Graded("random", a, 1), Graded("random", b, 2),
                                               Graded("resting", a, 3), Graded("resting", b, 1)};
    const std::string page = LabReportHtml(LabSettings{}, summaries);
    const std::size_t at = page.find("<section id=\"headline\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(at, page.find("<section id=\"table\"")) << "the page opens with it";
    const std::string headline = page.substr(at, page.find("</section>", at) - at);
    const auto item = [&](const std::string& family) {
        const std::size_t from = headline.find("<li><b>" + family + "</b>");
        return from == std::string::npos ? std::string() : headline.substr(from, headline.find("</li>", from) - from);
    };
    const std::string random = item("random"), resting = item("resting");
    ASSERT_FALSE(random.empty()) << headline;
    ASSERT_FALSE(resting.empty()) << headline;
    for (const LabMetricInfo& m : kLabMetrics) {
        SCOPED_TRACE(m.json);
        const std::string entry = std::string("<a href=\"#m-") + m.json + "\">";
        for (const auto& [text, worst] : {std::pair{random, std::string("beta")}, {resting, "alpha"}}) {
            const std::size_t e = text.find(entry);
            ASSERT_NE(e, std::string::npos) << text;
            const std::string said = text.substr(e, text.find("; ", e) - e);
            EXPECT_NE(said.find("<b>" + worst + "</b>"), std::string::npos) << said;
            // By how much: twice (three times) the best.
            EXPECT_NE(said.find("× the best"), std::string::npos) << said;
        }
    }
    // Equal contenders: nothing is worse.
    const std::string even = LabReportHtml(LabSettings{}, {Graded("random", a, 1), Graded("random", b, 1)});
    EXPECT_NE(even.find("no contender does worse than another"), std::string::npos);
}

TEST(LabReportContenders, EveryMetricsWorstCellIsMarked) {
    const LabContenderRecord a = Record("alpha", "", {0x11, 0x22, 0x33}), b = Record("beta", "", {0x44, 0x55, 0x66});
    const std::vector<LabSummary> summaries = {Graded("random", a, 1), Graded("random", b, 2),
                                               Graded("resting", a, 3), Graded("resting", b, 1)};
    const std::string page = LabReportHtml(LabSettings{}, summaries);
    const auto t0 = page.find("<section id=\"table\""), t1 = page.find("</section>", t0);
    const std::string table = page.substr(t0, t1 - t0);
    for (const auto& [family, worst, best] : {std::tuple{"random", "beta", "alpha"}, {"resting", "alpha", "beta"}}) {
        SCOPED_TRACE(family);
        const std::string bad = RowOf(table, family, worst), good = RowOf(table, family, best);
        ASSERT_FALSE(bad.empty() || good.empty()) << table;
        // One marked cell per metric, the count and the times included.
        EXPECT_EQ(Count(bad, " bad\""), kLabMetrics.size()) << bad;
        EXPECT_EQ(Count(good, " bad\""), 0u) << good;
    }
}

TEST(LabReportContenders, TheProvenanceIsInThePage) {
    auto summaries = TwoByTwo();
    for (LabSummary& s : summaries)
        s.provenance = {{"commit", "v0.1.0-42-gdeadbee"}, {"compiler", "g++ 12.2"}, {"processor", "Imaginary CPU <9>"},
                        {"threads", "7"}, {"shard", "0 of 1"}, {"date", "2026-12-13T00:00:00Z"}, {"seed", "4242"}};
    const std::string page = LabReportHtml(LabSettings{}, summaries);
    EXPECT_TRUE(WellFormed(page));
    const std::size_t at = page.find("<section id=\"provenance\"");
    ASSERT_NE(at, std::string::npos);
    const std::string section = page.substr(at, page.find("</section>", at) - at);
    for (const char* text : {"<dt>commit</dt><dd>v0.1.0-42-gdeadbee</dd>", "<dt>compiler</dt><dd>g++ 12.2</dd>",
                             "<dd>Imaginary CPU &lt;9&gt;</dd>", "<dt>threads</dt><dd>7</dd>",
                             "<dt>date</dt><dd>2026-12-13T00:00:00Z</dd>", "<dt>seed</dt><dd>4242</dd>"})
        EXPECT_NE(section.find(text), std::string::npos) << text;
    EXPECT_NE(page.find("href=\"#provenance\""), std::string::npos);
    // Summaries that carry none say so.
    EXPECT_NE(LabReportHtml(LabSettings{}, TwoByTwo()).find("carry no provenance"), std::string::npos);
}

// The page decides what to draw from the records alone: its source names no
// contender.
TEST(LabReportContenders, TheReportTestsNoContendersName) {
    std::ifstream in(BOXBED_LAB_REPORT_SOURCE);
    ASSERT_TRUE(in) << BOXBED_LAB_REPORT_SOURCE;
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(source.find("LabReportHtml"), std::string::npos);
    static const std::regex name(R"re("(core|chipmunk|recorded|peer|rules[0-9]*|plain_sat)")re");
    std::smatch m;
    EXPECT_FALSE(std::regex_search(source, m, name)) << m.str();
}

// ---------------------------------------------------------------- the file

TEST(LabReportFile, WrittenWholeOrNotAtAll) {
    const auto dir = std::filesystem::path(testing::TempDir()) / ("lab-report-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const auto summaries = TwoByTwo();
    const auto path = (dir / "report.html").string();
    {
        std::ofstream old(path);
        old << "an older report";
    }
    ASSERT_EQ(WriteLabReport(path, LabSettings{}, summaries), "");
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, LabReportHtml(LabSettings{}, summaries));

    // A folder that is not there: a reason, and nothing left behind.
    const auto missing = (dir / "no-such-folder" / "report.html").string();
    EXPECT_NE(WriteLabReport(missing, LabSettings{}, summaries), "");
    EXPECT_FALSE(std::filesystem::exists(missing));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1u);
    std::filesystem::remove_all(dir);
}

}  // namespace
