// Preloaded into the real program by boxbed_faults_test to make the display
// fail the way a driver would, without any switch in the program itself.
// BOXBED_SHIM_FAIL chooses the fault:
//   "surface"     every new surface fails (the device cannot be created);
//   "texture:N"   texture uploads fail from the N-th on (the display is lost
//                 while frames run);
//   "exit:N"      the N-th texture upload calls exit(3), as a library may
//                 while frames run.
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

int g_uploads = 0;

}  // namespace

extern "C" {

SDL_Surface* SDL_CreateRGBSurfaceWithFormat(Uint32 flags, int width, int height, int depth, Uint32 format) {
    if (std::strcmp(Fault(), "surface") == 0) {
        SDL_SetError("out of video memory (simulated)");
        return nullptr;
    }
    using Fn = SDL_Surface* (*)(Uint32, int, int, int, Uint32);
    return Next<Fn>("SDL_CreateRGBSurfaceWithFormat")(flags, width, height, depth, format);
}

int SDL_UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
    const char* f = Fault();
    if (std::strncmp(f, "exit:", 5) == 0 && ++g_uploads == std::atoi(f + 5)) std::exit(3);
    if (std::strncmp(f, "texture:", 8) == 0 && ++g_uploads >= std::atoi(f + 8)) {
        SDL_SetError("the device was lost (simulated)");
        return -1;
    }
    using Fn = int (*)(SDL_Texture*, const SDL_Rect*, const void*, int);
    return Next<Fn>("SDL_UpdateTexture")(texture, rect, pixels, pitch);
}

void SDL_Quit(void) {
    if (std::getenv("BOXBED_SHIM_TRACE")) std::fputs("SDL_Quit\n", stderr);
    Next<void (*)()>("SDL_Quit")();
}

}  // extern "C"
