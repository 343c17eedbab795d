// Internal to the registration, policy and administration families: one
// registration as a record of inputs, and the steps both kinds of
// registration and the administration process share.
#ifndef CORVEL_REGISTRATION_INTERNAL_H
#define CORVEL_REGISTRATION_INTERNAL_H

#include "db/store.h"
#include "corvel/registration.h"
#include "corvel/policy.h"
#include "corvel/lookup.h"
#include "corvel/server.h"
#include <functional>

struct RegistrationJob {
    CVCERTCONTEXT certifier = 0;
    std::string certifierName; // canonical; used when there is no context and no ID is made
    std::string server; // registration server; "" = local
    std::string lastName, firstName, middleName, orgUnit, shortName;
    std::string alternateName, alternateOrgUnit, alternateLanguage;
    WORD mailSystem = CV_MAIL_NONE;
    DWORD quotaBytes = 0, warningBytes = 0;
    std::string mailServer, mailFile, forwardingAddress;
    std::string mailTemplate = "mail.vdt";
    std::string password;       // wiped by the caller
    std::vector<std::string> groups;
    std::string idFilePath;
    std::string internetAddress, profileName;
    WORD options = 0;
    DWORD mailIdOptions = 0;
    CVPROGRESSPROC progress = nullptr;
    char *errorDetail = nullptr; // CV_ERROR_DETAIL_SIZE bytes or NULL
    std::vector<std::string> fullNames; // further full names
    std::string internetPassword;       // wiped by the caller
    std::string internetPasswordDigest; // its digest text, made by the registrar (a server gets only this)
    std::string netUserName;
    CVNOTEHANDLE *personOut = nullptr;  // keep the person document open for the caller
};

// Scope guards that close an open database or document.
struct OpenDb {
    CVDBHANDLE handle = 0;
    ~OpenDb() { if (handle) CloseDatabase(handle); }
};
struct OpenNote {
    CVNOTEHANDLE handle = 0;
    ~OpenNote() { if (handle) CloseDocument(handle); }
};

// The whole registration of one person (see registration.h for the rules).
CVSTATUS RegisterPerson(RegistrationJob &job);

// ---- Registrations in progress (pending_registrations.cpp) ----------------------
// What one registration makes, recorded in the directory before it is made.
struct PendingRegistration {
    std::string id;        // 32 hex digits
    std::string directory; // full path of the directory (names.vdb)
    std::string canonical;
    std::string certLog, requests; // full paths of the certification log and the requests database
    std::string idFile;    // full path of the ID file it writes ("" none)
    bool wantsScratchId = false; // an ID is made: first in a scratch file beside the directory
    std::string scratchId; // full path of that scratch file
    std::string mailFile;  // full path of the mail file it makes now ("" none)
    DWORD made = 0;        // kMade* steps begun
    DWORD run = 0;         // the run whose lock it shares (0: it takes one of its own)
    HANDLE lock = INVALID_HANDLE_VALUE; // its own
};
const DWORD kMadeCertLogEntry = 1, kMadeMailRequest = 2;
// The item by which a database or document names the registration that made it.
extern const char kRegistrationMark[];

// Checks that the person's full name, short name and ID file are free and
// takes them, in one transaction (CVERR_USER_EXISTS, CVERR_SHORT_NAME_IN_USE,
// CVERR_FILE_EXISTS with a detail). p holds canonical, certLog, requests,
// idFile, wantsScratchId and mailFile; id, directory, scratchId and lock
// are filled in.
CVSTATUS BeginRegistration(RegistrationJob &job, CVDBHANDLE names, PendingRegistration &p);
// Records that a step is begun, or that a group got the person as member.
CVSTATUS NoteRegistrationStep(CVDBHANDLE names, const PendingRegistration &p, DWORD step);
CVSTATUS NoteGroupJoined(CVDBHANDLE names, const PendingRegistration &p, CVNOTEID group);
// Removes the record; done in the transaction that writes the person document.
CVSTATUS ForgetRegistration(CVDBHANDLE names, const PendingRegistration &p);
// Takes back all the record lists as made and removes the record; on a
// failure the record stays (for the next open) and detail names what stands.
CVSTATUS UndoRegistration(CVDBHANDLE names, PendingRegistration &p, std::string &detail);
// Lets go of the registration's own lock (a run's stays with the run).
void EndRegistration(PendingRegistration &p);
// TRUE when the lock file at path is held by a registration that runs.
bool RegistrationLockHeld(const std::string &path);
// TRUE when a file (or folder) of this full path exists.
bool FileThere(const std::string &path);
// The whole content of a (small) file; FALSE when it cannot be read.
bool ReadWholeFile(const std::string &path, std::string &bytes);
// Gives the complete file at from a second name, to (full paths), unless a
// file has that name already (CVERR_FILE_EXISTS); from stays as it is.
CVSTATUS PlaceNewFile(const std::string &from, const std::string &to);
// Where the mail file of a registration is built before it takes its name.
std::string MailBuildingPath(const std::string &mailFile, const std::string &id);
// Takes back the unfinished registrations of the directory whose processes
// ended, also those an open of this process gave up on before.
void TakeBackUnfinishedRegistrations(CVDBHANDLE names);
// Removes scratch and lock files beside the directory that no live
// registration owns, and databases left half made by processes that ended.
void SweepRegistrationLeftovers(CVDBHANDLE names);
// The same for a folder where registrations of other servers' directories
// wrote their scratch files (full path with trailing backslash); keep, when
// given, may claim a file (full path) that stays.
void SweepScratchLeftovers(const std::string &folder, const std::function<bool(const std::string &)> &keep);
// bytes (at most 32) random bytes in hex; s their source's status.
std::string RandomHex(DWORD bytes, CVSTATUS &s);
// The folder part of path, with its trailing separator ("" when it has none).
std::string FolderOf(const std::string &path);
// Where registration id makes a new ID in folder (trailing backslash).
std::string ScratchIdPath(const std::string &folder, const std::string &id);
// Holds, until closed, the lock that marks registration id's scratch files
// in folder as its own; INVALID_HANDLE_VALUE when it cannot be made.
HANDLE LockScratchFiles(const std::string &folder, const std::string &id);

