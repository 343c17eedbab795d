// What a new organisation needs for registration beyond the store's own
// documents: a registration profile and an organisational policy with
// registration settings, so that both kinds of registration work at once.
#include "registration/registration_internal.h"

namespace {

// Stores one document made of single-value text items, in the order given, each flagged as
// summary.
CVSTATUS Store(Database *db, std::initializer_list<std::pair<const char *, std::string>> items) {
    Document doc;
    for (const auto &i : items) {
        Item item;
        item.name = i.first;
        item.type = CV_TYPE_TEXT;
        item.flags = CV_ITEM_SUMMARY;
        item.values.push_back(i.second);
        doc.items.push_back(item);
    }
    return StoreDocument(db, doc);
}

} // namespace

CVSTATUS AddRegistrationDefaults(Database *directory, const std::string &certifier, const std::string &server) {
    std::string org = Abbreviated(certifier), domain;
    // Drops everything but letters, digits and hyphens from the folded name, so an org of "Acme
    // Corp" gives "acmecorp.com".
    for (char c : FoldCase(org))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') domain += c;
    domain += ".com";
    // The first failure ends the sequence and is returned; documents stored before it are not
    // removed here.
    CVSTATUS s = Store(directory, {{"Form", "Profile"}, {"Type", "Profile"}, {"ProfileName", "Standard"},
                                   {"MailTemplate", "mail.vdt"}, {"MailServer", server}, {"InternetDomain", domain}});
    if (s == 0)
        s = Store(directory, {{"Form", "PolicySettings"}, {"Type", CV_SETTINGS_REGISTRATION},
                              {"FullName", "OrganizationRegistration"}, {"CrtID", "1"}, {"IDStorage", "File"},
                              {"IDFileDirectory", "ids\\people"}, {"MailSystem", "0"}, {"MailServer", server},
                              {"MailTemplate", "mail.vdt"}, {"MailFileDirectory", "mail"}, {"CreateMailFile", "Now"},
                              {"InternetDomain", domain}});
    if (s == 0)
        s = Store(directory, {{"Form", "Policy"}, {"Type", "Policy"}, {"FullName", "*/" + org},
                              {"PolicyType", "Organizational"}, {"RegistrationSettings", "OrganizationRegistration"}});
    return s;
}
