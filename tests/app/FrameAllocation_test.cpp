// After the first frames, a frame of the program allocates nothing: neither
// our code through operator new nor SDL through its allocator.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ProgramRunner.hpp"
#include "SdlEvents.hpp"
#include <boxbed/app/frmMain.hpp>

namespace {

// Shared by the replaced operator new and by SDL's allocator wrappers; only allocations are
// counted, frees are not.
std::atomic<long> g_allocations{0};

void* Counted(std::size_t n) {
    ++g_allocations;
    // malloc(0) may return null, so a zero-byte request asks for one byte; a failed malloc throws
    // bad_alloc as operator new must.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// SDL's own functions, saved so each counting wrapper forwards to them and free stays SDL's
// original.
SDL_malloc_func g_sdlMalloc;
SDL_calloc_func g_sdlCalloc;
SDL_realloc_func g_sdlRealloc;
SDL_free_func g_sdlFree;

void* SDLCALL SdlMalloc(size_t n) {
    ++g_allocations;
    return g_sdlMalloc(n);
}
void* SDLCALL SdlCalloc(size_t n, size_t size) {
    ++g_allocations;
    return g_sdlCalloc(n, size);
}
void* SDLCALL SdlRealloc(void* p, size_t n) {
    ++g_allocations;
    return g_sdlRealloc(p, n);
}

// Before SDL allocates anything.
const bool kCountingSdl = [] {
    // Runs during static initialisation, so SDL's allocator is captured and replaced before SDL
    // allocates; SDL_SetMemoryFunctions returns 0 on success, which the test asserts first.
    SDL_GetMemoryFunctions(&g_sdlMalloc, &g_sdlCalloc, &g_sdlRealloc, &g_sdlFree);
    return SDL_SetMemoryFunctions(&SdlMalloc, &SdlCalloc, &SdlRealloc, g_sdlFree) == 0;
}();

}  // namespace

void* operator new(std::size_t n) { return Counted(n); }
void* operator new[](std::size_t n) { return Counted(n); }
// Every block came from Counted's malloc, so each delete form hands it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace boxbed {
namespace {

TEST(FrameAllocation, NoHeapAllocationPerFrame) {
    ASSERT_TRUE(kCountingSdl);
    for (const std::int16_t answer : {kAnswerNo, kAnswerYes}) {
        SCOPED_TRACE(answer == kAnswerYes ? "full screen" : "windowed");
        ProgramRun run;
        run.answer = answer;
        // Recording titles and draws allocates, so it is turned off here.
        run.record = false;
        run.frameLimit = 1000;
        long atFrame10 = 0, atFrameLast = 0;
        run.afterPresent = [&](int frame) {
            if (frame == 10) atFrame10 = g_allocations.load();
            // The difference between frames 10 and 260 spans 250 frames; Escape pushed here is
            // delivered by the pump starting frame 261, so presents ends at 260.
            if (frame == 260) {
                atFrameLast = g_allocations.load();
                PushKey(frmMain, SDLK_ESCAPE, KMOD_NONE);
            }
        };
        RunProgram(run);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.presents, 260);
        EXPECT_GT(atFrame10, 0) << "the counters see the start-up's allocations";
        EXPECT_EQ(atFrameLast - atFrame10, 0) << "allocations over 250 frames";
    }
}

}  // namespace
}  // namespace boxbed
