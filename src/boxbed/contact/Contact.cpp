/*
 * Swap helpers, and FlipFeature, which exchanges the A and B edge numbers and leaves extra
 * untouched.
 */
#include <boxbed/contact/Contact.hpp>

namespace boxbed {

void SwapLong(std::int32_t& a, std::int32_t& b) {
    const std::int32_t t = a;
    a = b;
    b = t;
}

void SwapSingle(float& a, float& b) {
    const float t = a;
    a = b;
    b = t;
}

void FlipFeature(ContactFeature& f) {
    SwapLong(f.inEdgeA, f.inEdgeB);
    SwapLong(f.outEdgeA, f.outEdgeB);
}

}  // namespace boxbed
