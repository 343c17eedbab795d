/* The registration run: registers the queued users one by one on the run
 * thread of the run dialog. */
#ifndef DRAVU_REGISTER_REGISTRATION_RUN_H
#define DRAVU_REGISTER_REGISTRATION_RUN_H

#include <windows.h>

/* Takes the queued users from the front and registers each, writing the
 * progress and the result into the run dialog and failures into the event
 * log. Returns 0 when every taken user was handled, 13124 when a stop was
 * requested, or the client status of a failed password store (that user
 * and the ones after it stay queued). */
WORD RunRegistration();

#endif