// "server!!file", or file alone for the local server.
std::string ServerPath(const std::string &server, const std::string &file);

// A readable detail into the caller's error detail buffer (may be NULL).
void SetDetail(char *detail, const std::string &text);

// Creates a mail file from a template on a server, owned by owner (manager
// access), with quota, warning threshold and full-text index flag in its
// settings note. A file that exists already is CVERR_FILE_EXISTS; a
// template that does not exist is CVERR_NO_MAIL_TEMPLATE. Nothing of a
// mail file that could not be completed is left. detail receives a text.
// The file is built under another name and takes its own only when it is
// complete; with a registration id it is built at MailBuildingPath and
// carries the id, so that taking the registration back finds it. An open
// template handle (left open) spares opening the template again; one held
// for a run (its owner) lets the run fill from the template once while the
// template is unchanged.
CVSTATUS CreateMailFile(const std::string &server, const std::string &file, const std::string &templateName,
                        const std::string &owner, DWORD quotaBytes, DWORD warningBytes, bool fullTextIndex,
                        std::string &detail, const std::string &registrationId = std::string(),
                        CVDBHANDLE openTemplate = 0, DWORD run = 0);

// Writes a signed administration request into "admin4.vdb" of server:
// "Form"/"Type" "AdminRequest", "ProxyAction", "ProxyAuthor" (the identity
// in use), then the (name, value) items given, each a text.
CVSTATUS FileAdminRequest(const std::string &server, const char *action,
                          const std::vector<std::pair<std::string, std::string>> &items);

// Note identifiers of a view's documents whose key is `key` ("" with all
// entries: every document of the view).
CVSTATUS LookupNoteIds(const std::string &server, const char *view, const std::string &key,
                       std::vector<CVNOTEID> &ids);

// The "MailTemplate" of a registration profile ("" when it names none);
// CVERR_NO_PROFILE when there is no profile of that name.
CVSTATUS ProfileMailTemplate(const std::string &server, const std::string &profile, std::string &templateName);

// Note identifiers of the documents of an open database whose "Form" is
// form (case ignored). Policies and profiles are few and in no view: one
// pass over the documents finds them.
CVSTATUS FindDocumentsByForm(CVDBHANDLE db, const char *form, std::vector<CVNOTEID> &ids);

// The first text of an item ("" when absent).
std::string ItemText(CVNOTEHANDLE note, const char *name);

// The organisation builder's registration documents: profile "Standard",
// the organisational policy of the certifier and its registration settings.
CVSTATUS AddRegistrationDefaults(Database *directory, const std::string &certifier, const std::string &server);

// A hex SHA-256 fingerprint of a raw public key blob (as GetIdKeyFingerprint).
std::string KeyFingerprint(const std::string &publicKey);

// ---- Steps of a registration (register_user.cpp) ---------------------------------
// Builds the canonical (and alternate) name under certifier, refusing bad parts.
CVSTATUS CheckNames(RegistrationJob &job, const std::string &certifier, std::string &canonical,
                    std::string &alternate);
