/* The comparison itself: each side read once, indexed by folded names, and
 * every NT account matched as the extension matches it (its network
 * account name first, then its names as keys of "($Users)"), without a
 * lookup per account. */
#include "compare/account_comparison.h"

#include <string.h>

#include <unordered_map>

#include "compare/compare_sides.h"
#include "register/internet_address.h"
#include "session/servers.h"
#include "sync/person_lookup.h"

namespace {

// Reads the NT side and then the directory side into memory, indexes the persons under folded
// names, and works through users, leftover persons and groups in that order. The order matters:
// matching needs complete indexes to notice two persons under one name, and the group pass needs
// the account-to-person map that the user pass fills. One Comparison object runs through all
// stages with the report, the step counters and the caller's progress callback. The indexes hold
// plain pointers taken from the directory side and own nothing, so that side must outlive them.
typedef std::unordered_map<std::string, std::vector<const void *>> NameIndex;

/* Progress at most every this many steps, and at least once a second. */
const DWORD kStepsBetweenReports = 512;
// Elapsed time is looked at only when a step is counted, so a single long step can delay a report
// beyond this.
const DWORD kReportMs = 250;

/* Letters with a second small form beside the one their capital lowers to
 * (the Greek final sigma, the long s, ...), with that one: the system's
 * case tables leave some of them alone, the directory's keys do not. */
const WCHAR kSecondSmallForms[][2] = {
    {0x00B5, 0x03BC}, {0x017F, 0x0073}, {0x0345, 0x03B9}, {0x03C2, 0x03C3}, {0x03D0, 0x03B2},
    {0x03D1, 0x03B8}, {0x03D5, 0x03C6}, {0x03D6, 0x03C0}, {0x03F0, 0x03BA}, {0x03F1, 0x03C1},
    {0x03F5, 0x03B5}, {0x1E9B, 0x1E61}, {0x1FBE, 0x03B9},
};

/* Case folded as the directory's keys compare (UTF-8 in and out). */
std::string Folded(const std::string &text)
{
    // The conversion call fails on a length of zero, so empty text leaves here.
    if (text.empty())
        return text;
    int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    // Text that cannot be converted serves as its own key and then matches only byte for byte.
    if (units <= 0)
        return text;
    std::wstring wide((size_t)units, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], units);
    CharLowerBuffW(&wide[0], (DWORD)units);
    // Runs after the lowering: capital sigma has become U+03C3 by then, while a final sigma may
    // still be U+03C2; this makes both U+03C3. Each replacement is one unit for one unit, so the
    // length holds.
    for (WCHAR &c : wide)
        for (const WCHAR *form : kSecondSmallForms)
            if (c == form[0]) {
                c = form[1];
                break;
            }
    // The byte count is asked for anew because folding can change it: the long s takes two bytes
    // in UTF-8, the s that replaces it one.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string out(bytes > 0 ? (size_t)bytes : 0, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, &out[0], bytes, nullptr, nullptr);
    return out;
}

// For two names already at hand. The indexes cannot use a pairwise comparison, they need a key to
// hash, hence Folded.
bool SameName(const std::string &a, const std::string &b) { return CompareNames(a.c_str(), b.c_str(), TRUE) == 0; }

// A name that cannot be abbreviated comes back unchanged, so callers need no error path.
std::string Abbreviated(const std::string &name)
{
    char out[1024] = {};
    return AbbreviateName(0, "", name.c_str(), out, sizeof out, nullptr) == 0 ? std::string(out) : name;
}

// Cuts at the first slash of the abbreviated form: "Ann Bell/Sales/Corvel" gives "Ann Bell"; a
// name without a slash stays whole.
std::string CommonName(const std::string &name)
{
    std::string abbreviated = Abbreviated(name);
    size_t slash = abbreviated.find('/');
    return slash == std::string::npos ? abbreviated : abbreviated.substr(0, slash);
}

/* The name a report shows for a person: its first full name, abbreviated. */
std::string PersonName(const void *person) { return Abbreviated(MatchText(person, PersonFullName)); }

/* Keys a person has in "($Users)": every full name as stored, abbreviated
 * and as its common name, every short name, the last name and the internet
 * address. */
