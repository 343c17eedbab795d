// Minimum password length and the NT half of the common password.
#include "register/nt_password.h"

#include <lm.h>
#include <string.h>

#include <corvel.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"

namespace {

// NT takes at most 14 characters; one more shows that a password is longer.
const WORD kNtPasswordChars = 15;
const size_t kNtPasswordMaxLength = 14;
const WORD kPasswordProbeChars = 66;

// Password copies on the stack are wiped when they go out of scope.
struct WipedPassword {
    WCHAR text[kPasswordProbeChars];
    WipedPassword() { text[0] = L'\0'; }
    ~WipedPassword() { SecureZeroMemory(text, sizeof text); }
};

struct NetBuffer {
    LPBYTE data;
    NetBuffer() : data(NULL) {}
    ~NetBuffer() {
        if (data != NULL)
            NetApiBufferFree(data);
    }
};

} // namespace

LPCWSTR FocusComputer() {
    if (extensionGlobals.focusIsLocal || extensionGlobals.focusDcName[0] == L'\0')
        return NULL;
    return extensionGlobals.focusDcName;
}

WORD MapNtPasswordResult(DWORD windowsResult) {
    switch (windowsResult) {
    case NERR_Success:
        return 0;
    case ERROR_ACCESS_DENIED:
        return CVERR_NT_ACCESS_DENIED;
    case NERR_UserNotFound:
        return CVERR_NT_NO_SUCH_USER;
    case NERR_NotPrimary:
    case NERR_DCNotFound:
        return CVERR_NT_NO_PDC;
    case NERR_PasswordTooShort:
        return CVERR_NT_PASSWORD_TOO_SHORT;
    default:
        return CVERR_NT_OTHER;
    }
}

void ReadMinimumPasswordLength() {
    if (extensionGlobals.sessionSettings == NULL)
        return;
    NetBuffer modals;
    if (NetUserModalsGet(FocusComputer(), 0, &modals.data) != NERR_Success || modals.data == NULL)
        return;
    const USER_MODALS_INFO_0 *info = reinterpret_cast<const USER_MODALS_INFO_0 *>(modals.data);
    extensionGlobals.sessionSettings->minPasswordLength = static_cast<WORD>(info->usrmod0_min_passwd_len);
}

WORD SetNtPassword(const WCHAR *accountName) {
    return SetNtPasswordOn(FocusComputer(), accountName);
}

WORD SetNtPasswordOn(LPCWSTR computer, const WCHAR *accountName) {
    if (computer != NULL && computer[0] == L'\0')
        computer = NULL;
    if (extensionGlobals.sessionSettings == NULL || accountName == NULL || accountName[0] == L'\0')
        return CVERR_NT_OTHER;
    // NetUserSetInfo takes the record's name as writable text.
    WCHAR name[sizeof(PerUserBlock::wideAccountName) / sizeof(WCHAR)];
    if (wcslen(accountName) >= sizeof name / sizeof name[0])
        return CVERR_NT_NO_SUCH_USER;
    wcscpy(name, accountName);

    // A password NT would take only in part is refused whole: setting its
    // first 14 characters would leave NT and Corvel with different ones.
    WipedPassword password;
    if (!ClientToWideText(extensionGlobals.sessionSettings->user.userPassword, password.text, kPasswordProbeChars) ||
        wcslen(password.text) > kNtPasswordMaxLength)
        return CVERR_NT_OTHER;
    static_assert(kNtPasswordChars == kNtPasswordMaxLength + 1, "NT password buffer");

    NetBuffer current;
    NET_API_STATUS result = NetUserGetInfo(computer, name, 1, &current.data);
    if (result == NERR_Success && current.data != NULL) {
        // Level 1 writes every field it carries, so everything but the
        // password goes back as it was read.
        USER_INFO_1 update = *reinterpret_cast<const USER_INFO_1 *>(current.data);
        update.usri1_name = name;
        update.usri1_password = password.text;
        update.usri1_password_age = 0;
        result = NetUserSetInfo(computer, name, 1, reinterpret_cast<LPBYTE>(&update), NULL);
        SecureZeroMemory(&update, sizeof update);
    }
    return MapNtPasswordResult(result);
}
