// ntaccounts.exe: creates computers and seeds and lists their accounts. It
// works through the same network management calls netapi32.dll exports, so
// what it writes is what the host and the extension will read.
#include "account_admin.h"
#include "account_sids.h"
#include "tool_output.h"

#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

const wchar_t *const Usage =
    L"usage: ntaccounts COMMAND ...\n"
    L"  create-computer NAME [--role pdc|bdc|workstation] [--min-password N]\n"
    L"  set COMPUTER [--role pdc|bdc|workstation] [--min-password N]\n"
    L"  deny-changes COMPUTER on|off\n"
    L"  add-user COMPUTER NAME [--full-name T] [--comment T] [--password P | --password-stdin] [--disabled]\n"
    L"  set-user COMPUTER NAME [--full-name T] [--comment T] [--password P | --password-stdin] [--rename NEW]\n"
    L"  add-group COMPUTER NAME [--comment T] [--member USER]...\n"
    L"  add-local-group COMPUTER NAME [--comment T] [--member NAME]...\n"
    L"  add-member COMPUTER GROUP MEMBER...\n"
    L"  delete COMPUTER NAME\n"
    L"  list COMPUTER\n"
    L"  check-password COMPUTER USER [--password P | --password-stdin]\n"
    L"COMPUTER is a name (with or without \\\\) or . for this computer; NTACCOUNTS_DIR names the folder.";

const int ExitFailure = 1;
const int ExitUsage = 2;

// The has... flags tell an option that was left out from one given with empty text. For set-user,
// --comment "" must clear the comment, while no --comment at all must leave it alone; the strings
// by themselves look the same in both cases.
struct Arguments {
    std::vector<std::wstring> positional;
    std::wstring role, minPassword, fullName, comment, password, rename;
    std::vector<std::wstring> members;
    bool hasRole = false, hasMinPassword = false, hasFullName = false, hasComment = false;
    bool hasPassword = false, passwordFromInput = false, hasRename = false, disabled = false;
};

// Parses options after the command; false with a message for a bad one.
bool ParseArguments(int argc, wchar_t **argv, Arguments *args) {
    // Pairs an option's name with pointers to the two Arguments members it fills, so a single
    // lookup handles each option that takes one value. A new option of that sort needs a table
    // row, a string and a flag.
    struct ValueOption {
        const wchar_t *name;
        std::wstring Arguments::*value;
        bool Arguments::*given;
    };
    const ValueOption valueOptions[] = {
        {L"--role", &Arguments::role, &Arguments::hasRole},
        {L"--min-password", &Arguments::minPassword, &Arguments::hasMinPassword},
        {L"--full-name", &Arguments::fullName, &Arguments::hasFullName},
        {L"--comment", &Arguments::comment, &Arguments::hasComment},
        {L"--password", &Arguments::password, &Arguments::hasPassword},
        {L"--rename", &Arguments::rename, &Arguments::hasRename},
    };
    // argv[0] is the program and argv[1] the command, so parsing starts at 2. Options and
    // positional arguments may be mixed in any order; the positional ones keep their order among
    // themselves, which the commands rely on.
    for (int i = 2; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg.compare(0, 2, L"--") != 0) {
            args->positional.push_back(arg);
            continue;
        }
        if (arg == L"--password-stdin") {
            args->passwordFromInput = true;
            continue;
        }
        if (arg == L"--disabled") {
            args->disabled = true;
            continue;
        }
        const ValueOption *option = nullptr;
        for (const ValueOption &candidate : valueOptions)
            if (arg == candidate.name) option = &candidate;
        // --member is missing from the table because it may be repeated and collects into a list.
        // For the options in the table a repeat overwrites, so the last value wins.
        if (!option && arg != L"--member") {
            PrintError(L"ntaccounts: unknown option " + arg);
            return false;
        }
        // Both the table options and --member consume the next argument, so this check has to come
        // before either branch advances i.
        if (i + 1 >= argc) {
            PrintError(L"ntaccounts: " + arg + L" needs a value");
            return false;
        }
        if (!option) {
            args->members.push_back(argv[++i]);
            continue;
        }
        // The next argument is taken whatever it looks like, so a value may itself begin with two
        // dashes. The increment keeps the loop from reading it again as an option.
        args->*option->value = argv[++i];
        args->*option->given = true;
    }
    if (args->hasPassword && args->passwordFromInput) {
        PrintError(L"ntaccounts: give --password or --password-stdin, not both");
        return false;
    }
    return true;
}

