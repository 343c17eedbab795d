// How long an ID takes to unlock at the floor, the default and the cap of
// its key derivation count: the cap bounds how long a damaged file can hold
// up the window that opens it.
//   id_unlock_bench
#include "corvel.h"
#include <stdio.h>
#include <string>

int main() {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const struct {
        const char *what;
        DWORD iterations;
    } counts[] = {{"floor", CV_ID_DEFAULT_FLOOR}, {"default", CV_ID_DEFAULT_ITERATIONS}, {"cap", CV_ID_MOST_ITERATIONS}};
    for (const auto &c : counts) {
        std::string path = std::string(temp) + "cvbench_" + std::to_string(GetCurrentProcessId()) + ".id";
        CVIDCREATE create = {};
        create.path = path.c_str();
        create.kind = CV_ID_PERSON;
        create.ownerName = "CN=Bench Person/O=Acme";
        create.password = ""; // unlocked without a prompt
        create.iterations = c.iterations;
        if (CVSTATUS s = CreateIdFile(&create)) return fprintf(stderr, "ID not made: status %u\n", s), 1;
        const int rounds = 5;
        ULONGLONG start = GetTickCount64();
        for (int i = 0; i < rounds; i++) {
            CVIDCONTEXT context = 0;
            if (CVSTATUS s = OpenIdFile(path.c_str(), 2, CV_IDOPEN_UNLOCK, &context))
                return fprintf(stderr, "ID not unlocked: status %u\n", s), 1;
            FreeIdContext(context);
        }
        printf("unlock: %s (%lu iterations): %.0f ms per unlock\n", c.what, (unsigned long)c.iterations,
               (double)(GetTickCount64() - start) / rounds);
        fflush(stdout);
        DeleteFileA(path.c_str());
    }
    return 0;
}
