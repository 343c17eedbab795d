// Registration of one person: checks, ID, person document, certification
// log entry, groups and mail file, in an order that lets a failure take
// back what was written before it.
#include "registration/registration_internal.h"
#include "core/internal.h"
#include "id/id_file.h"
#include <new>
#include <stdio.h>
#include <string.h>

namespace {

// A hierarchical name is built from these parts with "/" and "="; quotes,
// angle brackets and the separators of name lists and addresses would make
// it ambiguous wherever names are written or parsed.
bool HoldsBadNameCharacter(const std::string &part) {
    for (unsigned char c : part)
        if (c < 0x20 || c == 0x7F || strchr("/\\=\"<>;,@+", c)) return true;
    return false;
}

std::string Joined(std::initializer_list<const std::string *> parts) {
    std::string out;
    for (const std::string *p : parts) {
        if (p->empty()) continue;
        if (!out.empty()) out += ' ';
        out += *p;
    }
    return out;
}

void Progress(const RegistrationJob &job, const std::string &text) {
    if (job.progress) job.progress(text.c_str());
}

} // namespace

CVSTATUS CheckNames(RegistrationJob &job, const std::string &certifier, std::string &canonical,
                    std::string &alternate) {
    const std::string *parts[] = {&job.lastName, &job.firstName, &job.middleName, &job.orgUnit,
                                  &job.shortName, &job.alternateName, &job.alternateOrgUnit};
    for (const std::string *p : parts) {
        if (HoldsBadNameCharacter(*p)) {
            SetDetail(job.errorDetail, "The name part '" + *p + "' holds a character a name cannot hold "
                                       "(/ \\ = \" < > ; , @ + or a control character)");
            return CVERR_BAD_NAME_CHARACTERS;
        }
    }
    if (job.lastName.empty()) {
        SetDetail(job.errorDetail, "A last name is needed to register a person");
        return CVERR_NO_LAST_NAME;
    }
    std::string common = Joined({&job.firstName, &job.middleName, &job.lastName});
    canonical = "CN=" + common + (job.orgUnit.empty() ? "" : "/OU=" + job.orgUnit) + "/" + certifier;
    if (!job.alternateName.empty())
        alternate = "CN=" + job.alternateName + (job.alternateOrgUnit.empty() ? "" : "/OU=" + job.alternateOrgUnit) +
                    "/" + certifier;
    if (canonical.size() > 255 || alternate.size() > 255) {
        SetDetail(job.errorDetail, "The name " + Abbreviated(canonical) + " is longer than 255 bytes");
        return CVERR_NAME_TOO_LONG;
    }
    return 0;
}

// A database the registration needs: held open for the run of its
// certifier context, else opened for this registration alone (into owned).
// A person handed to the caller keeps its own directory open.
DWORD RunOf(const RegistrationJob &job) { return job.personOut ? 0 : job.certifier; }

CVSTATUS OpenForRun(const RegistrationJob &job, const std::string &path, CVDBHANDLE &handle, OpenDb &owned,
                    bool *opened = nullptr) {
    if (opened) *opened = true;
    if (RunOf(job)) return HoldDatabase(RunOf(job), path, &handle, opened);
    CVSTATUS s = OpenDatabase(path.c_str(), &owned.handle);
    handle = owned.handle;
    return s;
}

void FreeName(void *name) { delete (std::string *)name; }

// The local server's name: read from its ID once a run.
std::string LocalServerName(const RegistrationJob &job) {
    static const char kKey[] = "local server name";
    if (RunOf(job))
        if (const std::string *held = (const std::string *)HeldObject(RunOf(job), kKey)) return *held;
    char local[256] = "";
    if (GetLocalServerName(local, sizeof local) != 0) return std::string();
    std::string *name = RunOf(job) ? new (std::nothrow) std::string(local) : nullptr;
    if (name) HoldObject(RunOf(job), kKey, name, FreeName);
    return local;
}

