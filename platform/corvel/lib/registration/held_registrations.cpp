// The registration server's side of a registration made from another
// process: the names are checked and taken, and later the certification
// log entry, groups and person document written, in the same steps as a
// registration of this process. Between the two the server holds the
// registration for its client, as a registrar holds its lock file: its
// lock is this process's, and a client that goes (its connection ends,
// however it ends) has whatever it still held taken back.
#include "registration/registration_internal.h"
#include "net/remote.h"
#include <memory>
#include <stdio.h>

namespace {

struct HeldRegistration {
    RegistrationJob job; // as reserved; holds no password
    std::string certifier, canonical, alternate;
    PendingRegistration pending;
};

struct HeldMail {
    std::string id, full;
    bool kept = false; // stays when the holder ends, unless dropped before
    bool earlier = false; // made for an earlier registration of the person: never removed here
};

// Owners of held databases that are no certifier context: the high bit
// keeps them apart from handles.
volatile LONG g_lastOwner = 0;

const char kTakenBack[] = "The registration was taken back by its server when the connection to it was lost";

bool MayCreateDocuments(CVDBHANDLE handle) {
    WORD level = CV_ACCESS_NONE;
    GetDatabaseAccess(handle, &level, nullptr);
    return level >= CV_ACCESS_AUTHOR || level == CV_ACCESS_DEPOSITOR;
}

} // namespace

struct RegistrationHolds {
    DWORD owner = 0;
    bool ownOwner = false;
    std::vector<std::unique_ptr<HeldRegistration>> registrations;
    std::vector<HeldMail> mails;
    // Mail files whose records of not being confirmed are to go: of persons
    // written, and those taken back here.
    std::vector<std::string> forget;
    sqlite3 *mailRecords = nullptr;     // where the mail files made for other servers' registrations are recorded

    HeldRegistration *Find(const std::string &id) {
        for (auto &r : registrations)
            if (r->pending.id == id) return r.get();
        return nullptr;
    }
    // Lets go of a registration finished or taken back.
    void Release(HeldRegistration *r) {
        EndRegistration(r->pending);
        for (size_t i = 0; i < registrations.size(); i++)
            if (registrations[i].get() == r) registrations.erase(registrations.begin() + (ptrdiff_t)i--);
    }
};

namespace {

CVSTATUS Open(RegistrationHolds *holds, const char *file, CVDBHANDLE &handle) {
    return HoldDatabase(holds->owner, file, &handle);
}

// Records a mail file made for another server's registration (mark "":
// none), with the confirmations the holder was given since it last did.
void Record(RegistrationHolds *holds, const std::string &mark, const std::string &file, const std::string &canonical,
            const std::string &hub, const std::string &registration) {
    if (RecordMailFiles(holds->mailRecords, mark, file, canonical, hub, registration, holds->forget) == 0)
        holds->forget.clear();
}

// Removes a mail file held and not kept, when it is still the one made here.
void TakeBack(RegistrationHolds *holds, const HeldMail &m) {
    if (m.earlier || !FileThere(m.full) || !MadeBy(m.full, m.id)) return;
    RemoveDatabaseFiles(m.full);
    holds->forget.push_back(m.id);
}


} // namespace

RegistrationHolds *NewRegistrationHolds(DWORD owner) {
    RegistrationHolds *holds = new (std::nothrow) RegistrationHolds;
    if (!holds) return nullptr;
    holds->owner = owner;
    if (!owner) {
        holds->owner = 0x80000000u | (DWORD)InterlockedIncrement(&g_lastOwner);
        holds->ownOwner = true;
    }
    return holds;
}

void EndRegistrationHolds(RegistrationHolds *holds) {
    if (!holds) return;
    while (!holds->registrations.empty()) DropHeldRegistration(holds, holds->registrations.back()->pending.id);
    for (const HeldMail &m : holds->mails)
        if (!m.kept) TakeBack(holds, m);
    if (!holds->forget.empty()) Record(holds, "", "", "", "", "");
    CloseMailFileRecords(holds->mailRecords);
    if (holds->ownOwner) ReleaseHeldDatabases(holds->owner);
    delete holds;
}

