#pragma once

class AppDelegate;

// With QUIVERA_TRACE_STARTUP=1 in the environment, the application writes
// one line to standard error when its main window first painted
// ("quivera-trace painted"), when the dictionary is ready and the status line
// shows its size ("quivera-trace ready"), and each time a word's entry is
// shown ("quivera-trace entry"). The start-up benchmark reads them; without
// the variable nothing is installed. With QUIVERA_TRACE_STARTUP=painted the
// application reports its first paint and ends right after it, so a profiler
// run covers the launch to the first frame and nothing more.
void traceStartup(AppDelegate &delegate);
