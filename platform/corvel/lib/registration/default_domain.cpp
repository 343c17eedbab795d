// The internet domain new users' addresses get unless one is chosen.
#include "db/store.h"
#include "corvel/registration.h"

namespace {

bool IsDomainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

CVAPI CVSTATUS GetDefaultInternetDomain(char *out, WORD capacity) {
    if (!out || capacity == 0) return CVERR_INVALID_ARGUMENT;
    out[0] = 0;
    std::string domain = IniText("InternetDomain");
    if (domain.empty()) {
        // The organisation is the last component of the identity's name.
        std::string owner = ActiveIdentityName();
        size_t slash = owner.rfind('/');
        std::string org;
        for (char c : FoldCase(slash == std::string::npos ? owner : owner.substr(slash + 1)))
            if (IsDomainCharacter(c)) org += c;
        if (org.empty()) return CVERR_NO_IDENTITY;
        domain = org + ".com";
    }
    return CopyWhole(out, capacity, domain);
}
