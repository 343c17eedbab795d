// Random numbers from the system's cryptographic generator: generated
// passwords are built from them.
#include "core/internal.h"

#include <bcrypt.h>

CVAPI DWORD RandomNumber(void) {
    DWORD number = 0;
    if (BCRYPT_SUCCESS(BCryptGenRandom(NULL, (PUCHAR)&number, sizeof number, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        return number;
    // Systems without the preferred generator flag still have the RNG provider.
    BCRYPT_ALG_HANDLE algorithm = NULL;
    if (BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_RNG_ALGORITHM, NULL, 0))) {
        BCryptGenRandom(algorithm, (PUCHAR)&number, sizeof number, 0);
        BCryptCloseAlgorithmProvider(algorithm, 0);
    }
    return number;
}
