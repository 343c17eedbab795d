// Windows CNG wrappers: random bytes, SHA-256, PBKDF2, AES-256-GCM and
// ECDSA P-256. Every algorithm and key handle is closed on every path.
#include "db/store.h"
#include <bcrypt.h>
#include <string.h>

namespace {

// Owns a provider handle for one scope. A failed open leaves h null, which callers test before
// use. A copy would close the same handle twice, so keep each instance in one place.
struct Algorithm {
    BCRYPT_ALG_HANDLE h = nullptr;
    Algorithm(LPCWSTR id, ULONG flags) {
        if (BCryptOpenAlgorithmProvider(&h, id, nullptr, flags) != 0) h = nullptr;
    }
    ~Algorithm() {
        if (h) BCryptCloseAlgorithmProvider(h, 0);
    }
};
// Declare it after the Algorithm it came from: destruction runs in reverse, so the key is
// destroyed before its provider is closed.
struct Key {
    BCRYPT_KEY_HANDLE h = nullptr;
    ~Key() {
        if (h) BCryptDestroyKey(h);
    }
};

// A sealed message is nonce, ciphertext, tag: 5 plain bytes become 12 + 5 + 16 = 33.
const DWORD kNonce = 12, kTag = 16;

} // namespace

void WipeString(std::string &s) {
    // SecureZeroMemory, because the compiler may drop a plain memset on memory that is not read
    // again.
    if (!s.empty()) SecureZeroMemory(&s[0], s.size());
    s.clear();
}

CVSTATUS RandomBytes(void *out, DWORD length) {
    // A null provider handle is accepted only together with the system-preferred flag.
    return BCryptGenRandom(nullptr, (PUCHAR)out, length, BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0 ? 0 : CVERR_CRYPTO;
}

CVSTATUS Sha256(const void *data, DWORD length, BYTE out[32]) {
    Algorithm alg(BCRYPT_SHA256_ALGORITHM, 0);
    if (!alg.h) return CVERR_CRYPTO;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(alg.h, &hash, nullptr, 0, nullptr, 0, 0) != 0) return CVERR_CRYPTO;
    // Gives CNG a real address when length is zero, so data may be null then.
    static const BYTE empty = 0;
    // The 32 must equal the SHA-256 digest length, or BCryptFinishHash refuses it. out holds a
    // digest only when the result is 0.
    bool ok = BCryptHashData(hash, length ? (PUCHAR)data : (PUCHAR)&empty, length, 0) == 0 &&
              BCryptFinishHash(hash, out, 32, 0) == 0;
    // Must come before alg closes the provider at the end of the scope; the outcome waits in ok so
    // that both cases pass through here.
    BCryptDestroyHash(hash);
    return ok ? 0 : CVERR_CRYPTO;
}

