/*
 * Derives password hashes and checks passwords against them. Both jobs share one derivation: a new
 * hash gets a random salt and the current iteration count, while a check repeats the computation
 * with the salt and count stored beside the old hash. Changing the iteration setting therefore
 * affects new hashes and leaves existing ones usable.
 */
#include "password_hash.h"

#include <bcrypt.h>

#include <cwchar>
#include <cstdlib>

namespace {

const DWORD DefaultIterations = 100000;
const DWORD MinimumIterations = 1000;

bool Derive(LPCWSTR password, const BYTE *salt, DWORD iterations, BYTE *out) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // PBKDF2 runs on HMAC, so the provider has to be opened with the HMAC flag.
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
        return false;
    // The password's UTF-16 bytes are the key material; an empty password is
    // a valid one.
    ULONG size = static_cast<ULONG>(std::wcslen(password) * sizeof(wchar_t));
    BYTE empty = 0;
    PUCHAR bytes = size ? reinterpret_cast<PUCHAR>(const_cast<LPWSTR>(password)) : &empty;
    NTSTATUS status = BCryptDeriveKeyPBKDF2(algorithm, bytes, size, const_cast<PUCHAR>(salt), PasswordSaltSize,
                                            iterations, out, PasswordHashSize, 0);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return status == 0;
}

} // namespace

DWORD PasswordIterations() {
    wchar_t text[16] = {};
    DWORD length = GetEnvironmentVariableW(L"NTACCOUNTS_PBKDF2_ITERATIONS", text, 16);
    // Zero means unset or empty; 16 or more means the value did not fit and the buffer cannot be
    // used.
    if (length == 0 || length >= 16) return DefaultIterations;
    unsigned long value = std::wcstoul(text, nullptr, 10);
    // Text that does not begin with a number parses as 0 and becomes 1000, as 500 does; 250000 is
    // kept.
    return value < MinimumIterations ? MinimumIterations : static_cast<DWORD>(value);
}

bool HashPassword(LPCWSTR password, PasswordHash *result) {
    result->iterations = PasswordIterations();
    if (BCryptGenRandom(nullptr, result->salt, PasswordSaltSize, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) return false;
    return Derive(password, result->salt, result->iterations, result->hash);
}

bool PasswordMatches(LPCWSTR password, const PasswordHash &stored) {
    BYTE computed[PasswordHashSize];
    if (!Derive(password, stored.salt, stored.iterations, computed)) return false;
    BYTE difference = 0;
    for (DWORD i = 0; i < PasswordHashSize; ++i) difference |= computed[i] ^ stored.hash[i];
    SecureZeroMemory(computed, sizeof computed);
    return difference == 0;
}
