/*
 * Builds a box body the program's way: init, size and mass, then place and turn.
 */
#include "Boxes.hpp"

namespace boxbed {

Body MakeBox(float x, float y, float angle, float w, float h, float mass) {
    Body b{};
    BodyInit(b);
    BodySet(b, Vec2Make(w, h), mass);
    b.position = Vec2Make(x, y);
    b.rotation = angle;
    return b;
}

}  // namespace boxbed
