// A program outside the project that links the installed core.
#include <array>
#include <cstdio>

#include <boxbed/collision/modCollide.hpp>
#include <boxbed/physics/modArbiter.hpp>
#include <boxbed/physics/modBody.hpp>

int main() {
    using namespace boxbed;
    Body a{}, b{};
    BodyInit(a);
    BodySet(a, Vec2Make(50, 50), 10);
    a.rotation = 45;
    Arbiter arbiter{};
    const int n = CollideBoxes(arbiter.contacts, a, b);
    std::printf("contacts %d\n", n);
    return n == 2 ? 0 : 1;
}
