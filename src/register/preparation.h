/* Preparation of one NT user for registration: everything the registration
 * run needs is gathered into the per-user block of SessionSettings, checked,
 * asked for in prompting mode, and the block is stored in the queue. */
#ifndef DRAVU_REGISTER_PREPARATION_H
#define DRAVU_REGISTER_PREPARATION_H

#include <windows.h>

#include "res/resource.h"

/* The administrator cancelled the new user information dialog. */
#define PREPARATION_CANCELLED IDS_CANCEL_REMAINING

/* For the account whose names PrepareAccountNames has just read. With
 * setNtPasswordNow (a newly created account) a common password is set on
 * the NT account at once. Returns 0 when the user was queued (the caller
 * counts it), 13137 when the administrator cancelled, else the refusal,
 * already shown. */
WORD PrepareUserRegistration(BOOL setNtPasswordNow);
/* The names and passwords of the user, typed in prompting mode or generated
 * otherwise, and their checks. Same flag and results. */
WORD CheckUserInput(BOOL setNtPasswordNow);

/* The mail system code the registration takes for a mail type index. */
WORD MailSystemCode(WORD mailTypeIndex);

#endif
