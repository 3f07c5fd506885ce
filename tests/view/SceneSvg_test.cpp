// The SVG writer: each shape where the scene puts it, in its colour, under
// its role; text escaped; nothing but the scene's own numbers.
#include <gtest/gtest.h>

#include <string>

#include <boxbed/view/SceneSvg.hpp>

using namespace boxbed;

namespace {

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

Scene OneOfEach() {
    Scene s;
    s.canvas = {0, 0, 200, 100};
    const Rgba red{0xFF, 0, 0}, see{0xFF, 0xFF, 0xFF, 51};
    s.items.push_back({SceneKind::Polygon, {{0, 0}, {10, 0}, {10, 10}}, see, 1, true, false, {}, {}});
    s.items.back().role = "box-a";
    s.items.push_back({SceneKind::Dot, {{20.25, 30.5}}, red, 5, false, false, {}, {}});
    s.items.back().role = "contact";
    s.items.push_back({SceneKind::Line, {{0, 50}, {200, 50}}, red, 1.5, false, true, {}, {}});
    s.items.push_back({SceneKind::Label, {{50, 50}}, red, 1, false, false, "a<b & \"c\"", {}, {}, {40, 40, 60, 60}});
    return s;
}

TEST(SceneSvg, DrawsEachItemWhereTheSceneSays) {
    const std::string svg = SceneSvg(OneOfEach(), "pair");
    EXPECT_EQ(svg.rfind("<svg class=\"pair\" ", 0), 0u) << svg.substr(0, 60);
    EXPECT_NE(svg.find("width=\"200\" height=\"100\" viewBox=\"0 0 200 100\""), std::string::npos);
    // The background first, then the items in order, each in a group named by its role.
    EXPECT_LT(svg.find("fill=\"#12161c\""), svg.find("<g class=\"box-a\">"));
    EXPECT_LT(svg.find("<g class=\"box-a\">"), svg.find("<g class=\"contact\">"));
    // A translucent fill keeps its alpha as an opacity.
    EXPECT_NE(svg.find("points=\"0,0 10,0 10,10\" fill=\"#ffffff\" fill-opacity=\"0.2\""), std::string::npos);
    // A dot over its dark ring, a tenth of a pixel kept.
    EXPECT_NE(svg.find("<circle cx=\"20.2\" cy=\"30.5\" r=\"6.5\" fill=\"#000000\"/>"
                       "<circle cx=\"20.2\" cy=\"30.5\" r=\"5\" fill=\"#ff0000\"/>"),
              std::string::npos)
        << svg;
    // Dashes as the window draws them: by the thickness.
    EXPECT_NE(svg.find("stroke-dasharray=\"11 8\""), std::string::npos);
    // Text is escaped, on its plate.
    EXPECT_NE(svg.find(">a&lt;b &amp; &quot;c&quot;</text>"), std::string::npos);
    EXPECT_EQ(Count(svg, "<g"), Count(svg, "</g>"));
    EXPECT_EQ(svg.substr(svg.size() - 6), "</svg>");
}

TEST(SceneSvg, NumbersAndColoursAsTheyAreWritten) {
    EXPECT_EQ(SvgNumber(-0.04), "0");
    EXPECT_EQ(SvgNumber(12.0), "12");
    EXPECT_EQ(SvgNumber(-3.25), "-3.2");
    EXPECT_EQ(SvgColour(Rgba{0x0A, 0xB0, 0xFF}), "#0ab0ff");
    EXPECT_EQ(SvgEscape("x\x01y<"), "x\\x01y&lt;");
}

TEST(SceneSvg, AWholePairHasEveryRole) {
    SceneInput in;
    in.canvas = {0, 0, 400, 300};
    const std::array<Body, 2> pair = [] {
        std::array<Body, 2> p{};
        p[0].width = {4, 1};
        p[1].position = {0.3f, 0.9f};
        p[1].rotation = 0.1f;
        p[1].width = {2, 1};
        return p;
    }();
    in.camera = CameraFit(in.camera, in.canvas, pair);
    const std::string svg = SceneSvg(BuildScene(in, CoreViewPair(pair)));
    for (const char* role : {"grid", "box-a", "box-b", "boxes-overlap", "edge", "reference-face", "side-line",
                             "normal", "contact", "compass", "label"})
        EXPECT_NE(svg.find(std::string("<g class=\"") + role + "\">"), std::string::npos) << role;
}

}  // namespace