// "." is this computer; other names go to the calls as \\NAME.
std::wstring ServerArgument(const std::wstring &computer) {
    // An empty string stands for this computer until ServerOrNull turns it into the null pointer
    // the calls expect. "PC1" and "\\PC1" both end up as "\\PC1".
    if (computer == L".") return std::wstring();
    if (computer.compare(0, 2, L"\\\\") == 0) return computer;
    return L"\\\\" + computer;
}

// The pointer belongs to the string passed in, so the caller must keep that string alive for as
// long as the result is used. This is why the commands hold the server in a local variable.
LPCWSTR ServerOrNull(const std::wstring &server) {
    return server.empty() ? nullptr : server.c_str();
}

// Writes the role only when the text is one of the three words, compared with exact case;
// otherwise it prints the error itself, and the caller just returns ExitUsage.
bool ParseRole(const std::wstring &text, int *role) {
    if (text == L"pdc") *role = RolePrimary;
    else if (text == L"bdc") *role = RoleBackup;
    else if (text == L"workstation") *role = RoleWorkstation;
    else {
        PrintError(L"ntaccounts: the role must be pdc, bdc or workstation, not '" + text + L"'");
        return false;
    }
    return true;
}

bool ParseLength(const std::wstring &text, DWORD *length) {
    wchar_t *end = nullptr;
    unsigned long value = std::wcstoul(text.c_str(), &end, 10);
    // Empty text needs its own test, because wcstoul then stops at the terminator just as it does
    // after a good number. A leftover character refuses "8x", and the upper limit also refuses
    // "-1", which wcstoul wraps round to a huge value.
    if (text.empty() || *end || value > LM20_PWLEN) {
        PrintError(L"ntaccounts: the minimum password length must be a number from 0 to 14, not '" + text + L"'");
        return false;
    }
    *length = static_cast<DWORD>(value);
    return true;
}

// The password of the command, from the command line or standard input.
bool TakePassword(Arguments *args) {
    // Without --password-stdin nothing is read, and hasPassword still tells whether --password was
    // given.
    if (!args->passwordFromInput) return true;
    if (!ReadInputLine(&args->password)) {
        PrintError(L"ntaccounts: no password on standard input");
        return false;
    }
    // From here on the password looks the same as one from the command line, so the commands test
    // hasPassword alone.
    args->hasPassword = true;
    return true;
}

// Overwrites the characters in place and keeps the string's length, so afterwards it holds zeros
// and no longer the password. Call it only once the last call that reads the password has
// returned.
void ForgetPassword(Arguments *args) {
    if (!args->password.empty()) SecureZeroMemory(&args->password[0], args->password.size() * sizeof(wchar_t));
}

// Turns a status into the exit code of a command and prints the message for a failure. On success
// `what` is not used, so callers may pass text that makes sense only for an error.
int Report(const std::wstring &what, NET_API_STATUS status) {
    if (status == NERR_Success) return 0;
    PrintError(L"ntaccounts: " + what + L": " + StatusText(status));
    return ExitFailure;
}

// The count includes the computer but not the command word: "delete PC1 ann" has two. Commands
// call this first, so the positional elements they index afterwards are known to exist.
bool NeedPositional(const Arguments &args, size_t count) {
    if (args.positional.size() == count) return true;
    PrintError(std::wstring(L"ntaccounts: wrong number of arguments\n") + Usage);
    return false;
}

// Both options are parsed before the computer is touched, so a bad value ends the command with
// nothing created. Without options the new computer is a workstation with a minimum password
// length of 0.
int CreateComputerCommand(Arguments &args) {
    if (!NeedPositional(args, 1)) return ExitUsage;
    int role = RoleWorkstation;
    DWORD minLength = 0;
    if (args.hasRole && !ParseRole(args.role, &role)) return ExitUsage;
    if (args.hasMinPassword && !ParseLength(args.minPassword, &minLength)) return ExitUsage;
    std::wstring name;
    bool isLocal = false;
    std::wstring server = ServerArgument(args.positional[0]);
    // CreateComputer takes the bare name and not the server argument, so the name is resolved
    // first. A failure here skips the creation and reaches Report as it is.
    NET_API_STATUS status = ResolveComputerName(ServerOrNull(server), &name, &isLocal);
    if (status == NERR_Success) status = CreateComputer(name, role, minLength);
    if (status == NERR_Success) PrintLine(L"created computer " + name);
    return Report(L"create-computer " + args.positional[0], status);
}

