// Registration with a registration server or mail server that is another
// Corvel server. The registration server checks and takes the names, and
// at the end writes the certification log entry, the groups and the person
// document in one request; the mail server makes the mail file from its
// template. What only the registrar may hold stays here: the certifier,
// the new ID's keys and its file, the user's passwords (the server gets the
// internet password's digest, which the person document holds anyway).
//
// Until the end the servers hold what they made for this client's
// connection and take it back when the connection ends unfinished, so a
// registrar that dies leaves nothing half made there. The ID file is
// written under a scratch name beside its place and takes its name only
// once the person is written.
#include "registration/registration_internal.h"
#include "net/remote.h"
#include "id/id_file.h"
#include <algorithm>
#include <stdio.h>

namespace {

// A server of the registration: another one, reached over the network, or
// this process for its own directory or mail files.
struct Side {
    std::string remote; // the server's name when it is another
    DWORD connection = 0; // the connection to it that holds what it made
    RegistrationHolds *holds = nullptr;
};

// The server name when it names another server than this one, else "".
std::string RemoteName(const std::string &server) {
    std::string name, file;
    return !server.empty() && SplitRemotePath(ServerPath(server, "names.vdb").c_str(), name, file) ? name
                                                                                                  : std::string();
}

bool MailNow(const RegistrationJob &job) { return WantsMailFile(job) && (job.options & CV_REG_MAIL_FILE_NOW); }

bool NetworkFailure(CVSTATUS s) {
    s &= CV_STATUS_MASK;
    return s == CVERR_SERVER_NOT_RESPONDING || s == CVERR_NETWORK || s == CVERR_NOT_A_SERVER;
}

// meanwhile: the registrar's own work, done while another server takes
// the names (after them here).
CVSTATUS Reserve(Side &side, RegistrationJob &job, const std::string &certifier, std::string &id, char *detail,
                 const std::function<void()> &meanwhile) {
    if (!side.remote.empty()) return RemoteReserve(side.remote, job, certifier, id, detail, side.connection, meanwhile);
    CVSTATUS s = HoldReservation(side.holds, job, certifier, id, detail);
    if (s == 0) meanwhile();
    return s;
}

CVSTATUS Finish(Side &side, const std::string &id, const NewId &newId, const std::string &digest,
                std::string &problems, CVNOTEID *person, char *detail) {
    return side.remote.empty()
               ? FinishHeldRegistration(side.holds, id, newId, digest, problems, person, detail)
               : RemoteFinish(side.remote, side.connection, id, newId, digest, problems, person, detail);
}

void Drop(Side &side, const std::string &id) {
    if (side.remote.empty()) DropHeldRegistration(side.holds, id);
    else RemoteDropRegistration(side.remote, side.connection, id);
}

// Mail files of persons written, by the mail server that made them, for
// it to hear with the next mail file asked of it: until then it keeps them
// recorded as perhaps nobody's.
SRWLOCK g_confirmLock = SRWLOCK_INIT;
const size_t kMostConfirmed = 1000; // in one request
std::vector<std::pair<std::string, std::string>> g_confirmed; // (server folded, mail id)

std::vector<std::string> TakeConfirmed(const std::string &server) {
    std::string key = FoldCase(Abbreviated(server));
    std::vector<std::string> ids;
    AcquireSRWLockExclusive(&g_confirmLock);
    for (size_t i = 0; i < g_confirmed.size() && ids.size() < kMostConfirmed; i++)
        if (g_confirmed[i].first == key) {
            ids.push_back(g_confirmed[i].second);
            g_confirmed.erase(g_confirmed.begin() + (ptrdiff_t)i--);
        }
    ReleaseSRWLockExclusive(&g_confirmLock);
    return ids;
}

void Confirm(Side &side, const std::string &mailId) {
    if (side.remote.empty()) {
        ConfirmMailFiles(side.holds, {mailId});
        return;
    }
    AcquireSRWLockExclusive(&g_confirmLock);
    g_confirmed.emplace_back(FoldCase(Abbreviated(side.remote)), mailId);
    ReleaseSRWLockExclusive(&g_confirmLock);
}

// The mail file made now: on the registration server as part of the
// registration whose id is given, taken back with it; else on a mail
// server of its own, held there under mailId until kept or dropped.
// meanwhile: run while another server makes it (not here, nor when the
// request could not be sent).
// hub and hubRegistration: the registration server of a mail file made on
// a server of its own, and the registration's id there, by which that
// server can later ask whether it completed.
CVSTATUS MakeMail(Side &side, const std::string &registration, const RegistrationJob &job,
                  const std::string &canonical, const std::string &hub, const std::string &hubRegistration,
                  std::string &mailId, bool &fatal, std::string &detail, const std::function<void()> &meanwhile) {
    if (!registration.empty())
        return side.remote.empty() ? HoldRegistrationMailFile(side.holds, registration, fatal, detail)
                                   : RemoteRegistrationMailFile(side.remote, side.connection, registration, fatal,
                                                                detail, meanwhile);
    if (side.remote.empty())
        return HoldMailFile(side.holds, job, canonical, std::string(), mailId, fatal, detail, hub, hubRegistration);
    std::vector<std::string> confirmed = TakeConfirmed(side.remote);
    return RemoteMailFile(side.remote, side.connection, job, canonical, hub, hubRegistration, confirmed, mailId,
                          fatal, detail, meanwhile);
}

CVSTATUS KeepOrDropMail(Side &side, const std::string &mailId, bool keep) {
    if (!side.remote.empty()) return RemoteKeepMailFile(side.remote, side.connection, mailId, keep);
    if (keep) return KeepMailFile(side.holds, mailId);
    DropMailFile(side.holds, mailId);
    return 0;
}

struct HoldsCloser {
    RegistrationHolds *holds = nullptr;
    ~HoldsCloser() { EndRegistrationHolds(holds); }
};

// After the answer to the last request was lost: whether the registration
// server has the person that request wrote (the one with the new ID's key,
// or of her name when no ID was made). 1 yes (person receives her note),
// 0 no, -1 the server cannot tell now.
int PersonWritten(const RegistrationJob &job, const std::string &canonical, const NewId &id, CVNOTEID &person) {
    std::string key = canonical + '\0';
    CVHANDLE result = 0;
    if (LookupNames(job.server.c_str(), 0, "($Users)", 1, key.c_str(), 2, "PublicKey\0$$NoteID\0", &result))
        return -1;
    const void *block = LockMemory(result);
    WORD count = 0;
    const void *k = block ? NextLookupName(block, nullptr, &count) : nullptr;
    int written = block ? 0 : -1;
    for (const void *m = k && count ? NextLookupMatch(block, k, nullptr) : nullptr; m && written != 1;
         m = NextLookupMatch(block, k, m)) {
        char fingerprint[80] = "", note[16] = "";
        GetLookupItemText(m, 0, 0, fingerprint, sizeof fingerprint);
        GetLookupItemText(m, 1, 0, note, sizeof note);
        if (id.fingerprint == fingerprint) {
            written = 1;
            person = (CVNOTEID)strtoul(note, nullptr, 10);
        }
    }
    if (block) UnlockMemory(result);
    FreeMemory(result);
    return written;
}

// A scratch ID a registrar that ended left stays when the registration
// server has its person with its key (she was written before the file
// could take its name) or cannot say now: it may be her only ID.
bool IdOfWrittenPerson(const RegistrationJob &job, const std::string &file) {
    static const char kId[] = ".id";
    if (file.size() < sizeof kId || file.compare(file.size() - (sizeof kId - 1), sizeof kId - 1, kId) != 0)
        return false; // half written
    IdState id;
    if (LoadIdFile(file, id)) return false;
    NewId key;
    key.fingerprint = KeyFingerprint(id.publicKey);
    std::string owner = id.owner;
    WipeId(id);
    CVNOTEID person = 0;
    return PersonWritten(job, owner, key, person) != 0;
}

// Once a process, what registrars that ended left in a folder where this
// one writes scratch IDs.
SRWLOCK g_sweptLock = SRWLOCK_INIT;
std::vector<std::string> g_swept;

void SweepOnce(const RegistrationJob &job, const std::string &folder) {
    std::string key = FoldCase(folder);
    AcquireSRWLockExclusive(&g_sweptLock);
    bool first = std::find(g_swept.begin(), g_swept.end(), key) == g_swept.end();
    if (first) g_swept.push_back(key);
    ReleaseSRWLockExclusive(&g_sweptLock);
    if (first) SweepScratchLeftovers(folder, [&job](const std::string &file) { return IdOfWrittenPerson(job, file); });
}

struct LockCloser {
    HANDLE lock = INVALID_HANDLE_VALUE;
    ~LockCloser() {
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    }
};

} // namespace