CVSTATUS HoldReservation(RegistrationHolds *holds, RegistrationJob &job, const std::string &certifier,
                         std::string &id, char *detail) {
    id.clear();
    job.errorDetail = detail;
    SetDetail(detail, "");
    std::unique_ptr<HeldRegistration> r(new (std::nothrow) HeldRegistration);
    if (!r) return CVERR_NO_MEMORY;
    r->certifier = certifier;
    if (CVSTATUS s = CheckNames(job, certifier, r->canonical, r->alternate)) return s;
    std::string shown = Abbreviated(r->canonical);
    // The holder's run: its databases and what it read once.
    job.certifier = holds->owner;
    CVDBHANDLE names = 0, log = 0;
    bool opened = false;
    CVSTATUS s = HoldDatabase(holds->owner, "names.vdb", &names, &opened);
    if (s) {
        SetDetail(detail, "The directory cannot be opened");
        return s;
    }
    // The rights a registration needs, checked before anything is made:
    // refused as a registration that could not write its documents is.
    if (!MayCreateDocuments(names)) {
        SetDetail(detail, "The person document could not be written (" + StatusText(CVERR_NO_WRITE_ACCESS) +
                              "); nothing of " + shown + " was kept");
        return CVERR_REGISTRATION_ROLLED_BACK;
    }
    s = Open(holds, "certlog.vdb", log);
    if (s == 0 && !MayCreateDocuments(log)) s = CVERR_NO_WRITE_ACCESS;
    if (s) {
        SetDetail(detail, "The certification log entry could not be written (" + StatusText(s) + "); nothing of " +
                              shown + " was kept");
        return CVERR_REGISTRATION_ROLLED_BACK;
    }
    // What ended registrations and processes left is taken back when the
    // holder opens the directory, as a local run does.
    if (opened) {
        TakeBackUnfinishedRegistrations(names);
        SweepRegistrationLeftovers(names);
    }
    PendingRegistration &p = r->pending;
    p.canonical = r->canonical;
    if ((s = ResolveDatabasePath("certlog.vdb", p.certLog)) != 0 ||
        (s = ResolveDatabasePath("admin4.vdb", p.requests)) != 0)
        return s;
    // A mail file of this server is this registration's, taken back with it.
    bool mailHere = job.mailServer.empty() || SameServerName(job.mailServer, LocalServerName(job));
    if (WantsMailFile(job) && (job.options & CV_REG_MAIL_FILE_NOW) && mailHere) {
        if ((s = ResolveDatabasePath(job.mailFile.c_str(), p.mailFile)) != 0) {
            SetDetail(detail, "The mail file name " + job.mailFile + " cannot be used: " + StatusText(s));
            return s;
        }
    }
    // The registrar files the request for a later mail file with this
    // registration's id: taking it back removes the request too.
    p.made = kMadeCertLogEntry;
    if (WantsMailFile(job) && (job.options & CV_REG_MAIL_FILE_LATER)) p.made |= kMadeMailRequest;
    if ((s = BeginRegistration(job, names, p)) != 0 && !opened &&
        (s == CVERR_USER_EXISTS || s == CVERR_SHORT_NAME_IN_USE || s == CVERR_FILE_EXISTS)) {
        // The name may be held by a registration that ended since.
        TakeBackUnfinishedRegistrations(names);
        SetDetail(detail, "");
        s = BeginRegistration(job, names, p);
    }
    if (s) return s;
    r->job = job;
    r->job.errorDetail = nullptr;
    r->job.progress = nullptr;
    r->job.personOut = nullptr;
    id = p.id;
    holds->registrations.push_back(std::move(r));
    return 0;
}

CVSTATUS HoldRegistrationMailFile(RegistrationHolds *holds, const std::string &id, bool &fatal, std::string &detail) {
    HeldRegistration *r = holds->Find(id);
    if (!r) {
        fatal = true;
        detail = kTakenBack;
        return CVERR_NETWORK;
    }
    std::string mailId;
    CVSTATUS s = HoldMailFile(holds, r->job, r->canonical, id, mailId, fatal, detail);
    if (s && fatal) DropHeldRegistration(holds, id);
    return s;
}

CVSTATUS FinishHeldRegistration(RegistrationHolds *holds, const std::string &id, const NewId &newId,
                                const std::string &internetPasswordDigest, std::string &problems, CVNOTEID *person,
                                char *detail) {
    problems.clear();
    if (person) *person = 0;
    SetDetail(detail, "");
    HeldRegistration *r = holds->Find(id);
    if (!r) {
        // Its connection broke since, and the server took it back.
        SetDetail(detail, kTakenBack);
        return CVERR_NETWORK;
    }
    RegistrationJob &job = r->job;
    job.errorDetail = detail;
    job.internetPasswordDigest = internetPasswordDigest;
    CVDBHANDLE names = 0;
    CVSTATUS s = Open(holds, "names.vdb", names);
    if (s == 0) s = WriteCertLogEntry(job, r->canonical, r->certifier, newId, r->pending);
    if (s) {
        s = TakeBackRegistration(job, names, r->pending, s, true, "The certification log entry could not be written");
        holds->Release(r);
        return s;
    }
    problems = JoinGroups(job, names, r->pending, r->canonical);
    std::string mailServer = job.mailServer;
    if (mailServer.empty() && job.mailSystem != CV_MAIL_INTERNET && job.mailSystem != CV_MAIL_NONE)
        mailServer = LocalServerName(job);
    CVNOTEHANDLE note = 0;
    s = CommitPerson(job, names, r->canonical, r->alternate, mailServer, newId, r->pending, note);
    if (s) s = TakeBackRegistration(job, names, r->pending, s, true, "The person document could not be written");
    else TestStopPoint("after-person");
    if (note) {
        if (person) *person = GetDocumentId(note);
        CloseDocument(note);
    }
    job.errorDetail = nullptr;
    holds->Release(r);
    return s;
}

