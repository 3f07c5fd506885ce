// The palette: every mark stands out from whatever it may sit on, text
// from its plate, by WCAG's contrast ratio.
#include <gtest/gtest.h>

#include <boxbed/view/Palette.hpp>

using namespace boxbed;

namespace {

TEST(Palette, EveryMarkContrastsThreeToOneWithWhatItMaySitOn) {
    const struct { const char* name; Rgba c; } grounds[] = {
        {"background", Palette::Background},
        {"A", Palette::BoxFill[0]},
        {"B", Palette::BoxFill[1]},
        {"A and B", Palette::BoxOverlap},
        {"exact over A", Blend(Palette::ExactFill, Palette::BoxFill[0])},
        {"exact over B", Blend(Palette::ExactFill, Palette::BoxFill[1])},
        {"exact over A and B", Blend(Palette::ExactFill, Palette::BoxOverlap)},
    };
    const struct { const char* name; Rgba c; } marks[] = {
        {"reference face", Palette::Reference}, {"side line", Palette::SideLine}, {"incident edge", Palette::Incident},
        {"contact", Palette::Contact},          {"normal", Palette::Normal},      {"clip point", Palette::ClipPoint},
        {"dropped point", Palette::Dropped},    {"peer", Palette::Peer},          {"selected", Palette::Selected},
        {"other rules", Palette::Rules},        {"referee's axis", Palette::Referee},
        {"A's outline", Palette::BoxOutline[0]}, {"B's outline", Palette::BoxOutline[1]}, {"axis", Palette::Axis},
    };
    for (const auto& g : grounds) {
        for (const auto& m : marks)
            EXPECT_GE(ContrastRatio(m.c, g.c), 3.0) << m.name << " on " << g.name;
        // Labels sit on their dark plate, whatever is under it.
        const Rgba plate = Blend(Palette::LabelBack, g.c);
        for (const Rgba text : {Palette::Text, Palette::Contact, Palette::Peer, Palette::BoxOutline[0],
                                Palette::BoxOutline[1], Palette::Axis})
            EXPECT_GE(ContrastRatio(text, plate), 4.5) << "label on " << g.name;
    }
    for (const Rgba back : {Palette::FlagBack, Palette::WarnBack}) EXPECT_GE(ContrastRatio(Palette::Text, back), 4.5);
    // Grey text on the dark plates and the canvas, as hints are drawn.
    for (const Rgba back : {Palette::Background, Blend(Palette::LabelBack, Palette::BoxFill[1])})
        EXPECT_GE(ContrastRatio(Palette::TextDim, back), 3.0);
    // Where the boxes overlap, B shows at half strength over A: both are seen.
    const Rgba b = Palette::BoxFill[1];
    EXPECT_EQ(Palette::BoxOverlap, Blend(Rgba{b.r, b.g, b.b, 128}, Palette::BoxFill[0]));
    // The reckoning itself: black on white is 21:1, a colour on itself 1:1.
    EXPECT_NEAR(ContrastRatio(Rgba{0, 0, 0}, Rgba{255, 255, 255}), 21, 1e-9);
    EXPECT_EQ(ContrastRatio(Palette::Contact, Palette::Contact), 1);
}

TEST(Palette, AnyColourIsLightenedUntilItReadsOnTheCanvas) {
    // The lab's contender colours are chosen for a white page; the peer's grey.
    const Rgba page[] = {{0x1f, 0x5f, 0xa8}, {0xe0, 0x7b, 0x00}, {0x2a, 0x9d, 0x3a}, {0xb8, 0x33, 0x6a}, {0x7b, 0x4f, 0xc9},
                         {0x17, 0xa2, 0xb8}, {0x8c, 0x6d, 0x1f}, {0xd6, 0x27, 0x28}, {0x7f, 0x7f, 0x7f}, {0, 0, 0}};
    for (const Rgba c : page) {
        const Rgba shown = OnCanvas(c);
        for (int g = 0; g < kCanvasGroundCount; ++g) {
            EXPECT_GE(ContrastRatio(shown, CanvasGround(g)), 3.0) << int(c.r) << "," << int(c.g) << "," << int(c.b);
            // And its note, on a label's plate there.
            EXPECT_GE(ContrastRatio(shown, Blend(Palette::LabelBack, CanvasGround(g))), 3.0);
        }
        // Its hue kept: no channel darker than it was.
        EXPECT_TRUE(shown.r >= c.r && shown.g >= c.g && shown.b >= c.b);
    }
    // A colour that reads already stays as it is.
    EXPECT_EQ(OnCanvas(Palette::Contact), Palette::Contact);
    EXPECT_EQ(OnCanvas(Palette::Peer), Palette::Peer);
}

}  // namespace

