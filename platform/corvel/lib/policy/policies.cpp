// Policies and their registration settings documents in the directory.
#include "registration/registration_internal.h"
#include <string.h>
#include <new>

namespace {

const char kOrganisational[] = "Organizational", kExplicit[] = "Explicit";


// "O=Acme", "/Acme", "Acme" and "CN=Test/OU=Sales/O=Acme" minus its common
// name all become the abbreviated "Sales/Acme" form.
std::string CertifierPart(const std::string &name, bool dropCommonName) {
    std::string abbreviated = Abbreviated(name);
    while (!abbreviated.empty() && abbreviated[0] == '/') abbreviated.erase(0, 1);
    if (dropCommonName) {
        size_t slash = abbreviated.find('/');
        abbreviated = slash == std::string::npos ? std::string() : abbreviated.substr(slash + 1);
    }
    return abbreviated;
}

// The organisational policy names that apply to a certifier, nearest first.
std::vector<std::string> PolicyCandidates(const std::string &certifier) {
    std::vector<std::string> names;
    for (std::string c = certifier; !c.empty();) {
        names.push_back("*/" + c);
        size_t slash = c.find('/');
        if (slash == std::string::npos) break;
        c = c.substr(slash + 1);
    }
    return names;
}

struct PolicyDoc {
    CVNOTEID id;
    std::string name, type, settings;
};

CVSTATUS ReadPolicies(CVDBHANDLE db, std::vector<PolicyDoc> &policies) {
    std::vector<CVNOTEID> ids;
    if (CVSTATUS s = FindDocumentsByForm(db, "Policy", ids)) return s;
    for (CVNOTEID id : ids) {
        CVNOTEHANDLE note = 0;
        if (OpenDocument(db, id, 0, &note)) continue;
        policies.push_back({id, ItemText(note, "FullName"), ItemText(note, "PolicyType"),
                            ItemText(note, "RegistrationSettings")});
        CloseDocument(note);
    }
    return 0;
}

// The settings document of a kind, by its name; 0 when there is none.
CVSTATUS FindSettings(CVDBHANDLE db, const std::string &name, const char *kind, CVNOTEID &found) {
    found = 0;
    std::vector<CVNOTEID> ids;
    if (CVSTATUS s = FindDocumentsByForm(db, "PolicySettings", ids)) return s;
    for (CVNOTEID id : ids) {
        CVNOTEHANDLE note = 0;
        if (OpenDocument(db, id, 0, &note)) continue;
        bool match = CompareNames(ItemText(note, "FullName").c_str(), name.c_str(), TRUE) == 0 &&
                     CompareNames(ItemText(note, "Type").c_str(), kind, TRUE) == 0;
        CloseDocument(note);
        if (match) {
            found = id;
            break;
        }
    }
    return 0;
}

const PolicyDoc *FindPolicy(const std::vector<PolicyDoc> &policies, const std::string &name) {
    for (const PolicyDoc &p : policies)
        if (CompareNames(p.name.c_str(), name.c_str(), TRUE) == 0) return &p;
    return nullptr;
}

CVSTATUS MakeList(const std::vector<std::string> &entries, CVHANDLE *list) {
    CVSTATUS s = CreateTextList(list);
    for (const std::string &e : entries) {
        if (s) break;
        s = AddTextListEntries(list, e.c_str(), 1);
    }
    if (s && *list) {
        FreeMemory(*list);
        *list = 0;
    }
    return s;
}

} // namespace

CVAPI CVSTATUS GetPolicyLists(const char *server, CVHANDLE *explicitList, CVHANDLE *orgList) {
    if (!explicitList || !orgList) return CVERR_INVALID_ARGUMENT;
    *explicitList = *orgList = 0;
    OpenDb db;
    if (CVSTATUS s = OpenDatabase(ServerPath(server ? server : "", "names.vdb").c_str(), &db.handle)) return s;
    std::vector<PolicyDoc> policies;
    if (CVSTATUS s = ReadPolicies(db.handle, policies)) return s;
    std::vector<std::string> explicitNames, orgNames;
    for (const PolicyDoc &p : policies) {
        CVNOTEID settings = 0;
        if (p.settings.empty() || FindSettings(db.handle, p.settings, CV_SETTINGS_REGISTRATION, settings) || !settings)
            continue;
        (CompareNames(p.type.c_str(), kOrganisational, TRUE) == 0 ? orgNames : explicitNames).push_back(p.name);
    }
    CVSTATUS s = MakeList(explicitNames, explicitList);
    if (s == 0) s = MakeList(orgNames, orgList);
    if (s && *explicitList) {
        FreeMemory(*explicitList);
        *explicitList = 0;
    }
    return s;
}

CVAPI WORD GetEffectivePolicyName(const char *certifierName, CVHANDLE orgList, char *out, WORD capacity) {
    if (!certifierName || !out || capacity == 0) return 0;
    out[0] = 0;
    WORD count = orgList ? CountListEntries(orgList) : 0;
    for (const std::string &candidate : PolicyCandidates(CertifierPart(certifierName, false))) {
        for (WORD i = 0; i < count; i++) {
            char entry[256];
            GetListEntry(orgList, i, entry, sizeof entry);
            if (CompareNames(entry, candidate.c_str(), TRUE) == 0) {
                if (strlen(entry) >= capacity) return 0;
                strcpy(out, entry);
                return 1;
            }
        }
    }
    return 0;
}

