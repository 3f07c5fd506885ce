// LabCrashGuard: what is left when a contender library crashes the lab. While
// a thread is inside a library's collide, a scope names the contender and
// the batch it was given; a fatal signal there (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) says on standard error which contender it was, writes the
// batch as case lines to boxbed-lab-crash-NAME-PID.txt in the current folder
// (created exclusively, so nothing there is overwritten), and ends the
// process with the same signal. A signal anywhere else goes on to whatever
// handled it before (the sanitizers' reports included).
#pragma once

#include <cstddef>

#include <boxbed/contender.h>

namespace boxbed {

// Installs the handlers, once per process; later calls do nothing.
void InstallLabCrashGuard();

// The program name the message starts with ("boxbed-lab"); a literal that
// lives as long as the process.
void SetLabCrashProgram(const char* program);

// The batch this thread hands a contender while the scope lives.
class LabCrashScope {
public:
    LabCrashScope(const char* name, const boxbed_box* a, const boxbed_box* b, std::size_t n);
    ~LabCrashScope();
    LabCrashScope(const LabCrashScope&) = delete;
    LabCrashScope& operator=(const LabCrashScope&) = delete;
};

}  // namespace boxbed
