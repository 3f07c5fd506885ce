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

}  // namespace