void IndexPerson(const void *person, NameIndex &byKey, NameIndex &byNetUser)
{
    std::vector<std::string> keys;
    for (const std::string &full : MatchValues(person, PersonFullName)) {
        keys.push_back(full);
        keys.push_back(Abbreviated(full));
        keys.push_back(CommonName(full));
    }
    for (const std::string &shortName : MatchValues(person, PersonShortName))
        keys.push_back(shortName);
    keys.push_back(MatchText(person, PersonLastName));
    keys.push_back(MatchText(person, PersonInternetAddress));
    std::vector<std::string> folded;
    for (const std::string &key : keys) {
        // Persons lacking a last name or an address would otherwise all meet under the empty key.
        if (key.empty())
            continue;
        std::string f = Folded(key);
        bool seen = false;
        for (const std::string &other : folded)
            seen = seen || other == f;
        // A person may stand only once under a key, since MatchUser takes two entries for two
        // persons. A flat full name "Ann Bell" yields the same key three times and must still
        // count as one match.
        if (!seen) {
            folded.push_back(f);
            byKey[f].push_back(person);
        }
    }
    // Kept apart from the other keys because a link by network account name outranks them in
    // MatchUser.
    std::string netUser = MatchText(person, PersonNetUserName);
    if (!netUser.empty())
        byNetUser[Folded(netUser)].push_back(person);
}

const std::vector<const void *> &Find(const NameIndex &index, const std::string &name)
{
    // A miss needs something that outlives the call to refer to, so all misses share this empty
    // list.
    static const std::vector<const void *> none;
    auto found = name.empty() ? index.end() : index.find(Folded(name));
    return found == index.end() ? none : found->second;
}

// Accepts the same three forms of a full name that IndexPerson stores, but not short names, last
// names or addresses, which are weaker evidence.
bool HasFullName(const void *person, const std::string &fullName)
{
    for (const std::string &full : MatchValues(person, PersonFullName))
        if (SameName(full, fullName) || SameName(Abbreviated(full), fullName) || SameName(CommonName(full), fullName))
            return true;
    return false;
}

std::string JoinedNames(const std::vector<const void *> &persons)
{
    std::string names;
    for (const void *person : persons)
        names += (names.empty() ? "" : "; ") + PersonName(person);
    return names;
}

// Refers to the caller's request and report rather than copying them. CompareAccounts fills the
// first four members by position, so their order matters.
struct Comparison {
    const CompareRequest &request;
    CompareReport &report;
    CompareProgress progress;
    void *context;
    DWORD lastReport = 0;
    DWORD done = 0, total = 0;

    bool Tick(DWORD steps = 1)
    {
        done += steps;
        // Reports when the count reaches a multiple of 512 or 250 ms have passed. The unsigned
        // subtraction stays right when the tick count wraps to zero.
        if (done % kStepsBetweenReports != 0 && GetTickCount() - lastReport < kReportMs)
            return true;
        return Report();
    }
    bool Report()
    {
        lastReport = GetTickCount();
        // The total starts as an estimate and may fall short: 310 done of 300 is passed on as 310
        // of 310. Without a callback the comparison runs to its end.
        return !progress || progress(context, done, total > done ? total : done);
    }
    void Add(DifferenceKind kind, const std::string &nt, const std::string &corvel, const std::string &detail)
    {
        report.differences.push_back({kind, nt, corvel, detail});
        // Kept in step with the list; kind is the index, so it must lie below DifferenceKindCount.
        ++report.counts[kind];
    }
};

/* The person of an NT user as the extension would take it; null when none
 * or several (reported). */
const void *MatchUser(Comparison &c, const NtUser &user, const NameIndex &byKey, const NameIndex &byNetUser)
{
    // A single person bearing this account name settles the match and adds no difference.
    const std::vector<const void *> &linked = Find(byNetUser, user.account);
    if (linked.size() == 1)
        return linked[0];
    // Several links end the search; the full name is not used to choose among them.
    if (linked.size() > 1) {
        c.Add(AmbiguousMatch, user.account, JoinedNames(linked), "NetUserName: " + user.account);
        return nullptr;
    }
    const std::string &fullName = user.fullName.empty() ? user.account : user.fullName;
    /* The account name as a key finds this account's person when it bears
     * the NT full name and no other account. */
    const std::vector<const void *> &byAccount = Find(byKey, user.account);
    const void *found = nullptr;
    // A key alone is too weak: account "smith" may hit the one person whose last name is Smith.
    // The full name must agree too, or the search goes on by full name.
    if (byAccount.size() == 1 && MatchAccountLink(byAccount[0], PersonNetUserName, user.account.c_str()) == NotLinked &&
        HasFullName(byAccount[0], fullName))
        found = byAccount[0];
    if (!found) {
        // This looks among all keys, so the NT full name may also hit a short name, a last name or
        // an address.
        const std::vector<const void *> &byName = Find(byKey, fullName);
        if (byName.size() > 1) {
            c.Add(AmbiguousMatch, user.account, JoinedNames(byName), "FullName: " + fullName);
            return nullptr;
        }
        if (byName.empty()) {
            c.Add(NtUserWithoutPerson, user.account, "", "FullName: " + fullName);
            return nullptr;
        }
        found = byName[0];
    }
    std::string netUser = MatchText(found, PersonNetUserName);
    // A match by name is itself listed as a difference, yet the person is returned and compared
    // further. With no network account name stored the detail reads "NetUserName: -".
    c.Add(MatchedByFullName, user.account, PersonName(found), "NetUserName: " + (netUser.empty() ? "-" : netUser));
    return found;
}