bool WantsId(const RegistrationJob &job) { return (job.options & (CV_REG_ID_IN_FILE | CV_REG_ID_IN_DIRECTORY)) != 0; }
bool WantsMailFile(const RegistrationJob &job) {
    return !job.mailFile.empty() && (job.options & (CV_REG_MAIL_FILE_NOW | CV_REG_MAIL_FILE_LATER)) &&
           (job.mailSystem == CV_MAIL_CORVEL || job.mailSystem == CV_MAIL_POP || job.mailSystem == CV_MAIL_IMAP);
}

// A database of the registration server as recorded for taking the
// registration back: a full path for the local server, so that any client
// finds the same file, else the network path.
std::string RecordedPath(const std::string &server, const char *file) {
    std::string path = ServerPath(server, file), full;
    return path.find("!!") == std::string::npos && ResolveDatabasePath(path.c_str(), full) == 0 ? full : path;
}

std::string LocalFilePath(const std::string &path) {
    if (path.size() > 1 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\'))) return path;
    return DataDirectory() + "\\" + path;
}

CVSTATUS CreateUserId(RegistrationJob &job, const std::string &canonical, const std::string &certifier,
                      const PendingRegistration &pending, NewId &id) {
    CVIDCREATE create = {};
    create.path = pending.scratchId.c_str();
    create.kind = CV_ID_PERSON;
    create.ownerName = canonical.c_str();
    create.issuerName = certifier.c_str();
    create.password = job.password.c_str();
    // The scratch name is the registration's own: the file is written in
    // place, and what it holds need not be read back.
    std::string bytes, publicKey;
    CVSTATUS s = CreateNewIdFile(&create, bytes, publicKey);
    if (s) {
        SetDetail(job.errorDetail, "The ID file " + (pending.idFile.empty() ? pending.scratchId : job.idFilePath) +
                                       " could not be written");
        return s;
    }
    id.path = pending.scratchId; // only now is there a file of ours to remove
    id.fingerprint = KeyFingerprint(publicKey);
    if (job.options & CV_REG_ID_IN_DIRECTORY) id.bytes.swap(bytes);
    if (pending.idFile.empty()) return 0;
    // Fails on a file that is there, however it came: another user's ID
    // at that path would be lost for good.
    s = PlaceNewFile(id.path, pending.idFile);
    if (s == CVERR_FILE_EXISTS) SetDetail(job.errorDetail, "The ID file " + job.idFilePath + " exists already");
    else if (s) SetDetail(job.errorDetail, "The ID file " + job.idFilePath + " could not be written");
    return s;
}

void RemoveId(NewId &id) {
    if (!id.path.empty()) DeleteFileW(WidePath(id.path).c_str());
    id.path.clear();
}

std::string InternetPasswordDigest(const std::string &password, CVSTATUS &s) {
    BYTE digest[16];
    s = DigestPassword(password.data(), (WORD)password.size(), digest);
    if (s) return std::string();
    std::string text = "(";
    char hex[3];
    for (BYTE b : digest) {
        snprintf(hex, sizeof hex, "%02x", b);
        text += hex;
    }
    SecureZeroMemory(digest, sizeof digest);
    return text + ")";
}

CVSTATUS SetText(CVNOTEHANDLE note, const char *name, const std::string &value) {
    return SetTextItem(note, name, value.c_str(), (WORD)value.size());
}

CVSTATUS WritePerson(RegistrationJob &job, CVDBHANDLE names, const std::string &canonical,
                     const std::string &alternate, const std::string &mailServer, const NewId &id,
                     CVNOTEHANDLE &note) {
    CVSTATUS s = CreateDocument(names, &note);
    // Each name once: a caller's full name may be the short name itself
    // (an account without a full name of its own).
    std::vector<std::string> fullNames = {canonical};
    auto addName = [&fullNames](const std::string &n) {
        if (n.empty()) return;
        for (const std::string &present : fullNames)
            if (CompareNames(n.c_str(), present.c_str(), TRUE) == 0) return;
        fullNames.push_back(n);
    };
    for (const std::string &n : job.fullNames) addName(n);
    addName(job.shortName);
    std::string packed;
    for (const std::string &n : fullNames) packed += n + '\0';
    char system[8];
    snprintf(system, sizeof system, "%u", (unsigned)job.mailSystem);
    if (s == 0) s = SetText(note, "Form", "Person");
    if (s == 0) s = SetText(note, "Type", "Person");
    if (s == 0) s = AppendItem(note, CV_ITEM_SUMMARY, "FullName", CV_TYPE_TEXT_LIST, packed.data(), (DWORD)packed.size());
    if (s == 0) s = SetText(note, "FirstName", job.firstName);
    if (s == 0) s = SetText(note, "MiddleInitial", job.middleName);
    if (s == 0) s = SetText(note, "LastName", job.lastName);
    if (s == 0) s = SetText(note, "ShortName", job.shortName);
    if (s == 0) s = SetText(note, "MailSystem", system);
    if (s == 0) s = SetText(note, "MailServer", job.mailSystem == CV_MAIL_INTERNET ? std::string() : mailServer);
    if (s == 0) s = SetText(note, "MailFile", WantsMailFile(job) ? job.mailFile : std::string());
    if (s == 0) s = SetText(note, "InternetAddress", job.internetAddress);
    if (s == 0 && !job.forwardingAddress.empty()) s = SetText(note, "MailAddress", job.forwardingAddress);
    if (s == 0) s = SetText(note, "NetUserName", job.netUserName);
    if (s == 0 && (!job.internetPassword.empty() || !job.internetPasswordDigest.empty())) {
        std::string digest = job.internetPasswordDigest.empty() ? InternetPasswordDigest(job.internetPassword, s)
                                                                : job.internetPasswordDigest;
        if (s == 0) s = SetText(note, "HTTPPassword", digest);
    }
    if (s == 0 && !id.fingerprint.empty()) s = SetText(note, "PublicKey", id.fingerprint);
    if (s == 0 && !id.bytes.empty())
        s = AppendItem(note, 0, "UserID", CV_TYPE_RAW, id.bytes.data(), (DWORD)id.bytes.size());
    if (s == 0 && !alternate.empty()) {
        s = SetText(note, "AltFullName", alternate);
        if (s == 0) s = SetText(note, "AltFullNameLanguage", job.alternateLanguage);
    }
    if (s == 0 && !job.profileName.empty()) s = SetText(note, "Profile", job.profileName);
    if (s == 0) s = UpdateDocument(note, 0);
    if (s) SetDetail(job.errorDetail, "The person document of " + Abbreviated(canonical) + " could not be written");
    return s;
}

CVSTATUS WriteCertLogEntry(RegistrationJob &job, const std::string &canonical, const std::string &certifier,
                           const NewId &id, const PendingRegistration &pending) {
    OpenDb owned;
    CVDBHANDLE log = 0;
    OpenNote entry;
    CVSTATUS s = OpenForRun(job, ServerPath(job.server, "certlog.vdb"), log, owned);
    if (s == 0) s = CreateDocument(log, &entry.handle);
    CVTIMEDATE now;
    CurrentTimeDate(&now);
    char when[32] = "";
    TimeDateToText(&now, when, sizeof when, nullptr);
    if (s == 0) s = SetText(entry.handle, "Form", "CertLogEntry");
    if (s == 0) s = SetText(entry.handle, "FullName", canonical);
    if (s == 0) s = SetText(entry.handle, "IssuedBy", certifier);
    if (s == 0) s = SetText(entry.handle, "IdKind", id.fingerprint.empty() ? "None" : "Person");
    if (s == 0) s = SetText(entry.handle, "PublicKey", id.fingerprint);
    if (s == 0) s = SetText(entry.handle, "Registrar", ActiveIdentityName());
    if (s == 0) s = SetText(entry.handle, "Certified", when);
    if (s == 0) s = SetText(entry.handle, "RegistrationId", pending.id);
    if (s == 0) s = UpdateDocument(entry.handle, 0);
    if (s) SetDetail(job.errorDetail, "The certification log entry of " + Abbreviated(canonical) + " could not be written");
    return s;
}

// Joins the group and records that in one transaction, so that taking the
// registration back removes exactly the memberships it added.
CVSTATUS AddToGroup(CVDBHANDLE names, const PendingRegistration &pending, const std::string &group,
                    const std::string &canonical) {
    Database *db = DatabaseOf(names);
    if (!db) return CVERR_INVALID_HANDLE;
    WriteTransaction write(db->sql);
    CVSTATUS s = write.Begin();
    std::vector<CVNOTEID> ids;
    if (s == 0) s = ViewMatches(db, "($RegisterGroups)", group, ids);
    if (s) return s;
    if (ids.empty()) return CVERR_NOTE_NOT_FOUND;
    OpenNote doc;
    s = OpenDocument(names, ids[0], 0, &doc.handle);
    WORD before = s == 0 ? GetTextListCount(doc.handle, "Members") : 0;
    if (s == 0) s = AppendTextListEntry(doc.handle, "Members", canonical.c_str(), (WORD)canonical.size(), FALSE);
    if (s == 0 && GetTextListCount(doc.handle, "Members") == before) return 0; // a member already
    if (s == 0) s = UpdateDocument(doc.handle, 0);
    if (s == 0) s = NoteGroupJoined(names, pending, ids[0]);
    return s ? s : write.Commit();
}

// The request that has the administration process create the mail file
// later, filed with the registration's id so that taking it back can find it.
CVSTATUS FileMailFileRequest(const RegistrationJob &job, const std::string &canonical,
                             const std::string &registration) {
    char number[3][16];
    snprintf(number[0], sizeof number[0], "%lu", (unsigned long)job.quotaBytes);
    snprintf(number[1], sizeof number[1], "%lu", (unsigned long)job.warningBytes);
    snprintf(number[2], sizeof number[2], "%d", (job.mailIdOptions & CV_MAILID_FULL_TEXT_INDEX) ? 1 : 0);
    return FileAdminRequest(job.server, CV_ADMINP_CREATE_MAIL_FILE,
                            {{"ProxyNameList", canonical},
                             {"ProxyServer", job.mailServer},
                             {"ProxyDatabasePath", job.mailFile},
                             {"ProxyMailTemplate", job.mailTemplate},
                             {"ProxyQuota", number[0]},
                             {"ProxyWarningThreshold", number[1]},
                             {"ProxyFullTextIndex", number[2]},
                             {"ProxyRegistration", registration}});
}

std::string StatusText(CVSTATUS s) {
    char text[200];
    if (LoadMessageText(nullptr, s, text, sizeof text) == 0) snprintf(text, sizeof text, "status %u", (unsigned)s);
    return text;
}

std::string JoinGroups(RegistrationJob &job, CVDBHANDLE names, const PendingRegistration &pending,
                       const std::string &canonical) {
    std::string problems;
    for (const std::string &g : job.groups) {
        CVSTATUS r = AddToGroup(names, pending, g, canonical);
        if (r == CVERR_NOTE_NOT_FOUND) problems += "The group " + g + " does not exist. ";
        else if (r) problems += "The group " + g + " could not be updated: " + StatusText(r) + ". ";
    }
    return problems;
}

// The person appears, and the record of the registration goes, in one
// transaction: a reader finds her whole or not at all.
CVSTATUS CommitPerson(RegistrationJob &job, CVDBHANDLE names, const std::string &canonical,
                      const std::string &alternate, const std::string &mailServer, const NewId &id,
                      const PendingRegistration &pending, CVNOTEHANDLE &person) {
    Database *db = DatabaseOf(names);
    if (!db) return CVERR_INVALID_HANDLE;
    WriteTransaction write(db->sql);
    CVSTATUS s = write.Begin();
    if (s == 0) s = WritePerson(job, names, canonical, alternate, mailServer, id, person);
    if (s == 0) s = ForgetRegistration(names, pending);
    TestStopPoint("before-person-commit");
    if (s == 0) s = write.Commit();
    if (s && person) {
        CloseDocument(person);
        person = 0;
    }
    return s;
}

CVSTATUS TakeBackRegistration(RegistrationJob &job, CVDBHANDLE names, PendingRegistration &pending, CVSTATUS s,
                              bool reported, const char *what) {
    std::string stands;
    if (CVSTATUS undo = UndoRegistration(names, pending, stands)) {
        SetDetail(job.errorDetail, "Registering " + Abbreviated(pending.canonical) + " failed (" + StatusText(s) +
                                       ") and " + stands + " could not be taken back: " + StatusText(undo));
        return CVERR_REGISTRATION_INCOMPLETE;
    }
    if (!reported) return s;
    SetDetail(job.errorDetail, std::string(what) + " (" + StatusText(s) + "); nothing of " +
                                   Abbreviated(pending.canonical) + " was kept");
    return CVERR_REGISTRATION_ROLLED_BACK;
}

// A person document handed to the caller needs its directory open until
// the caller closes the document, which closes the directory with it: the
// file is not held open after that.
void KeepDirectoryFor(CVNOTEHANDLE note, CVDBHANDLE db) {
    Document *doc = (Document *)ResolveHandle(HANDLE_DOCUMENT, note);
    if (doc && doc->db == db) doc->closesDatabase = true;
    else CloseDatabase(db);
}

namespace {

// A registration under way: taken back unless it finished, and its lock
// let go on every path.
struct RegistrationScope {
    CVDBHANDLE names;
    PendingRegistration &pending;
    bool finished = false;
    RegistrationScope(CVDBHANDLE directory, PendingRegistration &p) : names(directory), pending(p) {}
    ~RegistrationScope() {
        if (!finished) {
            std::string ignored;
            UndoRegistration(names, pending, ignored);
        }
        EndRegistration(pending);
    }
    void Finished() { finished = true; }
    // Takes back what was made after a failure s. reported: the caller's
    // status becomes "rolled back" with this detail; else s and its detail stand.
    CVSTATUS TakeBack(RegistrationJob &job, CVSTATUS s, bool reported, const char *what = "") {
        finished = true;
        return TakeBackRegistration(job, names, pending, s, reported, what);
    }
};

} // namespace

CVSTATUS RegisterPerson(RegistrationJob &job) {
    // One registration reads the settings once.
    SettingsPin pin;
    SetDetail(job.errorDetail, "");
    if (job.personOut) *job.personOut = 0;
    char certifier[256] = "";
    if (job.certifier) GetCertifierName(job.certifier, certifier, sizeof certifier);
    else if (!WantsId(job)) CopyBounded(certifier, sizeof certifier, job.certifierName);
    if (!*certifier) {
        SetDetail(job.errorDetail, "No certifier is available for the registration");
        return CVERR_NO_CERTIFIER;
    }
    std::string shown = Joined({&job.firstName, &job.middleName, &job.lastName});
    Progress(job, "Checking the name of " + shown);
    std::string canonical, alternate;
    if (CVSTATUS s = CheckNames(job, certifier, canonical, alternate)) return s;
    if (RegistersRemotely(job)) return RegisterRemotely(job, certifier, canonical, shown);

    OpenDb ownTemplate;
    CVDBHANDLE templ = 0;
    if (WantsMailFile(job) && (job.options & CV_REG_MAIL_FILE_NOW)) {
        CVSTATUS s = OpenForRun(job, ServerPath(job.mailServer, job.mailTemplate), templ, ownTemplate);
        if ((s & CV_STATUS_MASK) == CVERR_FILE_NOT_FOUND) {
            SetDetail(job.errorDetail, "The mail file template " + job.mailTemplate + " does not exist");
            return CVERR_NO_MAIL_TEMPLATE;
        }
        if (s) {
            SetDetail(job.errorDetail, "The mail file template " + job.mailTemplate + " cannot be opened");
            return s;
        }
    }

    std::string mailServer = job.mailServer;
    if (mailServer.empty() && job.mailSystem != CV_MAIL_INTERNET && job.mailSystem != CV_MAIL_NONE)
        mailServer = LocalServerName(job);
    PendingRegistration pending;
    pending.run = RunOf(job);
    pending.canonical = canonical;
    pending.certLog = RecordedPath(job.server, "certlog.vdb");
    pending.requests = RecordedPath(job.server, "admin4.vdb");
    if (job.options & CV_REG_ID_IN_FILE) {
        if (job.idFilePath.empty()) {
            SetDetail(job.errorDetail, "No path was given for the ID file");
            return CVERR_INVALID_ARGUMENT;
        }
        pending.idFile = LocalFilePath(job.idFilePath);
    }
    // A mail file on another server is that server's to make and to take back.
    if (WantsMailFile(job) && (job.options & CV_REG_MAIL_FILE_NOW) &&
        ServerPath(job.mailServer, job.mailFile).find("!!") == std::string::npos) {
        if (CVSTATUS r = ResolveDatabasePath(job.mailFile.c_str(), pending.mailFile)) {
            SetDetail(job.errorDetail, "The mail file name " + job.mailFile + " cannot be used: " + StatusText(r));
            return r;
        }
    }

    // Opening the directory takes back what crashed registrations left there.
    OpenDb names;
    CVDBHANDLE directory = 0;
    CVSTATUS s;
    bool opened = true;
    if ((s = OpenForRun(job, ServerPath(job.server, "names.vdb"), directory, names, &opened)) != 0) {
        SetDetail(job.errorDetail, "The directory cannot be opened");
        return s;
    }
    // What ended registrations left is taken back, and what ended processes
    // left beside the directory removed, when a run opens the directory; a
    // live registration takes its own work back itself.
    if (opened) {
        TakeBackUnfinishedRegistrations(directory);
        SweepRegistrationLeftovers(directory);
    }
    pending.wantsScratchId = WantsId(job);
    // Every registration writes a log entry: recorded with the names taken
    // rather than in a commit of its own (taking back finds none to remove
    // when it never came to be).
    pending.made = kMadeCertLogEntry;
    s = BeginRegistration(job, directory, pending);
    if (!opened && (s == CVERR_USER_EXISTS || s == CVERR_SHORT_NAME_IN_USE || s == CVERR_FILE_EXISTS)) {
        // The name or ID file may be held by a registration that ended
        // during the run.
        TakeBackUnfinishedRegistrations(directory);
        SetDetail(job.errorDetail, "");
        s = BeginRegistration(job, directory, pending);
    }
    if (s) return s;
    RegistrationScope scope(directory, pending);
    TestStopPoint("after-reserve");

    NewId id;
    if (WantsId(job)) {
        Progress(job, "Creating the ID of " + shown);
        if ((s = CreateUserId(job, canonical, certifier, pending, id)) != 0) return scope.TakeBack(job, s, false);
        if (pending.idFile.empty()) RemoveId(id);
        TestStopPoint("after-id");
    }

    Progress(job, "Writing the certification log entry of " + shown);
    s = WriteCertLogEntry(job, canonical, certifier, id, pending);
    if (s) return scope.TakeBack(job, s, true, "The certification log entry could not be written");
    TestStopPoint("after-certlog");

    std::string problems;
    if (!job.groups.empty()) {
        Progress(job, "Adding " + shown + " to groups");
        problems = JoinGroups(job, directory, pending, canonical);
        TestStopPoint("after-groups");
    }

    if (WantsMailFile(job)) {
        std::string detail;
        CVSTATUS r;
        if (job.options & CV_REG_MAIL_FILE_NOW) {
            Progress(job, "Creating the mail file " + job.mailFile);
            r = CreateMailFile(job.mailServer, job.mailFile, job.mailTemplate, canonical, job.quotaBytes,
                               job.warningBytes, (job.mailIdOptions & CV_MAILID_FULL_TEXT_INDEX) != 0, detail,
                               pending.id, templ, RunOf(job));
        } else {
            Progress(job, "Requesting the mail file " + job.mailFile);
            r = NoteRegistrationStep(directory, pending, kMadeMailRequest);
            if (r == 0) r = FileMailFileRequest(job, canonical, pending.id);
            if (r) detail = "The request to create the mail file could not be filed: " + StatusText(r);
        }
        if (r) problems += detail + " ";
        TestStopPoint("after-mail");
    }

    Progress(job, "Writing the person document of " + shown);
    OpenNote person;
    s = CommitPerson(job, directory, canonical, alternate, mailServer, id, pending, person.handle);
    if (s) return scope.TakeBack(job, s, true, "The person document could not be written");
    scope.Finished();
    RemoveId(id);
    TestStopPoint("after-person");

    if (job.personOut) {
        *job.personOut = person.handle;
        KeepDirectoryFor(person.handle, names.handle);
        person.handle = 0;
        names.handle = 0;
    }
    if (!problems.empty()) {
        problems.pop_back();
        SetDetail(job.errorDetail, problems);
        return CVERR_PARTIAL_REGISTRATION;
    }
    Progress(job, shown + " is registered");
    return 0;
}

namespace {

std::string Arg(const char *text) { return text ? std::string(text) : std::string(); }

void ListEntries(CVHANDLE list, std::vector<std::string> &out) {
    WORD count = list ? CountListEntries(list) : 0;
    for (WORD i = 0; i < count; i++) {
        char entry[256];
        if (GetListEntry(list, i, entry, sizeof entry)) out.push_back(entry);
    }
}

} // namespace

CVAPI CVSTATUS RegisterNewUser(CVCERTCONTEXT certifier, WORD version, const char *registrationServer,
                               const CVREGPERSON *person, const CVREGMAIL *mail, const char *password,
                               CVHANDLE groupList, const char *idFilePath, const char *internetAddress,
                               const char *profileName, WORD registrationOptions, DWORD mailIdOptions,
                               CVPROGRESSPROC progress, char *errorDetail, const CVREGEXTENDED *extended) {
    SetDetail(errorDetail, "");
    if (!person) return CVERR_INVALID_ARGUMENT;
    RegistrationJob job;
    job.certifier = certifier;
    job.server = Arg(registrationServer);
    job.lastName = Arg(person->lastName);
    job.firstName = Arg(person->firstName);
    job.middleName = Arg(person->middleName);
    job.orgUnit = Arg(person->orgUnit);
    job.shortName = Arg(person->shortName);
    job.alternateName = Arg(person->alternateName);
    job.alternateOrgUnit = Arg(person->alternateOrgUnit);
    job.alternateLanguage = Arg(person->alternateLanguage);
    if (mail) {
        job.mailSystem = mail->mailSystem;
        job.quotaBytes = mail->quotaBytes;
        job.warningBytes = mail->warningBytes;
        job.mailServer = Arg(mail->mailServer);
        job.mailFile = Arg(mail->mailFilePath);
        job.forwardingAddress = Arg(mail->forwardingAddress);
    }
    job.password = Arg(password);
    ListEntries(groupList, job.groups);
    job.idFilePath = Arg(idFilePath);
    job.internetAddress = Arg(internetAddress);
    job.profileName = Arg(profileName);
    job.options = registrationOptions;
    job.mailIdOptions = mailIdOptions;
    job.progress = progress;
    job.errorDetail = errorDetail;
    if (extended) {
        ListEntries(extended->fullNameList, job.fullNames);
        job.internetPassword = Arg(extended->internetPassword);
        job.netUserName = Arg(extended->networkAccountName);
    }
    if (!job.profileName.empty()) {
        // A profile may name the mail template its users get.
        std::string templateName;
        CVSTATUS s = ProfileMailTemplate(job.server, job.profileName, templateName);
        if (s) {
            SetDetail(errorDetail, "The registration profile " + job.profileName + " does not exist");
            WipeString(job.password);
            WipeString(job.internetPassword);
            return s;
        }
        if (!templateName.empty()) job.mailTemplate = templateName;
    }
    CVSTATUS s = RegisterPerson(job);
    WipeString(job.password);
    WipeString(job.internetPassword);
    return s;
}
