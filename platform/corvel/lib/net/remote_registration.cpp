// Registration requests between a registrar and the servers it registers
// on: the job's texts cross once, at the reservation (and to the mail
// server); the rest names the registration by its id. The internet
// password's digest crosses at the end, with the new ID, so that the
// registrar makes it while the server takes the names. Every answer carries
// the registration's status and detail, as the same step gives them here.
#include "net/wire.h"
#include "registration/registration_internal.h"

namespace {

// The job's texts, numbers and lists in one order for both ends.
std::string RegistrationJob::*const kTexts[] = {
    &RegistrationJob::lastName,       &RegistrationJob::firstName,        &RegistrationJob::middleName,
    &RegistrationJob::orgUnit,        &RegistrationJob::shortName,        &RegistrationJob::alternateName,
    &RegistrationJob::alternateOrgUnit, &RegistrationJob::alternateLanguage, &RegistrationJob::mailServer,
    &RegistrationJob::mailFile,       &RegistrationJob::forwardingAddress, &RegistrationJob::mailTemplate,
    &RegistrationJob::internetAddress, &RegistrationJob::profileName,     &RegistrationJob::netUserName};
std::vector<std::string> RegistrationJob::*const kLists[] = {&RegistrationJob::groups, &RegistrationJob::fullNames};
// More entries than any caller gives: a longer list is no request of ours.
const DWORD kMostEntries = 4096;

void PutList(Message &m, const std::vector<std::string> &list) {
    m.PutDword((DWORD)list.size());
    for (const std::string &e : list) m.PutText(e);
}

bool TakeList(Message &m, std::vector<std::string> &list) {
    DWORD n = m.Dword();
    if (n > kMostEntries) return false;
    for (DWORD i = 0; i < n && !m.bad; i++) list.push_back(m.Text());
    return !m.bad;
}

void PutJob(Message &m, const RegistrationJob &job) {
    for (auto text : kTexts) m.PutText(job.*text);
    for (auto list : kLists) PutList(m, job.*list);
    m.PutWord(job.mailSystem);
    m.PutWord(job.options);
    m.PutDword(job.quotaBytes);
    m.PutDword(job.warningBytes);
    m.PutDword(job.mailIdOptions);
}

bool TakeJob(Message &m, RegistrationJob &job) {
    for (auto text : kTexts) job.*text = m.Text();
    for (auto list : kLists)
        if (!TakeList(m, job.*list)) return false;
    job.mailSystem = m.Word();
    job.options = m.Word();
    job.quotaBytes = m.Dword();
    job.warningBytes = m.Dword();
    job.mailIdOptions = m.Dword();
    return !m.bad;
}

// A request of the registration: the transport's status, else the step's,
// with its detail. connection and meanwhile: as RemoteServerCall's.
CVSTATUS Call(const std::string &server, NetOp op, const Message &args, Message &reply, std::string &detail,
              DWORD &connection, const std::function<void()> &meanwhile = nullptr) {
    detail.clear();
    CVSTATUS s = RemoteServerCall(server, op, args, reply, &connection, meanwhile);
    if (s) {
        // The status itself is reported beside the detail: not repeated in it.
        detail = "The server " + server + " cannot be reached";
        return s;
    }
    CVSTATUS step = reply.Word();
    detail = reply.Text();
    return reply.bad ? (CVSTATUS)CVERR_NETWORK : step;
}

// The mail file and its template are files of this server's data directory.
bool Confined(const RegistrationJob &job, std::string &detail) {
    if ((job.mailFile.empty() || ConfinedPath(job.mailFile)) && ConfinedPath(job.mailTemplate)) return true;
    detail = "The mail file " + job.mailFile + " or its template " + job.mailTemplate +
             " is no file of the mail server's data directory";
    return false;
}

void SetDetailFrom(char *detail, const std::string &text) {
    if (!text.empty()) SetDetail(detail, text);
}

} // namespace

