// Internet addresses of new users.
#include "core/internal.h"
#include "corvel/registration.h"
#include <string.h>
#include <string>

namespace {

enum Component { FIRST, MIDDLE_INITIAL, LAST, FIRST_INITIAL, LAST_INITIAL, MIDDLE, END };

// The components of the nine name formats, in order.
const Component kFormats[9][4] = {
    {FIRST, LAST, END},                  // FirstName LastName
    {FIRST, MIDDLE_INITIAL, LAST, END},  // FirstName MI LastName
    {FIRST_INITIAL, LAST, END},          // FI LastName
    {FIRST_INITIAL, MIDDLE_INITIAL, LAST, END}, // FI MI LastName
    {LAST, FIRST, END},                  // LastName FirstName
    {LAST, FIRST, MIDDLE_INITIAL, END},  // LastName FirstName MI
    {LAST, FIRST_INITIAL, END},          // LastName FI
    {LAST, FIRST_INITIAL, MIDDLE_INITIAL, END}, // LastName FI MI
    {FIRST, LAST_INITIAL, END},          // FirstName LI
};

bool IsAddressCharacter(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && strchr("!#$%&'*+-/=?^_`{|}~.", c) != nullptr;
}

bool IsDomainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

std::string Keep(const std::string &text, bool (*allowed)(char)) {
    std::string out;
    for (char c : text)
        if (allowed(c)) out += c;
    return out;
}

// No point first, last, or beside another: such addresses are refused by mail systems.
std::string TidyPoints(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '.' && (out.empty() || out.back() == '.')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

std::string Part(const CVADDRESSPART *names, int slot) {
    const CVADDRESSPART &p = names[slot];
    return p.text ? std::string(p.text, ClientTextLength(p.text, p.length)) : std::string();
}

// The first character of a name, as the address may hold it (a letter
// outside ASCII gives no initial rather than a wrong one).
std::string Initial(const std::string &name) {
    if (name.empty()) return std::string();
    return IsAddressCharacter(name[0]) ? std::string(1, name[0]) : std::string();
}

} // namespace

CVAPI CVSTATUS FormatInternetAddress(const CVADDRESSPART *names, const CVADDRESSFORMAT *format, DWORD reserved,
                                     char *out, WORD *capacity) {
    if (!names || !format || !out || !capacity || *capacity == 0) return CVERR_INVALID_ARGUMENT;
    if (format->formatIndex >= sizeof kFormats / sizeof kFormats[0]) return CVERR_INVALID_ARGUMENT;
    WORD room = *capacity;
    out[0] = 0;
    *capacity = 0;
    std::string last = Part(names, CV_ADDRESS_LAST), first = Part(names, CV_ADDRESS_FIRST),
                middle = Part(names, CV_ADDRESS_MIDDLE);
    std::string separator =
        Keep(format->separator ? std::string(format->separator, ClientTextLength(format->separator, format->separatorLength))
                              : std::string(),
             IsAddressCharacter);

    std::string local;
    for (const Component *c = kFormats[format->formatIndex]; *c != END; ++c) {
        std::string piece;
        switch (*c) {
        case FIRST: piece = Keep(first, IsAddressCharacter); break;
        case LAST: piece = Keep(last, IsAddressCharacter); break;
        case MIDDLE: piece = Keep(middle, IsAddressCharacter); break;
        case FIRST_INITIAL: piece = Initial(first); break;
        case MIDDLE_INITIAL: piece = Initial(middle); break;
        case LAST_INITIAL: piece = Initial(last); break;
        case END: break;
        }
        if (piece.empty()) continue;
        if (!local.empty()) local += separator;
        local += piece;
    }
    local = TidyPoints(local);
    if (local.empty()) return 0;

    std::string domain = Part(names, CV_ADDRESS_DOMAIN);
    while (!domain.empty() && (domain[0] == '@' || domain[0] == ' ')) domain.erase(0, 1);
    domain = TidyPoints(Keep(domain, IsDomainCharacter));
    std::string address = domain.empty() ? local : local + "@" + domain;
    if (address.size() >= room) return CVERR_BUFFER_TOO_SMALL;
    memcpy(out, address.c_str(), address.size() + 1);
    *capacity = (WORD)address.size();
    return 0;
}
