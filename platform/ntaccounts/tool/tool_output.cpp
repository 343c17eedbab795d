/*
 * Writes the tool's lines as UTF-8, turns status codes into sentences and reads a line of UTF-8
 * input. Both print functions go through one writer, which adds the line end and flushes, so
 * normal output and errors appear in the order they were printed. Reading keeps to plain bytes up
 * to the line end and converts them in one go.
 */
#include "tool_output.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

void WriteUtf8(FILE *stream, const std::wstring &text) {
    // Plain line feeds, so output reads the same on either side of Wine.
    static bool binary = false;
    // Done once, before the first write; in text mode the C runtime would turn each "\n" into
    // "\r\n".
    if (!binary) {
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
        binary = true;
    }
    // The first call only measures. The length is passed explicitly, so the size has no room for a
    // terminator, and none reaches the output.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
    std::string utf8(size, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], size, nullptr,
                            nullptr);
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

struct KnownStatus {
    NET_API_STATUS status;
    const wchar_t *text;
};

const KnownStatus KnownStatuses[] = {
    {ERROR_ACCESS_DENIED, L"access denied: the computer denies changes"},
    {ERROR_BAD_NETPATH, L"the computer cannot be found (no such computer file)"},
    {ERROR_INVALID_PARAMETER, L"a parameter is not valid"},
    {ERROR_INVALID_PASSWORD, L"the password is not correct"},
    {ERROR_ALREADY_EXISTS, L"the computer exists already"},
    {ERROR_PATH_NOT_FOUND, L"NTACCOUNTS_DIR does not name a folder"},
    {ERROR_ALIAS_EXISTS, L"the local group exists already"},
    {ERROR_NO_SUCH_ALIAS, L"the local group does not exist"},
    {ERROR_MEMBER_IN_ALIAS, L"the account is already a member of the local group"},
    {ERROR_MEMBER_NOT_IN_ALIAS, L"the account is not a member of the local group"},
    {ERROR_NO_SUCH_MEMBER, L"the member does not exist"},
    {ERROR_INVALID_MEMBER, L"a local group cannot be a member of a local group"},
    {ERROR_BUSY, L"the computer file is busy"},
    {NERR_BadUsername, L"the user name is not valid (at most 20 characters, none of \"/\\[]:|<>+=;,?*)"},
    {NERR_GroupNotFound, L"the group does not exist"},
    {NERR_UserNotFound, L"the user does not exist"},
    {NERR_GroupExists, L"a group of that name exists already"},
    {NERR_UserExists, L"a user of that name exists already"},
    {NERR_NotPrimary, L"passwords can be set only on the primary domain controller"},
    {NERR_UserInGroup, L"the user is already a member of the group"},
    {NERR_UserNotInGroup, L"the user is not a member of the group"},
    {NERR_PasswordTooShort, L"the password is shorter than the computer's minimum"},
    {NERR_PasswordTooLong, L"the password is too long"},
    {NERR_InvalidDatabase, L"the computer file is damaged or not an account database"},
    {NERR_InvalidComputer, L"not a valid computer name"},
};

} // namespace

void PrintLine(const std::wstring &text) {
    WriteUtf8(stdout, text);
}

void PrintError(const std::wstring &text) {
    WriteUtf8(stderr, text);
}

// The number is added even to known texts. A status missing from the table, say 1234, gives "the
// call failed (1234)".
std::wstring StatusText(NET_API_STATUS status) {
    const wchar_t *text = L"the call failed";
    for (const KnownStatus &known : KnownStatuses)
        if (known.status == status) text = known.text;
    return std::wstring(text) + L" (" + std::to_wstring(status) + L")";
}

// An empty line succeeds with an empty string; only input that ends before its first byte fails. A
// last line without a line end is accepted.
bool ReadInputLine(std::wstring *line) {
    std::string bytes;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n') bytes += static_cast<char>(c);
    if (c == EOF && bytes.empty()) return false;
    // Input with Windows line ends leaves a carriage return, which would otherwise become part of
    // a password.
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    line->assign(size, L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &(*line)[0], size);
    // The line may be a password, so the bytes are overwritten once converted.
    SecureZeroMemory(&bytes[0], bytes.size());
    return true;
}
