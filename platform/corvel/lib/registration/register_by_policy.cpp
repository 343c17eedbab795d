// Registration by policy: the effective registration settings document
// decides what the classic registration would be told by its caller.
#include "registration/registration_internal.h"

namespace {

// "Acme", "/Sales/Acme" or "OU=Sales/O=Acme" to the canonical form.
std::string CanonicalCertifier(const std::string &name) {
    if (name.find('=') != std::string::npos) return name;
    std::string rest = name;
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    std::vector<std::string> parts;
    for (size_t start = 0; start <= rest.size();) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        if (slash > start) parts.push_back(rest.substr(start, slash - start));
        start = slash + 1;
    }
    std::string out;
    for (size_t i = 0; i < parts.size(); i++) {
        if (!out.empty()) out += '/';
        out += (i + 1 == parts.size() ? "O=" : "OU=") + parts[i];
    }
    return out;
}

std::string Arg(const char *text) { return text ? std::string(text) : std::string(); }

std::string InDirectory(const std::string &directory, const std::string &file) {
    if (directory.empty()) return file;
    char last = directory.back();
    return directory + (last == '\\' || last == '/' ? "" : "\\") + file;
}

} // namespace

CVAPI CVSTATUS RegisterUserByPolicy(CVCERTCONTEXT certifier, const char *certifierName, const char *policyName,
                                    const char *registrationServer, const CVREGPERSON *data, WORD version,
                                    CVPROGRESSPROC progress, CVNOTEHANDLE *person) {
    if (person) *person = 0;
    if (!data) return CVERR_INVALID_ARGUMENT;
    RegistrationJob job;
    job.certifier = certifier;
    job.server = Arg(registrationServer);
    char contextName[256] = "";
    if (certifier) GetCertifierName(certifier, contextName, sizeof contextName);
    job.certifierName = *contextName ? std::string(contextName) : CanonicalCertifier(Arg(certifierName));
    job.lastName = Arg(data->lastName);
    job.firstName = Arg(data->firstName);
    job.middleName = Arg(data->middleName);
    job.orgUnit = Arg(data->orgUnit);
    job.shortName = Arg(data->shortName);
    job.alternateName = Arg(data->alternateName);
    job.password = Arg(data->password);
    job.netUserName = job.shortName;
    job.progress = progress;
    job.personOut = person;

    // The user as the policy sees it: its name under the certifier.
    std::string user = "CN=" + (job.lastName.empty() ? std::string("User") : job.lastName) +
                       (job.orgUnit.empty() ? "" : "/OU=" + job.orgUnit) + "/" + job.certifierName;
    CVNOTEHANDLE settings = 0;
    CVSTATUS s = GetEffectivePolicySettings(job.server.c_str(), user.c_str(), policyName, job.server.c_str(),
                                            "$Users", 0, 0, CV_SETTINGS_REGISTRATION, 0, 0, &settings);
    if (s) {
        WipeString(job.password);
        return s;
    }
    bool makeId = ItemText(settings, "CrtID") == "1";
    std::string storage = ItemText(settings, "IDStorage"), creation = ItemText(settings, "CreateMailFile");
    std::string system = ItemText(settings, "MailSystem"), domain = ItemText(settings, "InternetDomain");
    std::string account = job.shortName.empty() ? job.lastName : job.shortName;
    if (makeId) {
        if (CompareNames(storage.c_str(), "Directory", TRUE) != 0) job.options |= CV_REG_ID_IN_FILE;
        if (CompareNames(storage.c_str(), "Directory", TRUE) == 0 || CompareNames(storage.c_str(), "Both", TRUE) == 0)
            job.options |= CV_REG_ID_IN_DIRECTORY;
        job.options |= CV_REG_ID_STORED;
        job.idFilePath = InDirectory(ItemText(settings, "IDFileDirectory"), account + ".id");
    }
    job.mailSystem = system.empty() ? (WORD)CV_MAIL_CORVEL : (WORD)strtoul(system.c_str(), nullptr, 10);
    job.mailServer = ItemText(settings, "MailServer");
    std::string templ = ItemText(settings, "MailTemplate");
    if (!templ.empty()) job.mailTemplate = templ;
    job.mailFile = InDirectory(ItemText(settings, "MailFileDirectory"), account + ".vdb");
    if (CompareNames(creation.c_str(), "Now", TRUE) == 0) job.options |= CV_REG_MAIL_FILE_NOW;
    else if (CompareNames(creation.c_str(), "Later", TRUE) == 0) job.options |= CV_REG_MAIL_FILE_LATER;
    CloseDocument(settings);

    job.internetAddress = Arg(data->internetAddress);
    if (!job.internetAddress.empty() && job.internetAddress.find('@') == std::string::npos && !domain.empty())
        job.internetAddress += "@" + domain;
    s = RegisterPerson(job);
    WipeString(job.password);
    return s;
}