void DropHeldRegistration(RegistrationHolds *holds, const std::string &id) {
    HeldRegistration *r = holds->Find(id);
    if (!r) return;
    CVDBHANDLE names = 0;
    if (Open(holds, "names.vdb", names) == 0) {
        // What cannot be taken back now stays recorded for the next open.
        std::string stands;
        UndoRegistration(names, r->pending, stands);
    }
    holds->Release(r);
}

void ConfirmMailFiles(RegistrationHolds *holds, const std::vector<std::string> &mailIds) {
    holds->forget.insert(holds->forget.end(), mailIds.begin(), mailIds.end());
}

CVSTATUS HoldMailFile(RegistrationHolds *holds, const RegistrationJob &job, const std::string &canonical,
                      const std::string &registrationId, std::string &mailId, bool &fatal, std::string &detail,
                      const std::string &hub, const std::string &hubRegistration) {
    mailId.clear();
    fatal = false;
    detail.clear();
    std::string mark = registrationId;
    if (!mark.empty() && !holds->Find(mark)) {
        detail = kTakenBack;
        fatal = true;
        return CVERR_NETWORK;
    }
    CVDBHANDLE templ = 0;
    CVSTATUS s = Open(holds, job.mailTemplate.c_str(), templ);
    if (s) {
        fatal = true;
        bool missing = (s & CV_STATUS_MASK) == CVERR_FILE_NOT_FOUND;
        detail = "The mail file template " + job.mailTemplate + (missing ? " does not exist" : " cannot be opened");
        return missing ? (CVSTATUS)CVERR_NO_MAIL_TEMPLATE : s;
    }
    if (mark.empty()) {
        CVSTATUS r;
        if ((mark = RandomHex(16, r)).empty() || r) return CVERR_NO_MEMORY;
    }
    s = CreateMailFile("", job.mailFile, job.mailTemplate, canonical, job.quotaBytes, job.warningBytes,
                       (job.mailIdOptions & CV_MAILID_FULL_TEXT_INDEX) != 0, detail, mark, templ);
    HeldMail held;
    if (!registrationId.empty() || (s && s != CVERR_FILE_EXISTS) || ResolveDatabasePath(job.mailFile.c_str(), held.full)) {
        if (!holds->forget.empty()) Record(holds, "", "", "", "", "");
        return s;
    }
    // One a registration made for her that was never completed (her names
    // were free for this one) is hers: an earlier registrar went before it
    // wrote her person. Marked as this one's, so that the earlier one, if
    // it is still going, no longer takes it away.
    if (s && (held.earlier = TakeOverMailFile(held.full, canonical, mark))) {
        s = 0;
        detail.clear();
    }
    if (s == 0) {
        held.id = mark;
        holds->mails.push_back(held);
        mailId = mark;
    }
    // Until its registration's hub is known to have written her, the
    // file is recorded as one that may be nobody's; one that was there
    // before this registration is never taken back.
    bool record = s == 0 && !held.earlier && !hub.empty() && !hubRegistration.empty();
    if (record || !holds->forget.empty())
        Record(holds, record ? mark : std::string(), job.mailFile, canonical, hub, hubRegistration);
    return s;
}

CVSTATUS KeepMailFile(RegistrationHolds *holds, const std::string &mailId) {
    for (HeldMail &m : holds->mails)
        if (m.id == mailId) {
            m.kept = true;
            return 0;
        }
    return CVERR_NOTE_NOT_FOUND;
}

void DropMailFile(RegistrationHolds *holds, const std::string &mailId) {
    for (size_t i = 0; i < holds->mails.size(); i++) {
        const HeldMail &m = holds->mails[i];
        if (m.id != mailId) continue;
        TakeBack(holds, m);
        holds->mails.erase(holds->mails.begin() + (ptrdiff_t)i--);
    }
}

CVSTATUS HeldRegistrationOutcomes(RegistrationHolds *holds, const std::vector<std::string> &ids,
                                  std::vector<WORD> &outcomes) {
    CVDBHANDLE names = 0, log = 0;
    CVSTATUS s = Open(holds, "names.vdb", names);
    if (s == 0) s = Open(holds, "certlog.vdb", log);
    if (s == 0) return RegistrationOutcomes(names, log, ids, outcomes);
    outcomes.assign(ids.size(), kOutcomeUnknown);
    return s;
}