int SetCommand(Arguments &args) {
    if (!NeedPositional(args, 1)) return ExitUsage;
    int role = 0;
    DWORD minLength = 0;
    if (args.hasRole && !ParseRole(args.role, &role)) return ExitUsage;
    if (args.hasMinPassword && !ParseLength(args.minPassword, &minLength)) return ExitUsage;
    // Options that were not given are passed as null pointers. This keeps "--min-password 0", a
    // pointer to 0, apart from a command that does not mention the length.
    ComputerSettings settings = {args.hasRole ? &role : nullptr, args.hasMinPassword ? &minLength : nullptr, nullptr};
    std::wstring server = ServerArgument(args.positional[0]);
    return Report(L"set " + args.positional[0], ChangeComputerSettings(ServerOrNull(server), settings));
}

int DenyChangesCommand(Arguments &args) {
    if (!NeedPositional(args, 2)) return ExitUsage;
    const std::wstring &state = args.positional[1];
    if (state != L"on" && state != L"off") {
        PrintError(L"ntaccounts: deny-changes takes on or off, not '" + state + L"'");
        return ExitUsage;
    }
    bool deny = state == L"on";
    // Only the third setting is passed; the null role and length mark the other two as not given.
    ComputerSettings settings = {nullptr, nullptr, &deny};
    std::wstring server = ServerArgument(args.positional[0]);
    return Report(L"deny-changes " + args.positional[0], ChangeComputerSettings(ServerOrNull(server), settings));
}

int AddUserCommand(Arguments &args) {
    // The argument count is checked first, so a malformed command does not wait for a line on
    // standard input.
    if (!NeedPositional(args, 2) || !TakePassword(&args)) return ExitUsage;
    std::wstring server = ServerArgument(args.positional[0]);
    USER_INFO_2 info = {};
    // The USER_INFO structures want writable pointers, hence &text[0] rather than c_str(). They
    // point into args, which outlives the call; for an empty string the pointer leads to its
    // terminator.
    info.usri2_name = &args.positional[1][0];
    // Null says that no password was given. NetUserAdd treats null and empty alike and refuses
    // both when the computer demands a minimum length.
    info.usri2_password = args.hasPassword ? &args.password[0] : nullptr;
    info.usri2_priv = USER_PRIV_USER;
    info.usri2_comment = &args.comment[0];
    info.usri2_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT | (args.disabled ? UF_ACCOUNTDISABLE : 0);
    info.usri2_full_name = &args.fullName[0];
    NET_API_STATUS status = NetUserAdd(ServerOrNull(server), 2, reinterpret_cast<LPBYTE>(&info), nullptr);
    ForgetPassword(&args);
    return Report(L"add-user " + args.positional[1], status);
}

// Changes each given field with a NetUserSetInfo call of its own and stops at the first failure.
// Each call commits separately, so with a valid password and a bad new name the password stays
// changed although the command reports an error.
int SetUserCommand(Arguments &args) {
    if (!NeedPositional(args, 2) || !TakePassword(&args)) return ExitUsage;
    std::wstring server = ServerArgument(args.positional[0]);
    std::wstring name = args.positional[1];
    NET_API_STATUS status = NERR_Success;
    if (args.hasPassword) {
        USER_INFO_1003 password = {&args.password[0]};
        status = NetUserSetInfo(ServerOrNull(server), name.c_str(), 1003, reinterpret_cast<LPBYTE>(&password),
                                nullptr);
        // Wiped straight after the call that used it; the steps below do not need the password.
        ForgetPassword(&args);
    }
    if (status == NERR_Success && args.hasFullName) {
        USER_INFO_1011 fullName = {&args.fullName[0]};
        status = NetUserSetInfo(ServerOrNull(server), name.c_str(), 1011, reinterpret_cast<LPBYTE>(&fullName),
                                nullptr);
    }
    if (status == NERR_Success && args.hasComment) {
        USER_INFO_1007 comment = {&args.comment[0]};
        status = NetUserSetInfo(ServerOrNull(server), name.c_str(), 1007, reinterpret_cast<LPBYTE>(&comment),
                                nullptr);
    }
    // The rename comes last because the calls above find the account by its old name.
    if (status == NERR_Success && args.hasRename) {
        USER_INFO_0 rename = {&args.rename[0]};
        status =
            NetUserSetInfo(ServerOrNull(server), name.c_str(), 0, reinterpret_cast<LPBYTE>(&rename), nullptr);
    }
    return Report(L"set-user " + name, status);
}