CVSTATUS Pbkdf2(const void *password, DWORD passwordLength, const void *salt, DWORD saltLength,
                DWORD iterations, BYTE *out, DWORD outLength) {
    // PBKDF2 runs on HMAC, so the hash provider has to be opened with the HMAC flag.
    Algorithm alg(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    if (!alg.h) return CVERR_CRYPTO;
    // CNG refuses a null pointer even for an empty password.
    static const BYTE empty = 0;
    NTSTATUS s = BCryptDeriveKeyPBKDF2(alg.h, passwordLength ? (PUCHAR)password : (PUCHAR)&empty, passwordLength,
                                       (PUCHAR)salt, saltLength, iterations, out, outLength, 0);
    return s == 0 ? 0 : CVERR_CRYPTO;
}

// An AES-256-GCM key made once and used for many messages (a connection's).
struct GcmKeyHandle {
    Algorithm alg{BCRYPT_AES_ALGORITHM, 0};
    Key key;
};

// The caller owns the result and gives it back to CloseGcmKey. Null means failure, and SealWith
// and OpenWith answer a null key with CVERR_CRYPTO.
GcmKeyHandle *OpenGcmKey(const BYTE raw[32]) {
    GcmKeyHandle *k = new GcmKeyHandle;
    // The chaining mode is set on the provider before the key is made, because the key takes its
    // mode from there.
    if (!k->alg.h ||
        BCryptSetProperty(k->alg.h, BCRYPT_CHAINING_MODE, (PUCHAR)BCRYPT_CHAIN_MODE_GCM, sizeof(BCRYPT_CHAIN_MODE_GCM),
                          0) != 0 ||
        BCryptGenerateSymmetricKey(k->alg.h, &k->key.h, nullptr, 0, (PUCHAR)raw, 32, 0) != 0) {
        delete k;
        return nullptr;
    }
    return k;
}

void CloseGcmKey(GcmKeyHandle *key) { delete key; }

// Builds the message in place inside sealed, which must be a different string from plain and aad
// because it is overwritten first. A given nonce must never serve twice under one key: GCM then
// loses both secrecy and authenticity. Without one, a random nonce is drawn.
CVSTATUS SealWith(GcmKeyHandle *key, const BYTE *givenNonce, const std::string &plain, const std::string &aad,
                  std::string &sealed) {
    if (!key) return CVERR_CRYPTO;
    sealed.assign(kNonce + plain.size() + kTag, '\0');
    BYTE *nonce = (BYTE *)&sealed[0];
    if (givenNonce) memcpy(nonce, givenNonce, kNonce);
    else if (CVSTATUS s = RandomBytes(nonce, kNonce)) return s;
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = nonce;
    info.cbNonce = kNonce;
    info.pbAuthData = aad.empty() ? nullptr : (PUCHAR)aad.data();
    info.cbAuthData = (ULONG)aad.size();
    // The tag lands straight behind the ciphertext, at offset 12 + 5 = 17 for 5 plain bytes.
    info.pbTag = (PUCHAR)&sealed[kNonce + plain.size()];
    info.cbTag = kTag;
    ULONG written = 0;
    BYTE dummy = 0;
    // With an empty plain both pointers go to dummy; the call then only authenticates aad, and
    // sealed is 28 bytes long.
    NTSTATUS st = BCryptEncrypt(key->key.h, plain.empty() ? &dummy : (PUCHAR)plain.data(), (ULONG)plain.size(), &info,
                                nullptr, 0, plain.empty() ? &dummy : (PUCHAR)&sealed[kNonce], (ULONG)plain.size(),
                                &written, 0);
    return st == 0 ? 0 : CVERR_CRYPTO;
}

CVSTATUS OpenWith(GcmKeyHandle *key, const std::string &sealed, const std::string &aad, std::string &plain) {
    // Keeps the subtraction below from wrapping: 27 bytes are refused, 28 are an empty message, 33
    // hold 5 bytes.
    if (!key || sealed.size() < kNonce + kTag) return CVERR_CRYPTO;
    size_t n = sealed.size() - kNonce - kTag;
    plain.assign(n, '\0');
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = (PUCHAR)sealed.data();
    info.cbNonce = kNonce;
    info.pbAuthData = aad.empty() ? nullptr : (PUCHAR)aad.data();
    info.cbAuthData = (ULONG)aad.size();
    info.pbTag = (PUCHAR)sealed.data() + kNonce + n;
    info.cbTag = kTag;
    ULONG written = 0;
    BYTE dummy = 0;
    NTSTATUS st = BCryptDecrypt(key->key.h, n ? (PUCHAR)sealed.data() + kNonce : &dummy, (ULONG)n, &info, nullptr, 0,
                                n ? (PUCHAR)&plain[0] : &dummy, (ULONG)n, &written, 0);
    // A change to the nonce, ciphertext, tag or aad ends here. Whatever reached plain is
    // unverified, so it is wiped and not handed on.
    if (st != 0) {
        WipeString(plain);
        return CVERR_CRYPTO;
    }
    return 0;
}

// For a single message, with a random nonce. If OpenGcmKey fails, the null passes through:
// SealWith refuses it and CloseGcmKey deletes nothing.
CVSTATUS SealBytes(const BYTE raw[32], const std::string &plain, const std::string &aad, std::string &sealed) {
    GcmKeyHandle *key = OpenGcmKey(raw);
    CVSTATUS s = SealWith(key, nullptr, plain, aad, sealed);
    CloseGcmKey(key);
    return s;
}

CVSTATUS OpenSealed(const BYTE raw[32], const std::string &sealed, const std::string &aad, std::string &plain) {
    GcmKeyHandle *key = OpenGcmKey(raw);
    CVSTATUS s = OpenWith(key, sealed, aad, plain);
    CloseGcmKey(key);
    return s;
}

CVSTATUS CreateSigningKey(std::string &privateBlob, std::string &publicBlob) {
    Algorithm alg(BCRYPT_ECDSA_P256_ALGORITHM, 0);
    Key key;
    // CNG does not let a generated pair be used or exported until it is finalized.
    if (!alg.h || BCryptGenerateKeyPair(alg.h, &key.h, 256, 0) != 0 || BCryptFinalizeKeyPair(key.h, 0) != 0)
        return CVERR_CRYPTO;
    ULONG n = 0;
    BYTE buffer[256];
    if (BCryptExportKey(key.h, nullptr, BCRYPT_ECCPRIVATE_BLOB, buffer, sizeof buffer, &n, 0) != 0)
        return CVERR_CRYPTO;
    privateBlob.assign((const char *)buffer, n);
    // The buffer is reused for the public key, and the private bytes must not stay on the stack.
    // Wiping privateBlob is left to the caller.
    SecureZeroMemory(buffer, sizeof buffer);
    if (BCryptExportKey(key.h, nullptr, BCRYPT_ECCPUBLIC_BLOB, buffer, sizeof buffer, &n, 0) != 0)
        return CVERR_CRYPTO;
    publicBlob.assign((const char *)buffer, n);
    return 0;
}

CVSTATUS SignDigest(const std::string &privateBlob, const BYTE digest[32], std::string &signature) {
    Algorithm alg(BCRYPT_ECDSA_P256_ALGORITHM, 0);
    Key key;
    if (!alg.h || BCryptImportKeyPair(alg.h, nullptr, BCRYPT_ECCPRIVATE_BLOB, &key.h, (PUCHAR)privateBlob.data(),
                                      (ULONG)privateBlob.size(), 0) != 0)
        return CVERR_CRYPTO;
    // A P-256 signature from CNG is r and s as 32 raw bytes each, without DER wrapping.
    BYTE sig[64];
    ULONG n = 0;
    if (BCryptSignHash(key.h, nullptr, (PUCHAR)digest, 32, sig, sizeof sig, &n, 0) != 0) return CVERR_CRYPTO;
    signature.assign((const char *)sig, n);
    return 0;
}

// A key blob that cannot be imported and a signature that does not match give the same status;
// only 0 means verified.
CVSTATUS VerifySignature(const std::string &publicBlob, const BYTE digest[32], const std::string &signature) {
    Algorithm alg(BCRYPT_ECDSA_P256_ALGORITHM, 0);
    Key key;
    if (!alg.h || BCryptImportKeyPair(alg.h, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key.h, (PUCHAR)publicBlob.data(),
                                      (ULONG)publicBlob.size(), 0) != 0)
        return CVERR_CRYPTO;
    return BCryptVerifySignature(key.h, nullptr, (PUCHAR)digest, 32, (PUCHAR)signature.data(),
                                 (ULONG)signature.size(), 0) == 0
               ? 0
               : CVERR_CRYPTO;
}

// Key transport for the connection handshake: an RSA key pair of the
// server's run, and a secret wrapped for it (PKCS #1 v1.5, the padding
// Wine's CNG offers for encryption).
CVSTATUS CreateTransportKey(std::string &privateBlob, std::string &publicBlob) {
    Algorithm alg(BCRYPT_RSA_ALGORITHM, 0);
    Key key;
    if (!alg.h || BCryptGenerateKeyPair(alg.h, &key.h, 2048, 0) != 0 || BCryptFinalizeKeyPair(key.h, 0) != 0)
        return CVERR_CRYPTO;
    ULONG n = 0;
    // This 2048 counts bytes, not the key's bits. A string is used so that WipeString can clear
    // the private key after the copy.
    std::string buffer(2048, '\0');
    if (BCryptExportKey(key.h, nullptr, BCRYPT_RSAPRIVATE_BLOB, (PUCHAR)&buffer[0], (ULONG)buffer.size(), &n, 0) != 0)
        return CVERR_CRYPTO;
    privateBlob.assign(buffer.data(), n);
    WipeString(buffer);
    BYTE pub[1024];
    if (BCryptExportKey(key.h, nullptr, BCRYPT_RSAPUBLIC_BLOB, pub, sizeof pub, &n, 0) != 0) return CVERR_CRYPTO;
    publicBlob.assign((const char *)pub, n);
    return 0;
}

CVSTATUS WrapSecret(const std::string &publicBlob, const BYTE secret[32], std::string &wrapped) {
    Algorithm alg(BCRYPT_RSA_ALGORITHM, 0);
    Key key;
    if (!alg.h || BCryptImportKeyPair(alg.h, nullptr, BCRYPT_RSAPUBLIC_BLOB, &key.h, (PUCHAR)publicBlob.data(),
                                      (ULONG)publicBlob.size(), 0) != 0)
        return CVERR_CRYPTO;
    BYTE out[512];
    ULONG n = 0;
    // PKCS #1 v1.5 padding needs at least 11 bytes: a 2048-bit key works on blocks of 256, leaving
    // room for 245, well above the 32 used. The output is one full block.
    if (BCryptEncrypt(key.h, (PUCHAR)secret, 32, nullptr, nullptr, 0, out, sizeof out, &n, BCRYPT_PAD_PKCS1) != 0)
        return CVERR_CRYPTO;
    wrapped.assign((const char *)out, n);
    return 0;
}

CVSTATUS UnwrapSecret(const std::string &privateBlob, const std::string &wrapped, BYTE secret[32]) {
    Algorithm alg(BCRYPT_RSA_ALGORITHM, 0);
    Key key;
    if (!alg.h || wrapped.empty() ||
        BCryptImportKeyPair(alg.h, nullptr, BCRYPT_RSAPRIVATE_BLOB, &key.h, (PUCHAR)privateBlob.data(),
                            (ULONG)privateBlob.size(), 0) != 0)
        return CVERR_CRYPTO;
    BYTE out[512];
    ULONG n = 0;
    NTSTATUS st = BCryptDecrypt(key.h, (PUCHAR)wrapped.data(), (ULONG)wrapped.size(), nullptr, nullptr, 0, out,
                                sizeof out, &n, BCRYPT_PAD_PKCS1);
    // A block that decrypts to another length is refused like a failed decryption, and secret is
    // written only when both tests pass.
    bool ok = st == 0 && n == 32;
    if (ok) memcpy(secret, out, 32);
    // Done on success as well, since out then holds the secret in clear.
    SecureZeroMemory(out, sizeof out);
    return ok ? 0 : CVERR_CRYPTO;
}
