#include "session/password_scramble.h"

#include <stdio.h>
#include <string.h>

#include <corvel.h>

#include "core/records.h"

static_assert(sizeof(SessionSettings::adminPassword) == PASSWORD_FIELD_SIZE, "scrambled fields");

#define PREFIX_LENGTH 8
static_assert(PREFIX_LENGTH + PASSWORD_MAX_BYTES <= 255, "the length byte counts the whole form");

/* Weights of the eight bytes before each scrambled byte, oldest first. Any
 * fixed set works; odd primes spread every prefix byte over the result. */
static const BYTE scrambleWeights[PREFIX_LENGTH] = {3, 5, 7, 11, 13, 17, 19, 23};

static BYTE MaskBefore(const BYTE *bytes, size_t position)
{
    unsigned sum = 0;
    for (size_t k = 0; k < PREFIX_LENGTH; ++k)
        sum += scrambleWeights[k] * bytes[position - PREFIX_LENGTH + k];
    return (BYTE)(sum & 0xFF);
}

void WipePassword(char *buffer, size_t size)
{
    SecureZeroMemory(buffer, size);
}

/* Seven random digits (and one more the length byte replaces) from the
 * decimal texts of random 16-bit numbers. */
static void FillPrefix(BYTE *scrambled)
{
    char digits[32] = {};
    size_t length = 0;
    while (length < PREFIX_LENGTH) {
        char pair[16];
        snprintf(pair, sizeof pair, "%u%u", (unsigned)(RandomNumber() & 0xFFFF), (unsigned)(RandomNumber() & 0xFFFF));
        for (size_t i = 0; pair[i] && length + 1 < sizeof digits; ++i)
            digits[length++] = pair[i];
    }
    memcpy(scrambled, digits, PREFIX_LENGTH);
    WipePassword(digits, sizeof digits);
}

void ScramblePassword(char *field)
{
    if (!field)
        return;
    size_t length = strnlen(field, PASSWORD_MAX_BYTES);
    if (length == 0) {
        WipePassword(field, PASSWORD_FIELD_SIZE);
        return;
    }
    BYTE scrambled[PASSWORD_FIELD_SIZE] = {};
    FillPrefix(scrambled);
    memcpy(scrambled + PREFIX_LENGTH, field, length);
    const size_t total = PREFIX_LENGTH + length;
    scrambled[0] = (BYTE)total;
    for (size_t i = PREFIX_LENGTH; i < total; ++i)
        scrambled[i] ^= MaskBefore(scrambled, i);
    memcpy(field, scrambled, PASSWORD_FIELD_SIZE);
    WipePassword(reinterpret_cast<char *>(scrambled), sizeof scrambled);
}

void UnscramblePassword(char *field)
{
    if (!field)
        return;
    const size_t total = (BYTE)field[0];
    /* Anything but a scrambled form (a length byte above 8 that fits) is
     * taken as no password rather than read past the field. */
    if (total <= PREFIX_LENGTH || total >= PASSWORD_FIELD_SIZE) {
        WipePassword(field, PASSWORD_FIELD_SIZE);
        return;
    }
    BYTE copy[PASSWORD_FIELD_SIZE] = {};
    memcpy(copy, field, total + 1);
    for (size_t i = PREFIX_LENGTH; i < total; ++i)
        field[i] = (char)(copy[i] ^ MaskBefore(copy, i));
    const size_t length = total - PREFIX_LENGTH;
    memmove(field, field + PREFIX_LENGTH, length);
    memset(field + length, 0, PASSWORD_FIELD_SIZE - length);
    WipePassword(reinterpret_cast<char *>(copy), sizeof copy);
}

void RevealPassword(const char *field, char *plain)
{
    memcpy(plain, field, PASSWORD_FIELD_SIZE);
    UnscramblePassword(plain);
}

void StorePassword(char *field, const char *plain)
{
    char work[PASSWORD_FIELD_SIZE] = {};
    if (plain)
        strncpy(work, plain, PASSWORD_MAX_BYTES);
    ScramblePassword(work);
    memcpy(field, work, PASSWORD_FIELD_SIZE);
    WipePassword(work, sizeof work);
}
