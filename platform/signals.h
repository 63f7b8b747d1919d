// The ends a signal makes: Ctrl-C (SIGINT), SIGTERM, SIGHUP and SIGQUIT.
//
// Each hook added here runs when one of these signals arrives, in the order
// the hooks were added, and then the signal takes the action it had before
// (for the default action: the process ends by that signal). A signal that
// was ignored when the hooks were first added stays ignored. Hooks run in a
// signal handler, on whatever thread the signal meets: they may only make
// async-signal-safe calls.
#pragma once

namespace zem {

// Adds a hook (once; a hook added again is not run twice).
void atendsignal(void (*hook)());

}  // namespace zem