// Global groups take users; local groups take users, global groups and
// well-known groups, named "name" or "DOMAIN\name".
NET_API_STATUS AddMembers(const std::wstring &server, const std::wstring &group,
                          const std::vector<std::wstring> &members, std::wstring *failed) {
    // Asks for the group as a local group to decide which call adds the members. Any failure of
    // this query selects the global group call, whose own status is then the one reported, for
    // instance when no group of that name exists.
    LPBYTE info = nullptr;
    bool local = NetLocalGroupGetInfo(ServerOrNull(server), group.c_str(), 1, &info) == NERR_Success;
    NetApiBufferFree(info);
    for (const std::wstring &member : members) {
        NET_API_STATUS status;
        if (local) {
            // Members go in one at a time, though the call accepts an array, so that a failure can
            // be tied to a name. Level 3 takes members by name, which saves looking up their SIDs.
            LOCALGROUP_MEMBERS_INFO_3 entry = {const_cast<LPWSTR>(member.c_str())};
            status = NetLocalGroupAddMembers(ServerOrNull(server), group.c_str(), 3,
                                             reinterpret_cast<LPBYTE>(&entry), 1);
        } else {
            status = NetGroupAddUser(ServerOrNull(server), group.c_str(), member.c_str());
        }
        // The first failure ends the loop. Members added before it stay in the group, and `failed`
        // is set only on this path, so an empty `failed` tells callers that no member was refused.
        if (status != NERR_Success) {
            *failed = member;
            return status;
        }
    }
    return NERR_Success;
}

// Creates the group first and then adds its members in separate calls. If a member is refused the
// group remains, with the members that were added before it.
int AddGroupCommand(Arguments &args, bool local) {
    if (!NeedPositional(args, 2)) return ExitUsage;
    std::wstring server = ServerArgument(args.positional[0]);
    const std::wstring &name = args.positional[1];
    NET_API_STATUS status;
    if (local) {
        LOCALGROUP_INFO_1 info = {const_cast<LPWSTR>(name.c_str()), &args.comment[0]};
        status = NetLocalGroupAdd(ServerOrNull(server), 1, reinterpret_cast<LPBYTE>(&info), nullptr);
    } else {
        GROUP_INFO_1 info = {const_cast<LPWSTR>(name.c_str()), &args.comment[0]};
        status = NetGroupAdd(ServerOrNull(server), 1, reinterpret_cast<LPBYTE>(&info), nullptr);
    }
    std::wstring failed;
    if (status == NERR_Success) status = AddMembers(server, name, args.members, &failed);
    // A name in `failed` means the group itself was created and a member was the problem, so the
    // message names the member and not the command.
    if (status != NERR_Success && !failed.empty())
        return Report(L"add member " + failed + L" to " + name, status);
    return Report((local ? L"add-local-group " : L"add-group ") + name, status);
}

int AddMemberCommand(Arguments &args) {
    if (args.positional.size() < 3) {
        PrintError(std::wstring(L"ntaccounts: add-member needs a computer, a group and members\n") + Usage);
        return ExitUsage;
    }
    std::wstring server = ServerArgument(args.positional[0]);
    // The first two positional arguments are the computer and the group, the rest are members:
    // "add-member PC1 staff ann bob" adds ann and bob.
    std::vector<std::wstring> members(args.positional.begin() + 2, args.positional.end());
    std::wstring failed;
    NET_API_STATUS status = AddMembers(server, args.positional[1], members, &failed);
    // On success `failed` is empty, but Report then does not print this text.
    return Report(L"add-member " + failed + L" to " + args.positional[1], status);
}

