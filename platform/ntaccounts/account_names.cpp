#include "account_names.h"

#include <cwchar>

namespace {

enum NameVerdict { NameGood, NameEmpty, NameBad };

NameVerdict JudgeName(LPCWSTR name, size_t maxLength) {
    if (!name || !*name) return NameEmpty;
    size_t length = std::wcslen(name);
    if (length > maxLength) return NameBad;
    bool onlyDotsAndSpaces = true;
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = name[i];
        if (c < 32 || std::wcschr(L"\"/\\[]:|<>+=;,?*", c)) return NameBad;
        if (c != L'.' && c != L' ') onlyDotsAndSpaces = false;
    }
    return onlyDotsAndSpaces ? NameBad : NameGood;
}

} // namespace

void SetParmError(LPDWORD parm_err, DWORD parmNumber) {
    if (parm_err) *parm_err = parmNumber;
}

NET_API_STATUS CheckUserName(LPCWSTR name, LPDWORD parm_err) {
    switch (JudgeName(name, MaxUserNameLength)) {
    case NameGood: return NERR_Success;
    case NameEmpty: SetParmError(parm_err, USER_NAME_PARMNUM); return ERROR_INVALID_PARAMETER;
    default: return NERR_BadUsername;
    }
}

NET_API_STATUS CheckGroupName(LPCWSTR name, DWORD parmNumber, LPDWORD parm_err) {
    if (JudgeName(name, GNLEN) == NameGood) return NERR_Success;
    SetParmError(parm_err, parmNumber);
    return ERROR_INVALID_PARAMETER;
}
