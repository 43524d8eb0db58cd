#pragma once
// Every engine process group this process has started and not yet reaped, so
// that the way out of the process can take them all along. Each engine leads
// a process group of its own (its process id is the group's id); whatever it
// starts stays in that group unless it leaves it on purpose.

#include <sys/types.h>

namespace orvane {

// Records a started engine's group. False once kill_all_engines has run: the
// caller then kills the group at once, so nothing outlives the way out.
bool add_engine_group(pid_t group);

// Forgets a group; called before its leader is reaped, so a group id that
// the system may hand out again is never signalled.
void remove_engine_group(pid_t group);

// SIGKILL to every recorded group, and to every engine started from now on.
// For the end of the process (the window closed, a signal to the command-line
// tool); there is no way back.
void kill_all_engines();

}  // namespace orvane
