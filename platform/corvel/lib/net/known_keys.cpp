// Whether the directory knows a name by a key: the check both of signed
// administration requests and of a connecting client's identity.
#include "net/wire.h"

// The signer is who it says only when the directory knows it by this key;
// a self-made ID of the same name signs with another key.
bool DirectoryKnowsKey(const std::string &server, const std::string &signer, const std::string &fingerprint) {
    // A person's document names her in FullName, a server's in ServerName.
    static const char *const kViews[][2] = {{"($Users)", "FullName\0PublicKey\0"},
                                            {"($Servers)", "ServerName\0PublicKey\0"}};
    for (const auto &view : kViews) {
        std::string keys = Abbreviated(signer) + '\0';
        CVHANDLE result = 0;
        if (LookupNames(server.c_str(), 0, view[0], 1, keys.c_str(), 2, view[1], &result)) continue;
        bool known = false;
        const void *block = LockMemory(result);
        WORD count = 0;
        const void *k = block ? NextLookupName(block, nullptr, &count) : nullptr;
        for (const void *m = k ? NextLookupMatch(block, k, nullptr) : nullptr; m && !known;
             m = NextLookupMatch(block, k, m)) {
            char key[80] = "", name[256] = "";
            GetLookupItemText(m, 1, 0, key, sizeof key);
            GetLookupItemText(m, 0, 0, name, sizeof name);
            known = !fingerprint.empty() && CompareNames(key, fingerprint.c_str(), TRUE) == 0 &&
                    CompareNames(Abbreviated(name).c_str(), Abbreviated(signer).c_str(), TRUE) == 0;
        }
        if (block) UnlockMemory(result);
        FreeMemory(result);
        if (known) return true;
    }
    return false;
}
