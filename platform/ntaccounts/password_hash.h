// Passwords are kept only as salted, iterated hashes (PBKDF2 with SHA-256
// from Windows CNG); nothing can read one back.
#pragma once

#include <windows.h>

const DWORD PasswordSaltSize = 16;
const DWORD PasswordHashSize = 32;

struct PasswordHash {
    BYTE salt[PasswordSaltSize];
    BYTE hash[PasswordHashSize];
    DWORD iterations;
};

// Iterations for new hashes: NTACCOUNTS_PBKDF2_ITERATIONS when set (at least
// 1000), else the default. The count is stored with each hash.
DWORD PasswordIterations();

// Hashes `password` with a new random salt. False when CNG fails.
bool HashPassword(LPCWSTR password, PasswordHash *result);

// Whether `password` gives `stored` again (compared in constant time).
bool PasswordMatches(LPCWSTR password, const PasswordHash &stored);
