/*
 * Works out a box's world corners, its axes and the mapping between its own frame and the world,
 * in double from the body's singles. Each public function takes the cosine and sine once through
 * TurnOf and feeds them to ToWorld, so BoxCorners and BoxFrameOf give the same corners bit for
 * bit.
 */
#include <boxbed/physics/BoxCorners.hpp>

#include <cmath>

namespace boxbed {

namespace {

// The turn of the box, worked out once for all its corners.
struct Turn {
    double c, s;
};

Turn TurnOf(const Body& box) { return {std::cos(double(box.rotation)), std::sin(double(box.rotation))}; }

DPoint ToWorld(const Body& box, const Turn& t, double lx, double ly) {
    return {double(box.position.x) + t.c * lx - t.s * ly, double(box.position.y) + t.s * lx + t.c * ly};
}

std::array<DPoint, 4> CornersOf(const Body& box, const Turn& t) {
    const double hx = 0.5 * double(box.width.x), hy = 0.5 * double(box.width.y);
    // An unturned box at the origin with width (2, 4) gives (1, -2), (1, 2), (-1, 2), (-1, -2):
    // counterclockwise from the +x, -y corner.
    return {ToWorld(box, t, hx, -hy), ToWorld(box, t, hx, hy), ToWorld(box, t, -hx, hy), ToWorld(box, t, -hx, -hy)};
}

}  // namespace

DPoint BoxToWorld(const Body& box, double lx, double ly) { return ToWorld(box, TurnOf(box), lx, ly); }

DPoint WorldToBox(const Body& box, double x, double y) {
    const Turn t = TurnOf(box);
    const double dx = x - double(box.position.x), dy = y - double(box.position.y);
    // The transpose of ToWorld's turn, applied after the box's position is taken off, so it undoes
    // ToWorld.
    return {t.c * dx + t.s * dy, -t.s * dx + t.c * dy};
}

std::array<DPoint, 4> BoxCorners(const Body& box) { return CornersOf(box, TurnOf(box)); }

BoxFrame BoxFrameOf(const Body& box) {
    const Turn t = TurnOf(box);
    return {CornersOf(box, t), {t.c, t.s}, {-t.s, t.c}};
}

}  // namespace boxbed