CVAPI CVSTATUS GetEffectivePolicySettings(const char *server, const char *userName, const char *policyName,
                                          const char *server2, const char *view, DWORD reserved1,
                                          DWORD reserved2, const char *settingsKind, DWORD reserved3,
                                          DWORD reserved4, CVNOTEHANDLE *settings) {
    if (!settings) return CVERR_INVALID_ARGUMENT;
    *settings = 0;
    const char *kind = settingsKind && *settingsKind ? settingsKind : CV_SETTINGS_REGISTRATION;
    OpenDb db;
    if (CVSTATUS s = OpenDatabase(ServerPath(server ? server : "", "names.vdb").c_str(), &db.handle)) return s;
    std::vector<PolicyDoc> policies;
    if (CVSTATUS s = ReadPolicies(db.handle, policies)) return s;

    // The explicit policy first; the user's organisational policy after it.
    std::vector<const PolicyDoc *> order;
    if (policyName && *policyName) {
        const PolicyDoc *p = FindPolicy(policies, policyName);
        if (!p) return CVERR_NO_SUCH_POLICY;
        order.push_back(p);
    }
    if (userName && *userName) {
        for (const std::string &candidate : PolicyCandidates(CertifierPart(userName, true))) {
            const PolicyDoc *p = FindPolicy(policies, candidate);
            if (p && CompareNames(p->type.c_str(), kOrganisational, TRUE) == 0) {
                order.push_back(p);
                break;
            }
        }
    }
    for (const PolicyDoc *p : order) {
        CVNOTEID id = 0;
        if (p->settings.empty()) continue;
        if (CVSTATUS s = FindSettings(db.handle, p->settings, kind, id)) return s;
        if (!id) continue;
        // The caller gets a copy that belongs to no database: the directory
        // is closed here, and its handle may soon name another database.
        CVNOTEHANDLE original = 0;
        if (CVSTATUS s = OpenDocument(db.handle, id, 0, &original)) return s;
        Document *doc = (Document *)ResolveHandle(HANDLE_DOCUMENT, original);
        Document *copy = doc ? new (std::nothrow) Document(*doc) : nullptr;
        CloseDocument(original);
        if (!copy) return CVERR_NO_MEMORY;
        copy->db = 0;
        *settings = RegisterHandle(HANDLE_DOCUMENT, copy);
        if (!*settings) {
            delete copy;
            return CVERR_NO_MEMORY;
        }
        return 0;
    }
    return CVERR_NO_POLICY_SETTINGS;
}

CVAPI CVSTATUS CreateDefaultPolicy(const char *policyName, const char *server, const char *policyName2,
                                   const char *settingsName, DWORD reserved) {
    if (!policyName || !*policyName || !settingsName || !*settingsName) return CVERR_INVALID_ARGUMENT;
    if (policyName2 && *policyName2 && CompareNames(policyName, policyName2, TRUE) != 0) return CVERR_INVALID_ARGUMENT;
    OpenDb db;
    if (CVSTATUS s = OpenDatabase(ServerPath(server ? server : "", "names.vdb").c_str(), &db.handle)) return s;
    std::vector<PolicyDoc> policies;
    if (CVSTATUS s = ReadPolicies(db.handle, policies)) return s;
    CVNOTEID existing = 0;
    if (CVSTATUS s = FindSettings(db.handle, settingsName, CV_SETTINGS_REGISTRATION, existing)) return s;
    if (FindPolicy(policies, policyName) || existing) return CVERR_POLICY_EXISTS;

    char localServer[256] = "";
    GetLocalServerName(localServer, sizeof localServer);
    char domain[256] = "";
    GetDefaultInternetDomain(domain, sizeof domain);
    const char *settingsItems[][2] = {
        {"Form", "PolicySettings"}, {"Type", CV_SETTINGS_REGISTRATION}, {"FullName", settingsName},
        {"CrtID", "1"},             {"IDStorage", "File"},              {"IDFileDirectory", "ids\\people"},
        {"MailSystem", "0"},        {"MailServer", localServer},        {"MailTemplate", "mail.vdt"},
        {"MailFileDirectory", "mail"}, {"CreateMailFile", "Now"},       {"InternetDomain", domain},
    };
    const char *policyItems[][2] = {
        {"Form", "Policy"}, {"Type", "Policy"}, {"FullName", policyName},
        {"PolicyType", kExplicit}, {"RegistrationSettings", settingsName},
    };
    CVNOTEHANDLE note = 0;
    CVSTATUS s = CreateDocument(db.handle, &note);
    for (auto &item : settingsItems)
        if (s == 0) s = SetTextItem(note, item[0], item[1], CV_TEXT_TERMINATED);
    if (s == 0) s = UpdateDocument(note, 0);
    CVNOTEID settingsId = note ? GetDocumentId(note) : 0;
    if (note) CloseDocument(note);
    note = 0;
    if (s) return s;
    s = CreateDocument(db.handle, &note);
    for (auto &item : policyItems)
        if (s == 0) s = SetTextItem(note, item[0], item[1], CV_TEXT_TERMINATED);
    if (s == 0) s = UpdateDocument(note, 0);
    if (note) CloseDocument(note);
    // A settings document without its policy would only confuse the lists.
    if (s) DeleteDocument(db.handle, settingsId, 0);
    return s;
}
