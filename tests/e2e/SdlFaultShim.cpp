// Preloaded into the real program by boxbed_faults_test to make the display
// fail the way a driver would, without any switch in the program itself.
// BOXBED_SHIM_FAIL chooses the fault:
//   "surface"     no window has a picture to draw into (the device cannot
//                 be created);
//   "update:N"    showing a window's picture fails from the N-th time on
//                 (the display is lost while frames run);
//   "exit:N"      the N-th showing of a window's picture calls exit(3), as a
//                 library may while frames run.
// BOXBED_SHIM_TRACE=1 makes SDL_Quit say "SDL_Quit" on standard error: the
// platform's teardown ran.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

const char* Fault() {
    const char* f = std::getenv("BOXBED_SHIM_FAIL");
    return f ? f : "";
}

template <class Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

int g_updates = 0;

}  // namespace

extern "C" {

SDL_Surface* SDL_GetWindowSurface(SDL_Window* window) {
    if (std::strcmp(Fault(), "surface") == 0) {
        SDL_SetError("out of video memory (simulated)");
        return nullptr;
    }
    using Fn = SDL_Surface* (*)(SDL_Window*);
    return Next<Fn>("SDL_GetWindowSurface")(window);
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    const char* f = Fault();
    if (std::strncmp(f, "exit:", 5) == 0 && ++g_updates == std::atoi(f + 5)) std::exit(3);
    if (std::strncmp(f, "update:", 7) == 0 && ++g_updates >= std::atoi(f + 7)) {
        SDL_SetError("the device was lost (simulated)");
        return -1;
    }
    using Fn = int (*)(SDL_Window*);
    return Next<Fn>("SDL_UpdateWindowSurface")(window);
}

void SDL_Quit(void) {
    if (std::getenv("BOXBED_SHIM_TRACE")) std::fputs("SDL_Quit\n", stderr);
    Next<void (*)()>("SDL_Quit")();
}

}  // extern "C"
