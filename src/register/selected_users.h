/* Registration of the NT users selected in the host (menu command 2). */
#ifndef DRAVU_REGISTER_SELECTED_USERS_H
#define DRAVU_REGISTER_SELECTED_USERS_H

#include <windows.h>

/* Prepares and queues each of the count (at least 1) selected users, then
 * offers the queue for registration. Prompting mode is on again at the
 * end, whatever the outcome. */
void RegisterSelectedUsers(DWORD count);
/* The choice between prompting for each user and registering at once with
 * generated passwords (DLGSELECTEDUSERS over ownerWindow). Returns 0 after
 * OK (PromptForUserInfo then holds the choice), 1 after Cancel or closing,
 * or the system error code when the dialog cannot be created. */
DWORD ChooseRegistrationMode();

#endif