// Accounts of all three kinds are deleted by name alone, so the kinds are tried in turn: user,
// group, local group. Each step runs only when the one before answered that there is no such
// account; any other failure, such as access denied, ends the search and is reported.
int DeleteCommand(Arguments &args) {
    if (!NeedPositional(args, 2)) return ExitUsage;
    std::wstring server = ServerArgument(args.positional[0]);
    LPCWSTR name = args.positional[1].c_str();
    NET_API_STATUS status = NetUserDel(ServerOrNull(server), name);
    if (status == NERR_UserNotFound) status = NetGroupDel(ServerOrNull(server), name);
    if (status == NERR_GroupNotFound) status = NetLocalGroupDel(ServerOrNull(server), name);
    // This status can only come from the last attempt, after the user and group lookups failed
    // too, so the general message fits better than the one for local groups.
    if (status == ERROR_NO_SUCH_ALIAS) {
        PrintError(L"ntaccounts: delete " + args.positional[1] + L": no user, group or local group of that name");
        return ExitFailure;
    }
    return Report(L"delete " + args.positional[1], status);
}

const wchar_t *RoleText(int role) {
    switch (role) {
    case RolePrimary: return L"primary domain controller (pdc)";
    case RoleBackup: return L"backup domain controller (bdc)";
    default: return L"workstation";
    }
}

const wchar_t *KindText(SID_NAME_USE use) {
    switch (use) {
    case SidTypeUser: return L"user";
    case SidTypeGroup: return L"group";
    case SidTypeWellKnownGroup: return L"well-known group";
    default: return L"account";
    }
}

// MAX_PREFERRED_LENGTH asks for all users in one buffer, so no resume handle is kept. The names
// and comments lie inside that buffer, which is why it is freed only after the printing.
NET_API_STATUS ListUsers(LPCWSTR server) {
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    NET_API_STATUS status = NetUserEnum(server, 10, 0, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr);
    const USER_INFO_10 *users = reinterpret_cast<USER_INFO_10 *>(buffer);
    for (DWORD i = 0; status == NERR_Success && i < read; ++i) {
        PrintLine(std::wstring(L"user ") + users[i].usri10_name);
        PrintLine(std::wstring(L"  full name: ") + users[i].usri10_full_name);
        PrintLine(std::wstring(L"  comment: ") + users[i].usri10_comment);
    }
    NetApiBufferFree(buffer);
    return status;
}

// Level 1 gives the name and comment of each group, and a second call fetches its members. Both
// loops test the same status, so a failed member query ends the whole listing and its status is
// returned.
NET_API_STATUS ListGroups(LPCWSTR server) {
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    NET_API_STATUS status = NetGroupEnum(server, 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr);
    const GROUP_INFO_1 *groups = reinterpret_cast<GROUP_INFO_1 *>(buffer);
    for (DWORD i = 0; status == NERR_Success && i < read; ++i) {
        PrintLine(std::wstring(L"group ") + groups[i].grpi1_name);
        PrintLine(std::wstring(L"  comment: ") + groups[i].grpi1_comment);
        LPBYTE members = nullptr;
        DWORD count = 0, all = 0;
        status = NetGroupGetUsers(server, groups[i].grpi1_name, 0, &members, MAX_PREFERRED_LENGTH, &count, &all,
                                  nullptr);
        const GROUP_USERS_INFO_0 *users = reinterpret_cast<GROUP_USERS_INFO_0 *>(members);
        for (DWORD k = 0; status == NERR_Success && k < count; ++k)
            PrintLine(std::wstring(L"  member: ") + users[k].grui0_name);
        // Each group has a member buffer of its own, freed here before the next round sets the
        // pointer to null again.
        NetApiBufferFree(members);
    }
    NetApiBufferFree(buffer);
    return status;
}

// Works as ListGroups does, but asks for members at level 2, which gives the qualified name and
// the SID type. The type is printed because a local group can hold users and groups side by side.
NET_API_STATUS ListLocalGroups(LPCWSTR server) {
    LPBYTE buffer = nullptr;
    DWORD read = 0, total = 0;
    NET_API_STATUS status = NetLocalGroupEnum(server, 1, &buffer, MAX_PREFERRED_LENGTH, &read, &total, nullptr);
    const LOCALGROUP_INFO_1 *groups = reinterpret_cast<LOCALGROUP_INFO_1 *>(buffer);
    for (DWORD i = 0; status == NERR_Success && i < read; ++i) {
        PrintLine(std::wstring(L"local group ") + groups[i].lgrpi1_name);
        PrintLine(std::wstring(L"  comment: ") + groups[i].lgrpi1_comment);
        LPBYTE members = nullptr;
        DWORD count = 0, all = 0;
        status = NetLocalGroupGetMembers(server, groups[i].lgrpi1_name, 2, &members, MAX_PREFERRED_LENGTH, &count,
                                         &all, nullptr);
        const LOCALGROUP_MEMBERS_INFO_2 *entries = reinterpret_cast<LOCALGROUP_MEMBERS_INFO_2 *>(members);
        for (DWORD k = 0; status == NERR_Success && k < count; ++k)
            PrintLine(std::wstring(L"  member: ") + entries[k].lgrmi2_domainandname + L" (" +
                      KindText(entries[k].lgrmi2_sidusage) + L")");
        NetApiBufferFree(members);
    }
    NetApiBufferFree(buffer);
    return status;
}

