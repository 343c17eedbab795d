// The test hooks that end the process, or a server's connection, at a
// named step.
#include "db/store.h"
#include <string.h>

namespace {

bool Named(const char *variable, const char *step) {
    char wanted[64];
    DWORD n = GetEnvironmentVariableA(variable, wanted, sizeof wanted);
    return n != 0 && n < sizeof wanted && strcmp(wanted, step) == 0;
}

} // namespace

void TestStopPoint(const char *step) {
    if (!Named("CORVEL_TEST_STOP_AT", step)) return;
    // As abrupt as a crash: no cleanup, no buffers flushed, no handles closed by us.
    TerminateProcess(GetCurrentProcess(), kTestStopExitCode);
}

bool TestDropPoint(const char *step) { return Named("CORVEL_TEST_DROP_AT", step); }
