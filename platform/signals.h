// The ends a signal makes: Ctrl-C (SIGINT), SIGTERM, SIGHUP and SIGQUIT.
//
// Each hook added here runs when one of these signals arrives, in the order
// the hooks were added, and then the signal takes the action it had before
// (for the default action: the process ends by that signal). A signal that
// was ignored when the hooks were first added stays ignored. Hooks run in a
// signal handler on the program's thread (helper threads block signals, see
// helperthread): they may only make async-signal-safe calls, and touch only
// what is written with that in mind (volatile sig_atomic_t, a record made
// complete before a flag shows it).
#pragma once

#include <functional>
#include <thread>

namespace zem {

// Adds a hook (once; a hook added again is not run twice).
void atendsignal(void (*hook)());

// Starts a helper thread running `body` with every signal blocked in it but
// those a fault raises in the thread itself (SIGSEGV, SIGBUS, ...): a signal
// sent to the process always meets the program's thread, so that no handler
// runs beside the code whose state it reads.
std::thread helperthread(std::function<void()> body);

}  // namespace zem