// Prints the computer's settings first, then users, groups and local groups. Lines are written as
// they are read, so a failure part of the way leaves the earlier output in place and adds an error
// and exit code 1.
int ListCommand(Arguments &args) {
    if (!NeedPositional(args, 1)) return ExitUsage;
    std::wstring server = ServerArgument(args.positional[0]);
    ComputerScope scope;
    NET_API_STATUS status = OpenComputer(ServerOrNull(server), &scope.computer);
    if (status != NERR_Success) return Report(L"list " + args.positional[0], status);
    PrintLine(L"computer " + scope.computer.name);
    PrintLine(std::wstring(L"  role: ") + RoleText(scope.computer.role));
    PrintLine(L"  minimum password length: " + std::to_wstring(scope.computer.minPasswordLength));
    PrintLine(std::wstring(L"  changes: ") + (scope.computer.denyChanges ? L"denied" : L"allowed"));
    // The settings have been printed, and the listing calls below take the server name rather than
    // this open computer, so it is closed before they start.
    CloseComputer(&scope.computer);
    status = ListUsers(ServerOrNull(server));
    if (status == NERR_Success) status = ListGroups(ServerOrNull(server));
    if (status == NERR_Success) status = ListLocalGroups(ServerOrNull(server));
    return Report(L"list " + args.positional[0], status);
}

int CheckPasswordCommand(Arguments &args) {
    if (!NeedPositional(args, 2) || !TakePassword(&args)) return ExitUsage;
    // The test is for a missing option, not for an empty password: --password "" is a valid
    // question, namely whether the account has the empty password.
    if (!args.hasPassword) {
        PrintError(L"ntaccounts: check-password needs --password or --password-stdin");
        return ExitUsage;
    }
    std::wstring server = ServerArgument(args.positional[0]);
    bool matches = false;
    NET_API_STATUS status =
        CheckUserPassword(ServerOrNull(server), args.positional[1].c_str(), args.password.c_str(), &matches);
    ForgetPassword(&args);
    if (status != NERR_Success) return Report(L"check-password " + args.positional[1], status);
    PrintLine(matches ? L"password matches" : L"password does not match");
    // A wrong password and a failed check both exit with 1. They differ in the output: the answer
    // goes to standard output, a failure to standard error.
    return matches ? 0 : ExitFailure;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    // Help that was asked for is normal output with exit code 0. A missing command prints the same
    // text to standard error and exits with 2.
    if (argc < 2 || std::wcscmp(argv[1], L"--help") == 0 || std::wcscmp(argv[1], L"help") == 0) {
        (argc < 2 ? PrintError : PrintLine)(Usage);
        return argc < 2 ? ExitUsage : 0;
    }
    Arguments args;
    // Options are parsed before the command is looked at, so a bad option is reported even when
    // the command is unknown too.
    if (!ParseArguments(argc, argv, &args)) return ExitUsage;
    std::wstring command = argv[1];
    if (command == L"create-computer") return CreateComputerCommand(args);
    if (command == L"set") return SetCommand(args);
    if (command == L"deny-changes") return DenyChangesCommand(args);
    if (command == L"add-user") return AddUserCommand(args);
    if (command == L"set-user") return SetUserCommand(args);
    if (command == L"add-group") return AddGroupCommand(args, false);
    if (command == L"add-local-group") return AddGroupCommand(args, true);
    if (command == L"add-member") return AddMemberCommand(args);
    if (command == L"delete") return DeleteCommand(args);
    if (command == L"list") return ListCommand(args);
    if (command == L"check-password") return CheckPasswordCommand(args);
    PrintError(L"ntaccounts: unknown command " + command + L"\n" + Usage);
    return ExitUsage;
}