bool WantsId(const RegistrationJob &job);
bool WantsMailFile(const RegistrationJob &job);
// A path of the caller's: absolute, or relative to the data directory.
std::string LocalFilePath(const std::string &path);
// Makes the folders above the file at the full path file (mail_file.cpp).
void MakeParentFolders(const std::string &file);
// The ID, made in the scratch file the record names and, when the record
// names an ID file too, placed at that path (CVERR_FILE_EXISTS when a file
// is there). The scratch file stays until the person is written: it is
// what tells a take-back that the file at the path is the registration's.
struct NewId {
    std::string path;     // the scratch file this registration wrote ("" until it has)
    std::string bytes;    // for the person document
    std::string fingerprint;
};
CVSTATUS CreateUserId(RegistrationJob &job, const std::string &canonical, const std::string &certifier,
                      const PendingRegistration &pending, NewId &id);
void RemoveId(NewId &id);
std::string InternetPasswordDigest(const std::string &password, CVSTATUS &s);
CVSTATUS WriteCertLogEntry(RegistrationJob &job, const std::string &canonical, const std::string &certifier,
                           const NewId &id, const PendingRegistration &pending);
// Adds the person to each group of the job: what failed, as a detail ("" none).
std::string JoinGroups(RegistrationJob &job, CVDBHANDLE names, const PendingRegistration &pending,
                       const std::string &canonical);
// Writes the person document and removes the record of the registration
// in one transaction; the document stays open in person.
CVSTATUS CommitPerson(RegistrationJob &job, CVDBHANDLE names, const std::string &canonical,
                      const std::string &alternate, const std::string &mailServer, const NewId &id,
                      const PendingRegistration &pending, CVNOTEHANDLE &person);
// Takes back what a registration made after a failure s; reported: the
// status becomes "rolled back" with a detail naming what failed.
CVSTATUS TakeBackRegistration(RegistrationJob &job, CVDBHANDLE names, PendingRegistration &pending, CVSTATUS s,
                              bool reported, const char *what);
std::string StatusText(CVSTATUS s);
// Files the request to create job's mail file later, under the registration's id.
CVSTATUS FileMailFileRequest(const RegistrationJob &job, const std::string &canonical,
                             const std::string &registration);
// The local server's name, read once for the job's run ("" none).
std::string LocalServerName(const RegistrationJob &job);
// Keeps db open until the caller closes the person document note, which closes db with it.
void KeepDirectoryFor(CVNOTEHANDLE note, CVDBHANDLE db);
// TRUE when the database at full was made by the registration of this id.
bool MadeBy(const std::string &full, const std::string &id);
// A mail file at full that a registration made for owner (her name has
// manager access) is marked as made by the registration of id instead:
// TRUE when it was such a file.
bool TakeOverMailFile(const std::string &full, const std::string &owner, const std::string &id);

// ---- Registration on other servers (remote_registration.cpp, held_registrations.cpp)
// TRUE when the job needs a server other than this one: its registration
// server, or the mail server of a mail file made now.
bool RegistersRemotely(const RegistrationJob &job);
// The registration of canonical when RegistersRemotely: names checked and
// taken, the mail file made and the person written by their servers, the
// ID made here. Statuses and guarantees as RegisterPerson's.
CVSTATUS RegisterRemotely(RegistrationJob &job, const std::string &certifier, const std::string &canonical,
                          const std::string &shown);

// What a registration server holds for one client connection (or this
// process, for its own directory): registrations reserved and not yet
// finished, and mail files made and not yet kept. Whatever is still held
// when the holder ends is taken back.
struct RegistrationHolds;
// owner: the run whose databases are used (a certifier context), 0 for one of its own.
RegistrationHolds *NewRegistrationHolds(DWORD owner);
void EndRegistrationHolds(RegistrationHolds *holds);
// Checks the rights the registration needs and that the names are free,
// and takes them: id receives the registration's id. detail: CV_ERROR_DETAIL_SIZE bytes.
CVSTATUS HoldReservation(RegistrationHolds *holds, RegistrationJob &job, const std::string &certifier,
                         std::string &id, char *detail);
// The mail file of held registration id, made on this server as
// HoldMailFile makes it; one that cannot be made at all (fatal) takes the
// registration back.
CVSTATUS HoldRegistrationMailFile(RegistrationHolds *holds, const std::string &id, bool &fatal, std::string &detail);
// Certification log entry, groups and person document of a held
// registration, with the internet password's digest ("" none); problems
// receives what failed of the groups.
CVSTATUS FinishHeldRegistration(RegistrationHolds *holds, const std::string &id, const NewId &newId,
                                const std::string &internetPasswordDigest, std::string &problems, CVNOTEID *person,
                                char *detail);
void DropHeldRegistration(RegistrationHolds *holds, const std::string &id);
// The job's mail file made from its template on this server. For a
// registration held here (registration id given) it is that
// registration's; else it is held under mailId until kept or dropped.
// fatal: the template is missing or cannot be opened (nothing may go on).
// A mail file of another server's registration (hub and its id given) is
// recorded as not yet confirmed (see TakeBackUnconfirmedMailFiles).
CVSTATUS HoldMailFile(RegistrationHolds *holds, const RegistrationJob &job, const std::string &canonical,
                      const std::string &registrationId, std::string &mailId, bool &fatal, std::string &detail,
                      const std::string &hub = std::string(), const std::string &hubRegistration = std::string());
