#include "register/generated_password.h"

#include <stdio.h>
#include <string.h>

#include <corvel.h>

#define DIGEST_SIZE 16

void GeneratePassword(char *destination, WORD capacity)
{
    if (!destination || capacity == 0)
        return;
    const unsigned first = RandomNumber() & 0xFFFF, second = RandomNumber() & 0xFFFF;
    snprintf(destination, capacity, "%u%u", first, second);
}

WORD HashInternetPassword(const char *password, WORD length, char *output, WORD capacity)
{
    if (!output || capacity < INTERNET_DIGEST_TEXT_LENGTH + 1)
        return CVERR_BUFFER_TOO_SMALL;
    BYTE digest[DIGEST_SIZE] = {};
    CVSTATUS status = DigestPassword(password ? password : "", length, digest);
    if (status != 0)
        return status;
    memset(output, 0, capacity);
    char *at = output;
    *at++ = '(';
    for (BYTE byte : digest) {
        snprintf(at, 3, "%02x", byte);
        at += 2;
    }
    *at = ')';
    SecureZeroMemory(digest, sizeof digest);
    return 0;
}
