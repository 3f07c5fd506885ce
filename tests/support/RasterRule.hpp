// RasterRule: the pixels Direct3D 8's rules give for triangles and lines,
// worked out a pixel at a time in exact arithmetic, independently of the
// rasteriser — the measure it and the program's picture on screen are held
// to. The rules' tie-breaks are written as the infinitesimal nudges they
// stand for (a sample point moved by (e, e*e) for the top-left rule; a line's
// end points moved by (-e, -e*e) for the diamond rule) and compared
// coefficient by coefficient in powers of e. Positions snap to 1/256 pixel,
// to nearest, ties to even; points not finite or beyond 2^21 pixels draw
// nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace boxbed {

struct RulePoint {
    float x, y;
};

// Which pixels of a width x height picture are drawn, row by row.
struct PixelSet {
    int width = 0, height = 0;
    std::vector<bool> on;
    PixelSet(int w, int h) : width(w), height(h), on(std::size_t(w) * std::size_t(h), false) {}
    void Set(int x, int y) { on[std::size_t(y) * std::size_t(width) + std::size_t(x)] = true; }
    bool Has(int x, int y) const { return on[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    int Count() const;
    bool operator==(const PixelSet&) const = default;
};

// x0..x1 by y0..y1, both ends included.
PixelSet Rectangle(int w, int h, int x0, int x1, int y0, int y1);

// The pixels one set has and the other lacks, a few at most: readable failures.
testing::AssertionResult SameSet(const PixelSet& got, const PixelSet& want);

// A convex polygon whose corners run clockwise on the screen (y downward);
// counter-clockwise or flat, it covers nothing.
PixelSet ConvexByRule(int w, int h, const std::vector<RulePoint>& corners);
// A triangle fan: triangles (0, k, k + 1), each by the rule.
PixelSet FanByRule(int w, int h, const std::vector<RulePoint>& fan);
// A line from `from` to `to`; with `lastPixel` the diamond it ends in too.
PixelSet LineByRule(int w, int h, RulePoint from, RulePoint to, bool lastPixel);

}  // namespace boxbed
