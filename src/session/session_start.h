/* The directory session: started by the first menu command or account event
 * that needs Corvel, ended by the unload. */
#ifndef DRAVU_SESSION_SESSION_START_H
#define DRAVU_SESSION_SESSION_START_H

#include <windows.h>

/* The session's warnings: warning box titled 13090, beep, logged. */
#define SessionWarningFlags ((WORD)0x0013)

/* Starts the client library, allocates and fills the session records,
 * reads the certifier path, opens the event source, reads the host's focus
 * and unlocks the identity in use. Returns 1 when the session has started
 * (sessionStartCount becomes 1), 0 when it could not (already shown). */
int StartSession();

#endif
