// Boxes: bodies for tests and benchmarks, built the way the program builds
// its own (BodyInit, then BodySet), in one call.
#pragma once

#include <boxbed/physics/modBody.hpp>

namespace boxbed {

// A w x h box of the given mass at (x, y), turned by `angle` radians.
Body MakeBox(float x, float y, float angle, float w, float h, float mass = 10.0f);

}  // namespace boxbed
