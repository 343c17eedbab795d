// The library's own texts: one for every status it returns, and the few
// numbered texts callers load from it. Append new entries in number order;
// the build refuses a table out of order.
//
// Texts whose number lies above 0x3FFF are looked up by their exact number
// only; no status may equal such a number's low 14 bits (33366 -> 598).
#include "core/internal.h"
#include "corvel.h"

namespace {

// One row of the table: a number and the text that FindStatusText hands out for it. The rows are
// compile-time constants, so the checks below can read them during the build, and lookups need no
// lock and no setup. The text is a string literal of this module: whoever receives the pointer
// must neither free nor change it.
struct StatusText {
    // All 16 bits are kept, because a row may use the two bits above CV_STATUS_MASK as part of its
    // number.
    WORD number;
    const char *text;
};

// The order is that of the numeric values, not of names or topics, because FindExact halves this
// array and would miss a row out of place. Adjacent literals join into one text, so a text split
// over two source lines carries its own space at the break.
constexpr StatusText kStatusTexts[] = {
    {CVERR_FILE_NOT_FOUND, "File does not exist"},
    {CVERR_NO_MEMORY, "Insufficient memory"},
    {CVERR_INVALID_ARGUMENT, "Invalid argument"},
    {CVERR_BUFFER_TOO_SMALL, "The result does not fit in the space provided"},
    {CVERR_NOT_INITIALIZED, "The Corvel client has not been initialized"},
    {CVERR_NO_SETTINGS, "The Corvel client settings file corvel.ini does not exist (beside the client library, or "
                        "where CORVEL_INI says)"},
    {CVERR_INI_WRITE, "The Corvel client settings (corvel.ini) could not be written"},
    {CVERR_THREAD, "A new thread could not be started"},
    {CVERR_INI_UNREADABLE, "The Corvel client settings file corvel.ini cannot be read: it is locked, not "
                           "permitted, a folder, or larger than 1 MB"},
    {CVERR_INI_EMPTY, "The Corvel client settings file corvel.ini is empty"},
    {CVERR_INI_NO_SECTION, "The Corvel client settings file corvel.ini has no [Corvel] section"},
    {CVERR_INI_NO_DIRECTORY, "The Corvel client settings file corvel.ini names no data directory: Directory= is "
                             "missing or empty in its [Corvel] section"},
    {CVERR_INI_PATH_TOO_LONG, "The path of the Corvel client settings file corvel.ini, or of the data directory "
                              "it names, is too long"},
    {CVERR_INI_DIRECTORY_MISSING, "The data directory that Directory= in corvel.ini names does not exist"},
    {CVERR_INI_DIRECTORY_NOT_FOLDER, "The data directory that Directory= in corvel.ini names is a file, not a "
                                     "folder"},
    {CVERR_INI_KEY_FILE_MISSING, "The ID file that KeyFileName= in corvel.ini names does not exist"},
    {CVERR_INI_KEY_FILE_BAD, "The file that KeyFileName= in corvel.ini names is not a Corvel ID file, is damaged, "
                             "or its name is not a valid file name"},
    {CVERR_NO_POLICY_SETTINGS, "No policy settings apply"},
    {CVERR_NO_ACCESS, "You are not authorized to access this database"},
    {CVERR_NO_WRITE_ACCESS, "You are not authorized to write to this database"},
    {CVERR_BAD_TIME_TEXT, "Unable to interpret the time or date (expected YYYY-MM-DD or YYYY-MM-DD HH:MM:SS)"},
    {CVERR_BAD_TIME_VALUE, "The time or date is not valid"},
    {CVERR_INVALID_HANDLE, "Invalid or closed handle"},
    {CVERR_FILE_EXISTS, "The file exists already"},
    {CVERR_INVALID_PATH, "The path contains characters that are not allowed in a file name"},
    {CVERR_NOTE_NOT_FOUND, "Document has been deleted or does not exist"},
    {CVERR_DATABASE_IO, "The database could not be read or written"},
    {CVERR_ITEM_TOO_LARGE, "The item is too large"},
    {CVERR_NO_SUCH_ITEM, "The document has no such item"},
    {CVERR_NO_MORE_ENTRIES, "No more entries"},
    {CVERR_NOT_ENCRYPTABLE, "The document cannot be encrypted without a Corvel ID in use"},
    {CVERR_RESERVED_NAME, "The name is reserved by Windows for a device (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to "
                          "LPT9, also with an extension) and cannot name a file"},
    {CVERR_UNKNOWN_VIEW, "The directory has no view of this name"},
    {CVERR_LOOKUP_TOO_LARGE, "The lookup found more than can be returned at once"},
    {CVERR_NOT_AN_ID_FILE, "The file is not a Corvel ID file, or it is damaged"},
    {CVERR_ID_LOCKED, "The Corvel ID has not been unlocked with its password"},
    {CVERR_NO_IDENTITY, "No Corvel ID is in use (KeyFileName is not set)"},
    {CVERR_NOT_A_CERTIFIER, "The ID file is not a certifier ID"},
    {CVERR_ID_EXPIRED, "The Corvel ID has expired"},
    {CVERR_BAD_ID_ITEM, "Unknown ID or client information item"},
    {CVERR_NO_CA_CERTIFIER, "The server holds no certifier of this name for the CA process"},
    {CVERR_NO_DIGEST_KEY, "The Corvel client settings have no valid password digest key"},
    {CVERR_CRYPTO, "A cryptographic operation failed"},
    {CVERR_PROMPT_BUSY, "The password was not asked for"},
    {CVERR_ID_ITERATIONS, "The key derivation count of the ID is below the least the settings allow "
                          "(IdMinimumIterations in corvel.ini) or above 500000"},
    {CVERR_ID_PASSWORD_TOO_SHORT, "The ID password is shorter than the organisation allows"},
    {CVERR_NOT_A_SERVER, "The name is not a Corvel server of the directory"},
    {CVERR_NO_LOCAL_SERVER, "No Corvel server is installed on this computer"},
    {CVERR_USER_EXISTS, "A person of this name is already registered"},
    {CVERR_SHORT_NAME_IN_USE, "The short name is already in use by another person"},
    {CVERR_BAD_NAME_CHARACTERS, "The name contains a character that a hierarchical name cannot hold"},
    {CVERR_NO_LAST_NAME, "A last name is required to register a person"},
    {CVERR_NO_MAIL_TEMPLATE, "The mail file template does not exist"},
    {CVERR_REGISTRATION_ROLLED_BACK, "The registration failed and nothing of the user was kept"},
    {CVERR_REGISTRATION_INCOMPLETE, "The registration failed and could not be completely undone"},
    {CVERR_NO_CERTIFIER, "No certifier is available for the registration"},
    {CVERR_NAME_TOO_LONG, "The name is too long"},
    {CVERR_NO_PROFILE, "The registration profile does not exist"},
    {CVERR_UNKNOWN_LANGUAGE, "The language is not known"},
    {CVERR_NO_SUCH_POLICY, "The policy does not exist in the directory"},
    {CVERR_POLICY_EXISTS, "A policy or settings document of this name already exists"},
    {CVERR_NOT_A_DATABASE, "File is not a database"},
    {CVERR_WRONG_PASSWORD, "Wrong password. (Passwords are case sensitive.)"},
    {CVERR_NO_DELETE_ACCESS, "You are not authorized to delete documents from this database"},
    {CVERR_SERVER_NOT_RESPONDING, "Server not responding"},
    {CVERR_NETWORK, "Network error: the server could not be reached"},
    {CVERR_PARTIAL_REGISTRATION, "The user was registered, but part of the registration could not be completed"},
    {CVERR_NT_PASSWORD_TOO_SHORT, "The password is shorter than the Windows NT minimum password length"},
    {CVERR_NT_ACCESS_DENIED, "Access to the Windows NT account was denied"},
    {CVERR_NT_NO_PDC, "The primary domain controller of the Windows NT domain could not be found"},
    {CVERR_NT_NO_SUCH_USER, "The Windows NT user does not exist"},
    {CVERR_NT_OTHER, "The Windows NT account operation failed"},
    {CVTEXT_ADMIN_REQUEST_COMMENT, "Requested from the Windows NT User Manager extension"},
};

// Taken from the array itself, so a new row is counted by the search and by both checks without a
// number to update.
constexpr size_t kStatusTextCount = sizeof kStatusTexts / sizeof kStatusTexts[0];

// Comparing each row with the one before it is enough: if every neighbouring pair rises, the whole
// table rises.
constexpr bool IsSortedAndUnique() {
    for (size_t i = 1; i < kStatusTextCount; ++i) {
        // Equal numbers are refused as well as falling ones: 5, 7, 7 fails at the second 7. With a
        // number held twice, the search would return whichever row it probed first.
        if (kStatusTexts[i - 1].number >= kStatusTexts[i].number) return false;
    }
    return true;
}
// FindExact relies on this and does not test it at run time: with a row out of place it could
// return null for a number that is in the table.
static_assert(IsSortedAndUnique(), "status texts must be in ascending number order, each number once");

// A status with flag bits would otherwise show the text of a numbered text.
constexpr bool HighTextsShadowNoStatus() {
    // Holds each high number against the whole table. The nested loops run in the compiler, so
    // their cost is build time only.
    for (size_t i = 0; i < kStatusTextCount; ++i) {
        // Masking leaves a number up to the mask unchanged, so without this skip such a row would
        // match itself in the inner loop and fail the check.
        if (kStatusTexts[i].number <= CV_STATUS_MASK) continue;
        for (size_t j = 0; j < kStatusTextCount; ++j) {
            // 33366 is 0x8256, and the mask leaves 0x0256, which is 598. Status 598 carrying the
            // flag 0x8000 is also 33366, so with both rows present the exact search would give
            // that status the wrong text.
            if (kStatusTexts[j].number == (kStatusTexts[i].number & CV_STATUS_MASK)) return false;
        }
    }
    return true;
}
static_assert(HighTextsShadowNoStatus(), "a text above 0x3FFF has the low bits of a status");

// Binary search for exactly this number, flag bits included; null when no row has it. A table of
// fewer than 128 rows takes at most seven probes.
const char *FindExact(WORD number) {
    size_t low = 0, high = kStatusTextCount;
    // A row with the number, if there is one, lies at low or later and before high. Each pass
    // drops at least the middle row, so the loop ends.
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (kStatusTexts[middle].number == number) return kStatusTexts[middle].text;
        // The middle row is already compared, so low moves past it, while high is exclusive and
        // may stop on it. With low 2 and high 3 the middle is 2, and either branch leaves an empty
        // range.
        if (kStatusTexts[middle].number < number) low = middle + 1;
        else high = middle;
    }
    return nullptr;
}

}  // namespace

// Finds the text in up to two searches, the exact number first and then the number without its
// flag bits.
const char *FindStatusText(WORD number) {
    // The exact search has to come first: masking at once would turn 33366 into 598, and a text
    // with a high number could never be found.
    const char *text = FindExact(number);
    // A status may carry the two high flag bits; its low 14 bits name it.
    if (!text && number > CV_STATUS_MASK) text = FindExact(number & CV_STATUS_MASK);
    // Still null when neither form of the number has a row, so callers have to test for it.
    return text;
}
