#include "core/account_names.h"

#include <string.h>

#include "core/records.h"
#include "dialogs/dialog_support.h"
#include "res/resource.h"
#include "session/password_scramble.h"

#define FULL_NAME_LIMIT 100 /* characters */

static void ClearPerAccountFields(SessionSettings *settings)
{
    PerUserBlock &user = settings->user;
    memset(user.fullName, 0, sizeof user.fullName);
    memset(user.lastName, 0, sizeof user.lastName);
    memset(user.firstName, 0, sizeof user.firstName);
    memset(user.accountName, 0, sizeof user.accountName);
    memset(user.wideAccountName, 0, sizeof user.wideAccountName);
    memset(user.middleName, 0, sizeof user.middleName);
    memset(user.title, 0, sizeof user.title);
    memset(user.alternateName, 0, sizeof user.alternateName);
    memset(user.alternateOrgUnit, 0, sizeof user.alternateOrgUnit);
    memset(user.idFilePath, 0, sizeof user.idFilePath);
    memset(user.mailFilePath, 0, sizeof user.mailFilePath);
    memset(user.internetAddress, 0, sizeof user.internetAddress);
    memset(user.forwardingAddress, 0, sizeof user.forwardingAddress);
    WipePassword(user.userPassword, sizeof user.userPassword);
    WipePassword(user.internetPassword, sizeof user.internetPassword);
    WipePassword(settings->passwordConfirmation, sizeof settings->passwordConfirmation);
    WipePassword(settings->internetPasswordConfirmation, sizeof settings->internetPasswordConfirmation);
    user.userFlags = 0;
    user.ntPasswordPending = 0;
    user.memberRegistrationFlag = 0;
}

WORD PrepareAccountNames(const WCHAR *accountName, const WCHAR *fullName)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (!settings)
        return IDS_NO_ACCOUNT_NAME;
    ClearPerAccountFields(settings);
    PerUserBlock &user = settings->user;
    if (!accountName || accountName[0] == 0)
        return IDS_NO_ACCOUNT_NAME;
    if (!TakeAccountName(accountName, user)) {
        ClearPerAccountFields(settings);
        return IDS_NO_ACCOUNT_NAME;
    }
    if (fullName && fullName[0]) {
        if (!WideToClientText(fullName, user.fullName, sizeof user.fullName) || !FullNameFits(user.fullName)) {
            user.fullName[0] = 0;
            return IDS_FULL_NAME_TOO_LONG;
        }
        return 0;
    }
    CopyField(user.lastName, user.accountName);
    CopyField(user.fullName, user.lastName);
    return 0;
}

bool TakeAccountName(const WCHAR *accountName, PerUserBlock &user)
{
    /* A name that cannot be carried over exactly is not taken at all: a
     * changed name could be another person's account. */
    if (!accountName || accountName[0] == 0 || wcslen(accountName) >= sizeof user.wideAccountName / sizeof(WCHAR) ||
        !WideToClientText(accountName, user.accountName, sizeof user.accountName))
        return false;
    wcscpy(user.wideAccountName, accountName);
    return true;
}

bool FullNameFits(const char *fullName)
{
    return ClientTextCharacters(fullName) <= FULL_NAME_LIMIT;
}

void NoteUserQueued()
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (settings && settings->pendingCount < settings->pendingLimit)
        ++settings->pendingCount;
    SetStateBits(PendingRegistrations);
    extensionGlobals.runOffered = 0;
}