// The mail files held under these ids belong to persons written: their
// records of not being confirmed go.
void ConfirmMailFiles(RegistrationHolds *holds, const std::vector<std::string> &mailIds);
// Kept: it stays when the holder ends, but can still be dropped (a
// registration that fails after all); CVERR_NOTE_NOT_FOUND when it is not held.
CVSTATUS KeepMailFile(RegistrationHolds *holds, const std::string &mailId);
void DropMailFile(RegistrationHolds *holds, const std::string &mailId);

// The same asked of another server over its connection (net/remote_registration.cpp),
// with the detail a server gives. A server name the client does not know
// is CVERR_NOT_A_SERVER, as its lookup says. connection: the number of the
// connection the server holds the registration or mail file for (set by
// RemoteReserve and RemoteMailFile); the requests after them go on it.
// meanwhile runs while the server takes the names or makes the mail file
// (not when the request could not be sent); it must ask nothing of that
// server.
CVSTATUS RemoteReserve(const std::string &server, const RegistrationJob &job, const std::string &certifier,
                       std::string &id, char *detail, DWORD &connection, const std::function<void()> &meanwhile);
CVSTATUS RemoteFinish(const std::string &server, DWORD connection, const std::string &id, const NewId &newId,
                      const std::string &internetPasswordDigest, std::string &problems, CVNOTEID *person,
                      char *detail);
void RemoteDropRegistration(const std::string &server, DWORD connection, const std::string &id);
// The mail file's request names the registration it is for (hub, its
// id) and confirms the mail files of persons written since (confirmed).
CVSTATUS RemoteMailFile(const std::string &server, DWORD &connection, const RegistrationJob &job,
                        const std::string &canonical, const std::string &hub, const std::string &hubRegistration,
                        const std::vector<std::string> &confirmed, std::string &mailId, bool &fatal,
                        std::string &detail, const std::function<void()> &meanwhile);
CVSTATUS RemoteKeepMailFile(const std::string &server, DWORD connection, const std::string &mailId, bool keep);
CVSTATUS RemoteRegistrationMailFile(const std::string &server, DWORD connection, const std::string &id, bool &fatal,
                                    std::string &detail, const std::function<void()> &meanwhile);


// ---- What a hub knows of its registrations, and the mail files other
// servers made for them (kept_mail_files.cpp, pending_registrations.cpp)
// A registration's outcome as its registration server tells it: still
// going (its record stands), completed (its certification log entry is
// there: she was written), or never completed (neither: taken back, or
// never begun here).
enum RegistrationOutcome : WORD { kOutcomeUnknown = 0, kOutcomeRunning, kOutcomeCompleted, kOutcomeNeverCompleted };
// The outcome of each registration id of this server's directory names,
// read with its certification log certLog.
CVSTATUS RegistrationOutcomes(CVDBHANDLE names, CVDBHANDLE certLog, const std::vector<std::string> &ids,
                              std::vector<WORD> &outcomes);
// The same with the databases of a holder of registrations.
CVSTATUS HeldRegistrationOutcomes(RegistrationHolds *holds, const std::vector<std::string> &ids,
                                  std::vector<WORD> &outcomes);
// The same asked of the registration server hub, another server.
CVSTATUS RemoteRegistrationOutcomes(const std::string &hub, const std::vector<std::string> &ids,
                                    std::vector<WORD> &outcomes);
// Records, in a file of this server's data directory (records: its open
// connection, opened at the first record and closed with
// CloseMailFileRecords), that the mail file file (as given, in the data
// directory) was made under mark for canonical, for registration
// `registration` of hub, and is not yet confirmed; and forgets the records
// of the marks confirmed (mark "": only that). One transaction.
CVSTATUS RecordMailFiles(sqlite3 *&records, const std::string &mark, const std::string &file,
                         const std::string &canonical, const std::string &hub, const std::string &registration,
                         const std::vector<std::string> &confirmed);
inline void CloseMailFileRecords(sqlite3 *&records) {
    sqlite3_close(records);
    records = nullptr;
}
// The server task's part: asks the hubs about the mail files recorded for
// longer than the grace age (setting UnconfirmedMailFileSeconds, default
// ten minutes), and takes back each whose registration never completed
// and that nobody has written to since; what it keeps in doubt stays
// recorded and is asked about again. The records are read and the files
// settled inside serving, the section that serves one client request at a
// time; the hubs are asked outside it. log receives a line for each file
// taken back or kept in doubt.
void TakeBackUnconfirmedMailFiles(CRITICAL_SECTION *serving, const std::function<void(const std::string &)> &log);

#endif
