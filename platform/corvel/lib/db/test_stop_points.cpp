// The test hook that ends the process at a named step of a write.
#include "db/store.h"
#include <string.h>

void TestStopPoint(const char *step) {
    char wanted[64];
    DWORD n = GetEnvironmentVariableA("CORVEL_TEST_STOP_AT", wanted, sizeof wanted);
    if (n == 0 || n >= sizeof wanted || strcmp(wanted, step) != 0) return;
    // As abrupt as a crash: no cleanup, no buffers flushed, no handles closed by us.
    TerminateProcess(GetCurrentProcess(), kTestStopExitCode);
}
