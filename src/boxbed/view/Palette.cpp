/*
 * Works out colours for the canvas. Blend lays one colour over another by alpha, Luminance and
 * ContrastRatio score how far two colours stand apart, and CanvasGround lists the seven grounds a
 * mark may sit on. OnCanvas uses all of these to lighten a colour towards white until it stands
 * 3:1 from every ground.
 */
#include <boxbed/view/Palette.hpp>

#include <algorithm>
#include <cmath>

namespace boxbed {

namespace {
double Linear(std::uint8_t v) {
    const double c = v / 255.0;
    // The piecewise sRGB decoding into linear light.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
std::uint8_t Mix(std::uint8_t top, std::uint8_t bottom, double a) {
    // Rounded to the nearest step: white (255) over black (0) at alpha 36/255 gives 36.
    return std::uint8_t(std::lround(top * a + bottom * (1 - a)));
}
}  // namespace

Rgba Blend(Rgba top, Rgba bottom) {
    const double a = top.a / 255.0;
    return Rgba{Mix(top.r, bottom.r, a), Mix(top.g, bottom.g, a), Mix(top.b, bottom.b, a), 255};
}

double Luminance(Rgba c) { return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b); }

double ContrastRatio(Rgba a, Rgba b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgba CanvasGround(int index) {
    switch (index) {
        case 0: return Palette::Background;
        case 1: return Palette::BoxFill[0];
        case 2: return Palette::BoxFill[1];
        case 3: return Palette::BoxOverlap;
        case 4: return Blend(Palette::ExactFill, Palette::BoxFill[0]);
        case 5: return Blend(Palette::ExactFill, Palette::BoxFill[1]);
        // Covers ground 6 and also any index outside 0 to 6.
        default: return Blend(Palette::ExactFill, Palette::BoxOverlap);
    }
}

Rgba OnCanvas(Rgba c) {
    const auto readable = [](Rgba x) {
        for (int g = 0; g < kCanvasGroundCount; ++g)
            if (ContrastRatio(x, CanvasGround(g)) < 3.0) return false;
        return true;
    };
    // In 64 steps towards white, which stands out from every ground.
    for (int step = 0; step < 64; ++step) {
        // Step 0 has alpha 0, so a colour that is already readable comes back unchanged.
        const Rgba white{255, 255, 255, std::uint8_t(std::lround(255.0 * step / 64))};
        const Rgba x = Blend(white, Rgba{c.r, c.g, c.b, 255});
        if (readable(x)) return {x.r, x.g, x.b, c.a};
    }
    // Reached only when none of the 64 steps was readable; the caller's alpha is kept.
    return {255, 255, 255, c.a};
}

}  // namespace boxbed
