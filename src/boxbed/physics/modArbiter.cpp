#include <boxbed/physics/modArbiter.hpp>

namespace boxbed {

void ArbiterInit(Arbiter& arb, const Body& b1, const Body& b2) {
    // Copy first: the arguments may be the arbiter's own bodies.
    const Body first = b1.mass > b2.mass ? b1 : b2;
    const Body second = b1.mass > b2.mass ? b2 : b1;
    arb.body1 = first;
    arb.body2 = second;
}

}  // namespace boxbed
