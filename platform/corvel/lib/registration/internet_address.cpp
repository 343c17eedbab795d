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

// Latin letters that no decomposition takes to a base letter, and the ASCII
// they are usually written with.
const struct {
    WCHAR letter;
    const char *ascii;
} kLatinSpellings[] = {
    {0x00C6, "AE"}, {0x00E6, "ae"}, {0x00D0, "D"},  {0x00F0, "d"},  {0x00D8, "O"},  {0x00F8, "o"},
    {0x00DE, "TH"}, {0x00FE, "th"}, {0x00DF, "ss"}, {0x1E9E, "SS"}, {0x0110, "D"},  {0x0111, "d"},
    {0x0126, "H"},  {0x0127, "h"},  {0x0131, "i"},  {0x0141, "L"},  {0x0142, "l"},  {0x014A, "N"},
    {0x014B, "n"},  {0x0152, "OE"}, {0x0153, "oe"}, {0x0166, "T"},  {0x0167, "t"},  {0x0180, "b"},
    {0x0191, "F"},  {0x0192, "f"},  {0x0197, "I"},  {0x01B5, "Z"},  {0x01B6, "z"},  {0x0268, "i"},
};

// A name as an address may hold it. Addresses stay ASCII, which every mail
// peer takes: a letter with diacritics gives its base letter (the marks its
// decomposition leaves are dropped with everything else outside ASCII), a
// Latin letter without one its usual spelling, and letters of scripts with
// no Latin form are left out. The compatibility folding also takes full-width
// Latin letters, as typed with East Asian input, to plain ones.
std::string AddressText(const std::string &name) {
    bool ascii = true;
    for (char c : name) ascii = ascii && (unsigned char)c < 0x80;
    if (ascii) return Keep(name, IsAddressCharacter);
    int units = MultiByteToWideChar(CP_UTF8, 0, name.data(), (int)name.size(), nullptr, 0);
    if (units <= 0) return std::string();
    std::wstring wide((size_t)units, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, name.data(), (int)name.size(), &wide[0], units);
    const DWORD folding = MAP_COMPOSITE | MAP_FOLDCZONE;
    int size = FoldStringW(folding, wide.data(), units, nullptr, 0);
    std::wstring folded(size > 0 ? (size_t)size : 0, L'\0');
    if (size <= 0 || FoldStringW(folding, wide.data(), units, &folded[0], size) != size) folded = wide;
    std::string out;
    for (WCHAR c : folded) {
        if (c < 0x80) {
            if (IsAddressCharacter((char)c)) out += (char)c;
            continue;
        }
        for (const auto &s : kLatinSpellings)
            if (s.letter == c) out += s.ascii;
    }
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

// The first letter or digit of a name as the address holds it ("Łukasz"
// gives "L"); none when nothing of the name has a place in an address.
std::string Initial(const std::string &name) {
    for (char c : AddressText(name))
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return std::string(1, c);
    return std::string();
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
        case FIRST: piece = AddressText(first); break;
        case LAST: piece = AddressText(last); break;
        case MIDDLE: piece = AddressText(middle); break;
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
