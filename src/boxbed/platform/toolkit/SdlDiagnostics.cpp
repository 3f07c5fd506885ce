#include <boxbed/platform/toolkit/SdlDiagnostics.hpp>

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace boxbed::toolkit {

namespace {
void SDLCALL DropSdlLog(void*, int, SDL_LogPriority, const char*) {}
}  // namespace

bool SdlDiagnosticsWanted() {
    const char* v = std::getenv("BOXBED_SDL_LOG");
    return v && *v && std::strcmp(v, "0") != 0;
}

void RouteSdlLog() {
    if (SdlDiagnosticsWanted())
        SDL_LogSetAllPriority(SDL_LOG_PRIORITY_VERBOSE);
    else
        SDL_LogSetOutputFunction(&DropSdlLog, nullptr);
}

QuietStandardError::QuietStandardError() {
    if (SdlDiagnosticsWanted()) return;
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) dup2(null, STDERR_FILENO);
    close(null);
}

QuietStandardError::~QuietStandardError() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
}

}  // namespace boxbed::toolkit
