#pragma once

// SIGTERM, SIGINT and SIGHUP ask for the regular quit: the handler only sets a flag, which the
// frame loop takes and answers like the window's close button. A second signal that arrives
// before the loop took the first ends the process the default way.
void InstallQuitSignalHandlers();

// True once for the signals received since the last call.
bool TakeQuitSignal();
