// Every in-process test runs on SDL's dummy video driver, whatever DISPLAY
// says: set before any SDL call, including in death-test children. Linked in
// as an object, so that it runs without anything referring to it.
#include <cstdlib>

namespace {
const int kHeadless = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    return 0;
}();
}  // namespace
