#include <boxbed/platform/toolkit/TerminationSignals.hpp>

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>


namespace boxbed::toolkit {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile std::sig_atomic_t g_noted = 0;    // the signal waiting for the pump
volatile std::sig_atomic_t g_noting = 0;   // a pump will come soon
volatile std::sig_atomic_t g_inModal = 0;  // a modal box waits
pid_t g_forkingParent = 0;

extern "C" void OnTerminationSignal(int sig) {
    if (g_noting && g_noted == 0) {
        g_noted = sig;
        return;
    }
    // Nobody will look in time: the signal's own action, once this returns.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

extern "C" void BeforeFork() { g_forkingParent = getpid(); }

// A library may fork a helper to draw a modal box (SDL does under X11); it
// must not outlive us, whatever ends us.
extern "C" void InForkedChild() {
    if (!g_inModal) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_forkingParent) std::raise(SIGKILL);  // we were gone before prctl
}

}  // namespace

void CatchTerminationSignals() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        struct sigaction action {};
        action.sa_handler = &OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int sig : kTerminationSignals) sigaction(sig, &action, nullptr);
        pthread_atfork(&BeforeFork, nullptr, &InForkedChild);
    }
    g_noting = 1;
}

void StopNotingTerminationSignals() { g_noting = 0; }

ModalWait::ModalWait() : wasNoting_(g_noting) {
    g_noting = 0;
    g_inModal = 1;
}

ModalWait::~ModalWait() {
    g_inModal = 0;
    g_noting = wasNoting_;
}

void RaiseTerminationSignal() {
    const int sig = g_noted;
    if (sig == 0) return;
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
}

void ResetTerminationSignals() {
    g_noted = 0;
    g_noting = 0;
}

}  // namespace boxbed::toolkit

namespace boxbed {

int TerminationSignal() { return toolkit::g_noted; }

}  // namespace boxbed
