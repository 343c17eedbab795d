/* The certifier that registrations certify with: its verification, the
 * default certificate expiration date, and the file browser for ID files. */
#ifndef DRAVU_SESSION_CERTIFIER_H
#define DRAVU_SESSION_CERTIFIER_H

#include <windows.h>
#include <corvel.h>

/* Capacity of the path fields BrowseIdFile fills (terminator included). */
#define ID_PATH_CAPACITY 256
/* Characters of an expiration date text; its field holds one more. */
#define EXPIRATION_TEXT_LENGTH 80

/* Modes of BrowseIdFile. */
enum BrowseIdMode : WORD {
    BrowseCertifierId = 1,
    BrowseUserIdFolder = 2,
    BrowseAdminId = 3
};

/* The certifier dialogs. Return 13101 (after showing it) when the certifier
 * is still unverified when the dialog closes, else 0. */
WORD ChooseCertifier(HWND owner);
WORD ChooseCertifierForPolicy(HWND owner);

/* Opens the certifier ID at path with certifierPassword and makes the
 * result certifierContext. With mustMatchPolicy the certifier has to be
 * policyCertifierName (13201). Returns 0, or the status already shown. */
WORD VerifyCertifier(HWND owner, const char *path, BOOL mustMatchPolicy);
/* Gives up verifiedCertifierContext; while queued users refer to it
 * (CertifierInUse) it stays alive as certifierContext. */
void GiveUpVerifiedCertifier();
/* Answers the client's prompt with certifierPassword. */
CVSTATUS CertifierPasswordHook(CVPROMPTRECORD *record);

/* text holds EXPIRATION_TEXT_LENGTH + 1 bytes. A text with a date is
 * converted into date; otherwise both get the default (two years from now).
 * Returns 1, or 0 after showing 13077. */
int ParseExpirationDate(HWND owner, char *text, CVTIMEDATE *date);

/* The common file dialog for an ID file; path (ID_PATH_CAPACITY bytes,
 * client character set) is the start and receives the choice. Mode
 * BrowseUserIdFolder also sets userIdFolder. Returns 1 when a file was
 * chosen, 0 when cancelled. */
int BrowseIdFile(HWND owner, char *path, WORD mode);
/* The client's data directory followed by "\ids\people" and, when given,
 * "\" and subdirectory; output always terminated. */
void DefaultIdDirectory(const char *subdirectory, char *output, WORD capacity);
/* True when path (client character set) names an existing directory. */
bool DirectoryExists(const char *path);
/* Appends a backslash unless folder (capacity bytes) ends with one. */
void EndWithBackslash(char *folder, size_t capacity);

/* 0 when path names an existing file, else 13096. */
WORD CheckFileExists(const char *path);

#endif
