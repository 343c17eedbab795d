/* The names of a new user's files: the mail file on the mail server and the
 * ID file, worked out from the mail/ID options and the NT account name. */
#ifndef DRAVU_REGISTER_FILE_NAMING_H
#define DRAVU_REGISTER_FILE_NAMING_H

#include <windows.h>

/* Capacity of the working mail file name (mailFileName). */
#define MAIL_FILE_NAME_SIZE 257

/* Completes the working name in place (MAIL_FILE_NAME_SIZE bytes) into the
 * mail file name of account: an empty name or a directory gets
 * account + ".vdb" appended, a name ending in a point gets "vdb", a full
 * file name stays. defaultDirectory is the text of 13058. Returns false
 * when the result does not fit (name unchanged). */
bool CompleteMailFileName(char *name, const char *account, const char *defaultDirectory);

/* ChooseMailFileName: no name that can be a file was given (13118 shown). */
#define MAIL_FILE_NAME_UNUSABLE 2

/* Works out a mail file name for account that does not exist yet on the
 * mail server (mailServerPath, or the data directory when local), asking the
 * administrator for another name while it does, or while the name cannot
 * be a file at all. The name is completed in workingName (mailFileName).
 * Returns 0 when it can be used, 1 when the mail file cannot be created
 * under any name the administrator accepted, MAIL_FILE_NAME_UNUSABLE when
 * the administrator gave no name that can be a file. */
WORD ChooseMailFileName(char *workingName, const char *account, DWORD mailServerIsLocal);
/* Reduces the working name to its directory for the next user. */
void ResetMailFileName(char *workingName);
/* Runs the mail file name dialog over ownerWindow: on OK mailFileName holds
 * the new name, on Cancel it is empty. */
void AskMailFileName();

/* Sets idFilePath for the account in the per-user block: empty unless ID
 * files are stored in a file (registrationFlags 0x0040); a complete path the
 * administrator chose stays. */
void BuildIdFilePath();
/* Turns idFilePath as chosen in the mail/ID options into idFileDirectory.
 * Returns 0, or 1 after 13108 when its directory does not exist. */
WORD SetIdFileDirectory(HWND owner);

/* True when name can stand as one part of a path: not empty, not "." or
 * "..", and without separators, a drive colon or characters Windows refuses
 * in file names. */
bool IsPlainFileNamePart(const char *name);

#endif
