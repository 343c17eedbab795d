/* Passwords held in memory are kept scrambled, so that a memory dump or a
 * stray copy of a record shows no password as typed. */
#ifndef DRAVU_SESSION_PASSWORD_SCRAMBLE_H
#define DRAVU_SESSION_PASSWORD_SCRAMBLE_H

#include <windows.h>

/* A scrambled field: length byte, seven random digits, the password and a
 * terminator. A password has at most 64 characters (what its edit takes);
 * the field holds them in up to 247 bytes, all that the length byte can
 * count, which is every character outside the few of four bytes. */
#define PASSWORD_FIELD_SIZE 256
#define PASSWORD_MAX_LENGTH 64
#define PASSWORD_MAX_BYTES 247

/* field holds PASSWORD_FIELD_SIZE bytes with a plain, zero-terminated
 * password (cut at PASSWORD_MAX_BYTES); it is scrambled in place. An empty password
 * leaves an empty field. */
void ScramblePassword(char *field);
/* The reverse, in place: field ends holding the plain password. An empty
 * field stays empty. */
void UnscramblePassword(char *field);

/* The plain password of a scrambled field, into plain (PASSWORD_FIELD_SIZE
 * bytes), leaving the field as it is. Wipe plain with WipePassword after use. */
void RevealPassword(const char *field, char *plain);
/* Copies a plain password into field, scrambled. */
void StorePassword(char *field, const char *plain);
/* Clears a password buffer so that the compiler cannot drop the clearing. */
void WipePassword(char *buffer, size_t size);

#endif