void CompareMatchedPerson(Comparison &c, const NtUser &user, const void *person)
{
    const CompareRequest &r = c.request;
    std::string corvelName = PersonName(person);
    // An NT account without a full name has nothing to differ from.
    if (!user.fullName.empty() && !HasFullName(person, user.fullName))
        c.Add(FullNameDiffers, user.account, corvelName,
              "NT: " + user.fullName + "; Corvel: " + CommonName(MatchText(person, PersonFullName)));
    std::string address = MatchText(person, PersonInternetAddress);
    // A person without an address is passed over, not reported.
    if (r.internetDomain[0] && !address.empty()) {
        char expected[INTERNET_ADDRESS_BUFFER] = {};
        BuildInternetAddress(MatchText(person, PersonLastName).c_str(), MatchText(person, PersonFirstName).c_str(),
                             MatchText(person, PersonMiddleInitial).c_str(), r.addressSeparator,
                             r.addressFormatIndex, r.internetDomain, expected);
        if (expected[0] && !SameName(expected, address))
            c.Add(AddressDiffers, user.account, corvelName, "Corvel: " + address + "; settings: " + expected);
    }
    if (r.idFileDirectory[0]) {
        std::string directory = r.idFileDirectory;
        // With "C:\ids" and account "abell" the file is "C:\ids\abell.id", whether or not the
        // setting ends in a backslash.
        if (directory.back() != '\\')
            directory += '\\';
        std::string id = directory + user.account + ".id";
        if (FindFile(id.c_str()) != 0)
            c.Add(IdFileMissing, user.account, corvelName, id);
    }
}

// An empty server name counts as this computer. Mail files on other servers are not looked for.
bool IsLocalMailServer(const std::string &server) { return server.empty() || IsLocalServerName(server.c_str()); }

void CompareGroups(Comparison &c, const NtSide &nt, const DirectorySide &directory, const NameIndex &byKey,
                   const std::unordered_map<std::string, const void *> &personOfAccount)
{
    // Groups are indexed here, before the loop, because members can themselves be groups and are
    // looked up in it too.
    NameIndex groupsByName;
    for (const void *group : directory.groups)
        groupsByName[Folded(MatchText(group, GroupListName))].push_back(group);
    for (const NtGroup &group : nt.groups) {
        c.Tick();
        const std::vector<const void *> &found = Find(groupsByName, group.name);
        if (found.empty()) {
            c.Add(NtGroupWithoutGroup, group.name, "", group.local ? "local group" : "global group");
            continue;
        }
        const void *corvel = found[0];
        std::string corvelGroup = MatchText(corvel, GroupListName);
        std::vector<std::string> members = MatchValues(corvel, GroupMembers);
        // Used as a set. Abbreviating first lets a member stored in canonical form equal the
        // abbreviated name of a person.
        std::unordered_map<std::string, bool> listed; /* folded abbreviated member names */
        for (const std::string &member : members)
            listed[Folded(Abbreviated(member))] = true;
        std::unordered_map<std::string, bool> ntPersons;
        for (const std::string &account : group.members) {
            auto person = personOfAccount.find(Folded(account));
            if (person == personOfAccount.end())
                continue; /* no person: reported with the user */
            std::string name = PersonName(person->second);
            // Noted before the membership test, so the second loop passes over members that NT has
            // as well.
            ntPersons[Folded(name)] = true;
            if (!listed.count(Folded(name)))
                c.Add(MemberOnlyInNt, group.name + "\\" + account, corvelGroup + "\\" + name, "");
        }
        for (const std::string &member : members) {
            std::string name = Abbreviated(member);
            if (ntPersons.count(Folded(name)))
                continue;
            // A member that names a group adds no difference. Otherwise one found under no person
            // key is MemberWithoutPerson, and one that is a known person but absent from the NT
            // group is MemberOnlyInCorvel.
            if (Find(byKey, name).empty() && Find(groupsByName, member).empty())
                c.Add(MemberWithoutPerson, group.name, corvelGroup + "\\" + name, "");
            else if (Find(groupsByName, member).empty())
                c.Add(MemberOnlyInCorvel, group.name, corvelGroup + "\\" + name, "");
        }
    }
}

} // namespace

