/* Passwords the extension makes: generated ones for users registered
 * without prompts, and the digest text of an internet password. */
#ifndef DRAVU_REGISTER_GENERATED_PASSWORD_H
#define DRAVU_REGISTER_GENERATED_PASSWORD_H

#include <windows.h>

/* Characters of the digest text "(" + 32 hexadecimal digits + ")". */
#define INTERNET_DIGEST_TEXT_LENGTH 34

/* Two random 16-bit numbers from the client's cryptographic source as
 * decimal text, joined (2 to 10 digits), into destination (capacity bytes,
 * always terminated). */
void GeneratePassword(char *destination, WORD capacity);

/* The digest text of the password (length bytes) into output, which is
 * cleared over capacity first. Returns 0, CVERR_BUFFER_TOO_SMALL when
 * capacity cannot hold the text, or the client's status; on failure output
 * is not touched. */
WORD HashInternetPassword(const char *password, WORD length, char *output, WORD capacity);

#endif