bool RegistersRemotely(const RegistrationJob &job) {
    return !RemoteName(job.server).empty() || (MailNow(job) && !RemoteName(job.mailServer).empty());
}

CVSTATUS RegisterRemotely(RegistrationJob &job, const std::string &certifier, const std::string &canonical,
                          const std::string &shown) {
    auto progress = [&job](const std::string &text) {
        if (job.progress) job.progress(text.c_str());
    };
    // The sides: a mail server not named is the registration server.
    HoldsCloser local;
    Side registration, mailOnly;
    registration.remote = RemoteName(job.server);
    bool mailNow = MailNow(job);
    bool mailWithRegistration = job.mailServer.empty();
    if (!mailWithRegistration) {
        mailOnly.remote = RemoteName(job.mailServer);
        mailWithRegistration = !registration.remote.empty() && SameServerName(mailOnly.remote, registration.remote);
    }
    Side &mail = mailWithRegistration ? registration : mailOnly;
    if (registration.remote.empty() || (mailNow && mail.remote.empty())) {
        if (!(local.holds = NewRegistrationHolds(job.certifier))) return CVERR_NO_MEMORY;
        registration.holds = mailOnly.holds = local.holds;
    }

    std::string target, scratch;
    if (job.options & CV_REG_ID_IN_FILE) {
        if (job.idFilePath.empty()) {
            SetDetail(job.errorDetail, "No path was given for the ID file");
            return CVERR_INVALID_ARGUMENT;
        }
        target = LocalFilePath(job.idFilePath);
    }
    // The new ID is made under a scratch name in the folder it goes to.
    std::string scratchFolder = target.empty() ? DataDirectory() + "\\" : FolderOf(target);
    if (WantsId(job)) SweepOnce(job, scratchFolder);
    // What the servers get: no password; the internet password as its
    // digest, sent with the new ID. Making it is slow by design: it is made
    // while the registration server takes the names.
    RegistrationJob sent = job;
    sent.password.clear();
    sent.internetPassword.clear();
    sent.certifier = 0;
    std::string digest;
    CVSTATUS digestStatus = 0;
    auto makeDigest = [&job, &digest, &digestStatus]() {
        if (!job.internetPassword.empty()) digest = InternetPasswordDigest(job.internetPassword, digestStatus);
    };

    std::string id, mailId, problems;
    CVSTATUS s = Reserve(registration, sent, certifier, id, job.errorDetail, makeDigest);
    if (s) return s;
    TestStopPoint("after-reserve");
    NewId newId;
    // Everything made is taken back on a failure before the person is written.
    auto giveUp = [&](CVSTATUS status) {
        if (!id.empty()) Drop(registration, id);
        if (!mailId.empty()) KeepOrDropMail(mail, mailId, false);
        RemoveId(newId);
        return status;
    };
    if (digestStatus) return giveUp(digestStatus);
    // Checked once the names are taken, as a registration of this process checks it.
    if (!target.empty() && FileThere(target)) {
        // Another user's ID at that path would be lost for good.
        SetDetail(job.errorDetail, "The ID file " + job.idFilePath + " exists already");
        return giveUp(CVERR_FILE_EXISTS);
    }

    // The new ID, made once, while the mail file's server makes it.
    LockCloser scratchLock;
    bool idTried = !WantsId(job);
    CVSTATUS idStatus = 0;
    auto makeId = [&]() {
        if (idTried) return;
        idTried = true;
        progress("Creating the ID of " + shown);
        PendingRegistration where;
        // A workstation need not have the folders a server's settings name.
        if (!target.empty()) MakeParentFolders(target);
        // Marks the scratch file as this live registration's for any sweep.
        scratchLock.lock = LockScratchFiles(scratchFolder, id);
        if (scratchLock.lock == INVALID_HANDLE_VALUE) {
            bool noFolder = GetLastError() == ERROR_PATH_NOT_FOUND || GetLastError() == ERROR_DIRECTORY;
            SetDetail(job.errorDetail, "No ID file can be written in " + scratchFolder);
            idStatus = noFolder ? (CVSTATUS)CVERR_INVALID_PATH : (CVSTATUS)CVERR_DATABASE_IO;
            return;
        }
        where.scratchId = ScratchIdPath(scratchFolder, id);
        if ((idStatus = CreateUserId(job, canonical, certifier, where, newId)) != 0) return;
        if (target.empty()) RemoveId(newId);
        TestStopPoint("after-id");
    };

    if (mailNow) {
        // On the registration server it is the registration's own, which
        // that server takes back with it.
        progress("Creating the mail file " + job.mailFile);
        bool fatal = false;
        std::string detail;
        // The registration server by the name its mail server knows it.
        std::string hub = registration.remote.empty() ? LocalServerName(job) : registration.remote;
        CVSTATUS r = MakeMail(mail, mailWithRegistration ? id : std::string(), sent, canonical, hub, id, mailId,
                              fatal, detail, makeId);
        if (r && (fatal || NetworkFailure(r))) {
            SetDetail(job.errorDetail, detail.empty() ? "The mail server " + job.mailServer + " cannot be reached" : detail);
            return giveUp(r);
        }
        if (r) problems += (detail.empty() ? "The mail file " + job.mailFile + " could not be created: " + StatusText(r)
                                           : detail) +
                           " ";
        TestStopPoint("after-mail");
    } else if (WantsMailFile(job) && (job.options & CV_REG_MAIL_FILE_LATER)) {
        // Filed with the registration's id: taking it back removes the request.
        progress("Requesting the mail file " + job.mailFile);
        CVSTATUS r = FileMailFileRequest(job, canonical, id);
        if (r && NetworkFailure(r)) {
            SetDetail(job.errorDetail, "The request to create the mail file could not be filed");
            return giveUp(r);
        }
        if (r) problems += "The request to create the mail file could not be filed: " + StatusText(r) + " ";
    }

    makeId();
    if (idStatus) return giveUp(idStatus);

    // The mail file is kept before the person is written: a registrar that
    // goes between the two leaves a mail file nobody uses, never a person
    // without hers. It can still be dropped if the person is not written.
    if (!mailId.empty()) {
        if (CVSTATUS r = KeepOrDropMail(mail, mailId, true)) {
            SetDetail(job.errorDetail, "The mail server " + job.mailServer + " did not keep the mail file " +
                                           job.mailFile + "; nothing of " + shown + " was kept");
            return giveUp(r);
        }
        TestStopPoint("after-mail-kept");
    }

    progress("Writing the person document of " + shown);
    std::string groupProblems;
    CVNOTEID personId = 0;
    s = Finish(registration, id, newId, digest, groupProblems, &personId, job.errorDetail);
    // Broken in the call, the server may have written the person before it
    // went: asked again, it says whether it did.
    int written = s && NetworkFailure(s) ? PersonWritten(job, canonical, newId, personId) : 0;
    if (written < 0) {
        // It cannot say: nothing made here is given up, so that none of a
        // registered person is lost.
        // What was kept comes first: the detail may be cut.
        std::string kept;
        if (!newId.path.empty()) kept += "The new ID is kept in " + newId.path + ". ";
        if (!mailId.empty()) kept += "The mail file " + job.mailFile + " is kept. ";
        SetDetail(job.errorDetail, kept + "Whether " + shown + " is registered is not known: the registration server " +
                                       job.server + " did not answer");
        return s;
    }
    if (written) {
        s = 0;
        SetDetail(job.errorDetail, "");
    }
    if (s) {
        id.clear();
        return giveUp(s);
    }
    problems = groupProblems + problems;
    if (!mailId.empty()) Confirm(mail, mailId);
    TestStopPoint("after-person");
    if (!target.empty()) {
        WidePath from(newId.path), to(target);
        if (!from.ok || !to.ok || !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
            problems += "The ID file " + job.idFilePath + " appeared meanwhile; the new ID is in " + newId.path + ". ";
    }
    if (job.personOut && personId) {
        // The caller completes the person document in the directory it is in.
        CVDBHANDLE names = 0;
        CVNOTEHANDLE note = 0;
        CVSTATUS r = OpenDatabase(ServerPath(job.server, "names.vdb").c_str(), &names);
        if (r == 0) r = OpenDocument(names, personId, 0, &note);
        if (r == 0) {
            *job.personOut = note;
            KeepDirectoryFor(note, names);
        } else {
            if (names) CloseDatabase(names);
            problems += "The person document could not be opened again: " + StatusText(r) + ". ";
        }
    }
    if (!problems.empty()) {
        problems.pop_back();
        SetDetail(job.errorDetail, problems);
        return CVERR_PARTIAL_REGISTRATION;
    }
    progress(shown + " is registered");
    return 0;
}