void CompareAccounts(const CompareRequest &request, CompareReport &report, CompareProgress progress, void *context)
{
    // Clears what an earlier run left and zeroes the counts, which Add only increments.
    report = CompareReport();
    Comparison c = {request, report, progress, context};
    c.Report();
    NtSide nt;
    DWORD ntStatus = ReadNtSide(request.ntServer, nt, [&](DWORD read, DWORD total) {
        c.done = read;
        c.total = 3 * total; /* read, then the directory and the comparison of about as many */
        return c.Report();
    });
    if (ntStatus != 0) {
        // A cancelled read is reported as a stop, not as a failure of the NT side.
        report.status = ntStatus == ERROR_CANCELLED ? CompareStopped : CompareNtFailed;
        report.ntError = ntStatus;
        return;
    }
    DirectorySide directory;
    // The directory read counts from its own start: with 1000 steps done before it, its 200th
    // record shows as 1200.
    DWORD base = c.done;
    WORD status = ReadDirectorySide(request.directoryServer, directory, [&](DWORD read, DWORD) {
        c.done = base + read;
        return c.Report();
    });
    if (status != 0) {
        report.status = status == DIRECTORY_READ_STOPPED ? CompareStopped : CompareDirectoryFailed;
        report.clientStatus = status;
        return;
    }
    // Set before the comparing starts, so a report stopped later still tells how much was read.
    report.ntUsers = (DWORD)nt.users.size();
    report.ntGroups = (DWORD)nt.groups.size();
    report.persons = (DWORD)directory.persons.size();
    report.corvelGroups = (DWORD)directory.groups.size();
    // Both sizes are known now, so the estimate gives way to one step per person, user and group:
    // 2500 done with 1500 persons, 1000 users and 40 groups makes 5040.
    c.total = c.done + report.persons + report.ntUsers + report.ntGroups;

    NameIndex byKey, byNetUser;
    for (const void *person : directory.persons) {
        IndexPerson(person, byKey, byNetUser);
        if (!c.Tick()) {
            report.status = CompareStopped;
            return;
        }
    }
    // Filled with all NT accounts, matched or not, so that a person whose account exists but was
    // ambiguous is not called stale.
    std::unordered_map<std::string, bool> accounts;
    for (const NtUser &user : nt.users)
        accounts[Folded(user.account)] = true;

    std::unordered_map<std::string, const void *> personOfAccount;
    std::unordered_map<const void *, bool> matched;
    for (const NtUser &user : nt.users) {
        if (!c.Tick()) {
            report.status = CompareStopped;
            return;
        }
        const void *person = MatchUser(c, user, byKey, byNetUser);
        if (!person)
            continue;
        // Accounts without a person stay out, which is how CompareGroups knows to skip them.
        personOfAccount[Folded(user.account)] = person;
        matched[person] = true;
        CompareMatchedPerson(c, user, person);
    }
    for (const void *person : directory.persons) {
        std::string netUser = MatchText(person, PersonNetUserName);
        // A person matched by full name despite an outdated network account name was already
        // listed as MatchedByFullName, so it is not listed as stale too.
        if (!netUser.empty() && !accounts.count(Folded(netUser)) && !matched.count(person))
            c.Add(StalePerson, "", PersonName(person), "NetUserName: " + netUser);
        std::string mailFile = MatchText(person, PersonMailFile);
        if (!mailFile.empty() && IsLocalMailServer(MatchText(person, PersonMailServer)) && FindFile(mailFile.c_str()) != 0)
            c.Add(MailFileMissing, netUser, PersonName(person), mailFile);
    }
    CompareGroups(c, nt, directory, byKey, personOfAccount);
    // The leftover persons took no steps of their own; this makes the last report show the full
    // total.
    c.done = c.total;
    c.Report();
    report.status = CompareDone;
}
