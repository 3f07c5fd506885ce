/*
 * Computes a box's four world corners in double: the half widths come from the single-precision
 * width, and each local corner is rotated by the box's angle and moved by its position,
 * counter-clockwise from (hx, -hy) in the usual y-up sense when both widths are positive.
 */
#include <boxbed/lab/LabGeometry.hpp>

#include <cmath>

namespace boxbed {

std::array<DPoint, 4> BoxCorners(const Body& box) {
    const double hx = 0.5 * double(box.width.x), hy = 0.5 * double(box.width.y);
    const double c = std::cos(double(box.rotation)), s = std::sin(double(box.rotation));
    const double local[4][2] = {{hx, -hy}, {hx, hy}, {-hx, hy}, {-hx, -hy}};
    std::array<DPoint, 4> out{};
    for (int k = 0; k < 4; ++k)
        out[std::size_t(k)] = {double(box.position.x) + c * local[k][0] - s * local[k][1],
                               double(box.position.y) + s * local[k][0] + c * local[k][1]};
    return out;
}

}  // namespace boxbed
