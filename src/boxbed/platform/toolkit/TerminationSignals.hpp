// TerminationSignals: SIGTERM, SIGINT and SIGHUP. While the toolkit runs a
// program they are noted and acted on at the next pump, through the
// application's own way out (its main form closes, its close handler releases
// what it holds), and the process then ends as killed by that signal. While a
// modal box waits, or when one comes twice, they act at once; a helper that a
// library forks to draw the box dies with us. The inspector notes them the
// same way and acts on them in its own loop (TerminationSignal()).
#pragma once

namespace boxbed::toolkit {

// Installs the handlers, once; from then on signals are noted, not acted on.
void CatchTerminationSignals();

// Stops noting: from then on a signal acts at once. For whoever acts on a
// noted one, so that a second cannot wait behind it.
void StopNotingTerminationSignals();

// Acts on a noted signal, if any: closes the application's main form and ends
// the process by the signal. Returns when there is none. (With the process's
// end, in the toolkit proper: the inspector has no forms.)
void HandleTerminationSignal();

// Within a modal box: a signal acts at once (nothing pumps while it waits),
// and a process forked meanwhile dies with this one. The previous state goes
// back when it ends.
class ModalWait {
public:
    ModalWait();
    ~ModalWait();
    ModalWait(const ModalWait&) = delete;
    ModalWait& operator=(const ModalWait&) = delete;

private:
    int wasNoting_;
};

// Ends the process by the noted signal, if there is one: the default action
// of the signal, so that the parent sees it. Returns when there is none.
void RaiseTerminationSignal();

// Forgets a noted signal and stops noting; for tests that run several
// programs in one process.
void ResetTerminationSignals();

}  // namespace boxbed::toolkit

namespace boxbed {

// The noted signal that is ending the run; 0 when none.
int TerminationSignal();

}  // namespace boxbed
