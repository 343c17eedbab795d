// Alternate name languages: from the names people type or certifiers hold
// to the client's language tags.
#include "core/internal.h"
#include "corvel/registration.h"
#include <string.h>
#include <string>

namespace {

// One row of a lookup table. FindCode compares exactly against text that ParseName has already put
// through Lower, so a name with a capital letter here would never match. The code is copied into
// the tag as it stands, so its case must already be the one ParseTag produces: language lower,
// region upper.
struct NamedCode {
    const char *name; // case-folded
    const char *code;
};

const NamedCode kLanguages[] = {
    {"arabic", "ar"},  {"chinese", "zh"},  {"czech", "cs"},     {"danish", "da"},     {"dutch", "nl"},
    {"english", "en"}, {"finnish", "fi"},  {"french", "fr"},    {"german", "de"},     {"greek", "el"},
    {"hebrew", "he"},  {"hungarian", "hu"}, {"italian", "it"},  {"japanese", "ja"},   {"korean", "ko"},
    {"norwegian", "no"}, {"polish", "pl"}, {"portuguese", "pt"}, {"russian", "ru"},   {"spanish", "es"},
    {"swedish", "sv"}, {"thai", "th"},     {"turkish", "tr"},
};

// Several names may share one code, as "uk", "great britain" and "united kingdom" all give GB; a
// new spelling only needs its own row.
const NamedCode kRegions[] = {
    {"argentina", "AR"}, {"australia", "AU"}, {"austria", "AT"},   {"belgium", "BE"},      {"brazil", "BR"},
    {"canada", "CA"},    {"china", "CN"},     {"denmark", "DK"},   {"finland", "FI"},      {"france", "FR"},
    {"germany", "DE"},   {"great britain", "GB"}, {"ireland", "IE"}, {"italy", "IT"},      {"japan", "JP"},
    {"mexico", "MX"},    {"netherlands", "NL"}, {"new zealand", "NZ"}, {"norway", "NO"},   {"portugal", "PT"},
    {"spain", "ES"},     {"sweden", "SE"},    {"switzerland", "CH"}, {"taiwan", "TW"},     {"uk", "GB"},
    {"united kingdom", "GB"}, {"united states", "US"}, {"us", "US"}, {"usa", "US"},
};

// Folds ASCII letters only, whatever the locale; bytes of multi-byte characters pass through
// unchanged.
std::string Lower(std::string s) {
    for (char &c : s) if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return s;
}
std::string Upper(std::string s) {
    for (char &c : s) if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    return s;
}

std::string Trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    // Text that is empty or all blanks must be caught here, since substr throws when its start is
    // npos.
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool IsLetters(const std::string &s, size_t minimum, size_t maximum) {
    if (s.size() < minimum || s.size() > maximum) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

// An exact match on the whole name, with no prefixes; nullptr when no row has it.
const char *FindCode(const NamedCode *table, size_t count, const std::string &folded) {
    for (size_t i = 0; i < count; i++)
        if (folded == table[i].name) return table[i].code;
    return nullptr;
}


// "de", "de-ch", "de_CH": a tag already.
bool ParseTag(const std::string &text, std::string &tag) {
    // Only the first separator splits the text. Without one, cut is npos and the whole text is the
    // language.
    size_t cut = text.find_first_of("-_");
    std::string language = text.substr(0, cut), region = cut == std::string::npos ? "" : text.substr(cut + 1);
    if (!IsLetters(language, 2, 3)) return false;
    // A separator demands a region, so "de-" fails. A second separator or a four-letter part fails
    // too, as in "zh-Hant". Neither part is looked up in the tables: any two or three letters
    // pass.
    if (cut != std::string::npos && !IsLetters(region, 2, 3)) return false;
    tag = Lower(language);
    if (!region.empty()) tag += "-" + Upper(region);
    return true;
}

// "German" or "German (Switzerland)".
bool ParseName(const std::string &text, std::string &tag) {
    size_t open = text.find('(');
    std::string language = Lower(Trim(text.substr(0, open)));
    const char *code = FindCode(kLanguages, sizeof kLanguages / sizeof kLanguages[0], language);
    if (!code) return false;
    // Set before the region is checked, so tag means something only when the result is true.
    tag = code;
    if (open == std::string::npos) return true;
    size_t close = text.find(')', open);
    // Only blanks may follow the closing parenthesis.
    if (close == std::string::npos || Trim(text.substr(close + 1)) != "") return false;
    std::string region = Lower(Trim(text.substr(open + 1, close - open - 1)));
    const char *regionCode = FindCode(kRegions, sizeof kRegions / sizeof kRegions[0], region);
    if (!regionCode) return false;
    tag += "-";
    tag += regionCode;
    return true;
}

} // namespace

CVAPI CVSTATUS ConvertLanguageName(const char *language, char *out, WORD capacity) {
    if (!language || !out || capacity == 0) return CVERR_INVALID_ARGUMENT;
    out[0] = 0;
    std::string text = Trim(language), tag;
    if (text.empty() || !(ParseName(text, tag) || ParseTag(text, tag))) return CVERR_UNKNOWN_LANGUAGE;
    if (tag.size() > 31) return CVERR_UNKNOWN_LANGUAGE;
    // The terminator needs a place as well: "de-CH" has 5 characters and needs a capacity of 6. On
    // this and the earlier failures past the argument check, out stays an empty string.
    if (tag.size() >= capacity) return CVERR_BUFFER_TOO_SMALL;
    memcpy(out, tag.c_str(), tag.size() + 1);
    return 0;
}