CVSTATUS RemoteReserve(const std::string &server, const RegistrationJob &job, const std::string &certifier,
                       std::string &id, char *detail, DWORD &connection, const std::function<void()> &meanwhile) {
    Message args, reply;
    args.PutText(certifier);
    PutJob(args, job);
    std::string text;
    connection = 0;
    CVSTATUS s = Call(server, NET_REG_RESERVE, args, reply, text, connection, meanwhile);
    WipeString(args.bytes);
    SetDetailFrom(detail, text);
    if (s) return s;
    id = reply.Text();
    return reply.Done() && !id.empty() ? (CVSTATUS)0 : (CVSTATUS)CVERR_NETWORK;
}

CVSTATUS RemoteFinish(const std::string &server, DWORD connection, const std::string &id, const NewId &newId,
                      const std::string &internetPasswordDigest, std::string &problems, CVNOTEID *person,
                      char *detail) {
    Message args, reply;
    args.PutText(id);
    args.PutText(newId.fingerprint);
    args.PutText(newId.bytes);
    args.PutText(internetPasswordDigest);
    std::string text;
    CVSTATUS s = Call(server, NET_REG_FINISH, args, reply, text, connection);
    WipeString(args.bytes);
    SetDetailFrom(detail, text);
    if (s) return s;
    problems = reply.Text();
    CVNOTEID note = reply.Dword();
    if (!reply.Done()) return CVERR_NETWORK;
    if (person) *person = note;
    return 0;
}

void RemoteDropRegistration(const std::string &server, DWORD connection, const std::string &id) {
    Message args, reply;
    args.PutText(id);
    std::string ignored;
    Call(server, NET_REG_DROP, args, reply, ignored, connection);
}

namespace {

// The mail file's request: its status, and whether it cannot be made at
// all (a connection that failed gives no answer: not fatal); reply holds
// the results that follow.
CVSTATUS MailFileCall(const std::string &server, NetOp op, const Message &args, Message &reply, DWORD &connection,
                      bool &fatal, std::string &detail, const std::function<void()> &meanwhile) {
    CVSTATUS s = Call(server, op, args, reply, detail, connection, meanwhile);
    fatal = reply.Word() != 0;
    return s;
}

} // namespace

CVSTATUS RemoteMailFile(const std::string &server, DWORD &connection, const RegistrationJob &job,
                        const std::string &canonical, const std::string &hub, const std::string &hubRegistration,
                        const std::vector<std::string> &confirmed, std::string &mailId, bool &fatal,
                        std::string &detail, const std::function<void()> &meanwhile) {
    Message args, reply;
    PutJob(args, job);
    args.PutText(canonical);
    args.PutText(hub);
    args.PutText(hubRegistration);
    PutList(args, confirmed);
    connection = 0;
    CVSTATUS s = MailFileCall(server, NET_REG_MAIL, args, reply, connection, fatal, detail, meanwhile);
    WipeString(args.bytes);
    if (s) return s;
    mailId = reply.Text();
    return reply.Done() ? (CVSTATUS)0 : (CVSTATUS)CVERR_NETWORK;
}

CVSTATUS RemoteRegistrationMailFile(const std::string &server, DWORD connection, const std::string &id, bool &fatal,
                                    std::string &detail, const std::function<void()> &meanwhile) {
    Message args, reply;
    args.PutText(id);
    CVSTATUS s = MailFileCall(server, NET_REG_RESERVED_MAIL, args, reply, connection, fatal, detail, meanwhile);
    return s || reply.Done() ? s : (CVSTATUS)CVERR_NETWORK;
}

CVSTATUS RemoteRegistrationOutcomes(const std::string &hub, const std::vector<std::string> &ids,
                                    std::vector<WORD> &outcomes) {
    outcomes.clear();
    std::string server, file;
    // A mail file of this server's own registration is no other's: nothing to ask.
    if (!SplitRemotePath(ServerPath(hub, "names.vdb").c_str(), server, file)) return CVERR_INVALID_ARGUMENT;
    Message args, reply;
    PutList(args, ids);
    std::string ignored;
    DWORD connection = 0;
    CVSTATUS s = Call(server, NET_REG_OUTCOMES, args, reply, ignored, connection);
    if (s) return s;
    DWORD n = reply.Dword();
    for (DWORD i = 0; i < n && i < ids.size() && !reply.bad; i++) outcomes.push_back(reply.Word());
    if (!reply.Done() || outcomes.size() != ids.size()) {
        outcomes.clear();
        return CVERR_NETWORK;
    }
    return 0;
}

CVSTATUS RemoteKeepMailFile(const std::string &server, DWORD connection, const std::string &mailId, bool keep) {
    Message args, reply;
    args.PutText(mailId);
    std::string ignored;
    return Call(server, keep ? NET_REG_KEEP_MAIL : NET_REG_DROP_MAIL, args, reply, ignored, connection);
}

// The server's side: false for a request that is no request of ours.
bool ServeRegistration(RegistrationHolds *&holds, WORD op, Message &q, Message &out) {
    if (!holds && !(holds = NewRegistrationHolds(0))) return false;
    CVSTATUS s = 0;
    char detail[CV_ERROR_DETAIL_SIZE] = "";
    std::string text;
    Message results;
    switch (op) {
    case NET_REG_RESERVE: {
        RegistrationJob job;
        std::string certifier = q.Text();
        bool ok = TakeJob(q, job);
        if (!ok || !q.Done()) return false;
        std::string id;
        if (!Confined(job, text)) s = CVERR_INVALID_PATH;
        else s = HoldReservation(holds, job, certifier, id, detail);
        results.PutText(id);
        break;
    }
    case NET_REG_FINISH: {
        std::string id = q.Text();
        NewId newId;
        newId.fingerprint = q.Text();
        newId.bytes = q.Text();
        std::string digest = q.Text();
        if (!q.Done() || TestDropPoint("before-finish")) return false;
        std::string problems;
        CVNOTEID person = 0;
        s = FinishHeldRegistration(holds, id, newId, digest, problems, &person, detail);
        WipeString(newId.bytes);
        if (TestDropPoint("after-finish")) return false;
        results.PutText(problems);
        results.PutDword(person);
        break;
    }
    case NET_REG_DROP: {
        std::string id = q.Text();
        if (!q.Done()) return false;
        DropHeldRegistration(holds, id);
        break;
    }
    case NET_REG_MAIL: {
        RegistrationJob job;
        bool ok = TakeJob(q, job);
        std::string canonical = q.Text(), hub = q.Text(), hubRegistration = q.Text();
        std::vector<std::string> confirmed;
        if (!ok || !TakeList(q, confirmed) || !q.Done()) return false;
        ConfirmMailFiles(holds, confirmed);
        std::string mailId;
        bool fatal = false;
        if (!Confined(job, text)) {
            s = CVERR_INVALID_PATH;
            fatal = true;
        } else {
            s = HoldMailFile(holds, job, canonical, std::string(), mailId, fatal, text, hub, hubRegistration);
        }
        results.PutWord(fatal ? 1 : 0);
        if (s == 0) results.PutText(mailId);
        break;
    }
    case NET_REG_RESERVED_MAIL: {
        // The registration's job was confined when it was reserved.
        std::string id = q.Text();
        if (!q.Done()) return false;
        bool fatal = false;
        s = HoldRegistrationMailFile(holds, id, fatal, text);
        results.PutWord(fatal ? 1 : 0);
        break;
    }
    case NET_REG_KEEP_MAIL:
    case NET_REG_DROP_MAIL: {
        std::string mailId = q.Text();
        if (!q.Done()) return false;
        if (op == NET_REG_KEEP_MAIL) s = KeepMailFile(holds, mailId);
        else DropMailFile(holds, mailId);
        break;
    }
    case NET_REG_OUTCOMES: {
        std::vector<std::string> ids;
        if (!TakeList(q, ids) || !q.Done()) return false;
        std::vector<WORD> outcomes;
        s = HeldRegistrationOutcomes(holds, ids, outcomes);
        results.PutDword((DWORD)outcomes.size());
        for (WORD o : outcomes) results.PutWord(o);
        break;
    }
    default:
        return false;
    }
    out.PutWord(s);
    out.PutText(text.empty() ? std::string(detail) : text);
    // A failed step says only why, but for the mail file whether nothing may go on.
    bool mailFile = op == NET_REG_MAIL || op == NET_REG_RESERVED_MAIL;
    if (s == 0 || mailFile) out.bytes += s == 0 ? results.bytes : results.bytes.substr(0, 2);
    return true;
}
