// Computer-wide settings: NetUserModalsGet and NetUserModalsSet, and the
// tool's own switches (role, minimum password length, denying changes).
#include "account_admin.h"
#include "account_names.h"
#include "account_sids.h"
#include "packed_entries.h"

namespace {

NET_API_STATUS UpdateComputer(ComputerDb *computer, const char *sql, long long value) {
    Statement update;
    NET_API_STATUS status = Prepare(computer, sql, &update);
    if (status != NERR_Success) return status;
    BindInt(&update, 1, value);
    return StepDone(&update);
}

NET_API_STATUS CheckMinimumLength(DWORD length, LPDWORD parm_err) {
    if (length <= LM20_PWLEN) return NERR_Success;
    SetParmError(parm_err, MODALS_MIN_PASSWD_LEN_PARMNUM);
    return ERROR_INVALID_PARAMETER;
}

DWORD UserModalsRole(int role) {
    switch (role) {
    case RolePrimary: return UAS_ROLE_PRIMARY;
    case RoleBackup: return UAS_ROLE_BACKUP;
    default: return UAS_ROLE_STANDALONE;
    }
}

NET_API_STATUS PackModals(const ComputerDb &computer, DWORD level, LPBYTE *bufptr) {
    switch (level) {
    case 0: {
        NET_API_STATUS status = AllocatePacked(sizeof(USER_MODALS_INFO_0), bufptr);
        if (status != NERR_Success) return status;
        USER_MODALS_INFO_0 *info = reinterpret_cast<USER_MODALS_INFO_0 *>(*bufptr);
        info->usrmod0_min_passwd_len = computer.minPasswordLength;
        info->usrmod0_max_passwd_age = computer.maxPasswordAge;
        info->usrmod0_min_passwd_age = computer.minPasswordAge;
        info->usrmod0_force_logoff = computer.forceLogoff;
        info->usrmod0_password_hist_len = computer.passwordHistoryLength;
        return NERR_Success;
    }
    case 1: {
        // A backup does not know here which computer is its primary.
        std::wstring primary = computer.role == RolePrimary ? computer.name : std::wstring();
        DWORD size = sizeof(USER_MODALS_INFO_1) + PackedSize(primary);
        NET_API_STATUS status = AllocatePacked(size, bufptr);
        if (status != NERR_Success) return status;
        USER_MODALS_INFO_1 *info = reinterpret_cast<USER_MODALS_INFO_1 *>(*bufptr);
        PackCursor cursor = {*bufptr + sizeof *info, *bufptr + size};
        info->usrmod1_role = UserModalsRole(computer.role);
        info->usrmod1_primary = PackString(&cursor, primary);
        return NERR_Success;
    }
    case 2: {
        AccountRow domain;  // relative id 0 stands for the domain itself
        SidBytes sid;
        AccountSid(computer, domain, &sid);
        sid.size -= sizeof(DWORD);
        sid.bytes[1] -= 1;
        DWORD size = sizeof(USER_MODALS_INFO_2) + PackedSize(computer.name) + PackedSidSize(sid.size);
        NET_API_STATUS status = AllocatePacked(size, bufptr);
        if (status != NERR_Success) return status;
        USER_MODALS_INFO_2 *info = reinterpret_cast<USER_MODALS_INFO_2 *>(*bufptr);
        PackCursor cursor = {*bufptr + sizeof *info, *bufptr + size};
        info->usrmod2_domain_name = PackString(&cursor, computer.name);
        info->usrmod2_domain_id = PackSid(&cursor, sid.bytes, sid.size);
        return NERR_Success;
    }
    default: return ERROR_INVALID_LEVEL;
    }
}

NET_API_STATUS ApplyModals(ComputerDb *computer, DWORD level, LPBYTE buf, LPDWORD parm_err) {
    if (level == 1001) {
        DWORD length = reinterpret_cast<USER_MODALS_INFO_1001 *>(buf)->usrmod1001_min_passwd_len;
        NET_API_STATUS status = CheckMinimumLength(length, parm_err);
        return status ? status : UpdateComputer(computer, "UPDATE computer SET min_password_length = ?", length);
    }
    if (level != 0) return ERROR_INVALID_LEVEL;
    const USER_MODALS_INFO_0 *info = reinterpret_cast<const USER_MODALS_INFO_0 *>(buf);
    NET_API_STATUS status = CheckMinimumLength(info->usrmod0_min_passwd_len, parm_err);
    if (status == NERR_Success && info->usrmod0_password_hist_len > DEF_MAX_PWHIST) {
        SetParmError(parm_err, MODALS_PASSWD_HIST_LEN_PARMNUM);
        status = ERROR_INVALID_PARAMETER;
    }
    if (status == NERR_Success)
        status = UpdateComputer(computer, "UPDATE computer SET min_password_length = ?", info->usrmod0_min_passwd_len);
    if (status == NERR_Success)
        status = UpdateComputer(computer, "UPDATE computer SET max_password_age = ?", info->usrmod0_max_passwd_age);
    if (status == NERR_Success)
        status = UpdateComputer(computer, "UPDATE computer SET min_password_age = ?", info->usrmod0_min_passwd_age);
    if (status == NERR_Success)
        status = UpdateComputer(computer, "UPDATE computer SET force_logoff = ?", info->usrmod0_force_logoff);
    if (status == NERR_Success)
        status = UpdateComputer(computer, "UPDATE computer SET password_history_length = ?",
                                info->usrmod0_password_hist_len);
    return status;
}

} // namespace

NET_API_STATUS NET_API_FUNCTION NetUserModalsGet(LPCWSTR servername, DWORD level, LPBYTE *bufptr) {
    if (!bufptr) return ERROR_INVALID_PARAMETER;
    *bufptr = nullptr;
    if (level > 2) return ERROR_INVALID_LEVEL;
    ComputerScope scope;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    return status ? status : PackModals(scope.computer, level, bufptr);
}

NET_API_STATUS NET_API_FUNCTION NetUserModalsSet(LPCWSTR servername, DWORD level, LPBYTE buf, LPDWORD parm_err) {
    if (level != 0 && level != 1001) return ERROR_INVALID_LEVEL;
    if (!buf) return ERROR_INVALID_PARAMETER;
    ComputerScope scope;
    ChangeScope change;
    NET_API_STATUS status = OpenComputer(servername, &scope.computer);
    if (status == NERR_Success) status = BeginChange(&scope.computer, &change);
    if (status == NERR_Success) status = ApplyModals(&scope.computer, level, buf, parm_err);
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}

NET_API_STATUS ChangeComputerSettings(LPCWSTR serverName, const ComputerSettings &settings) {
    ComputerScope scope;
    NET_API_STATUS status = OpenComputer(serverName, &scope.computer);
    if (status != NERR_Success) return status;
    if (settings.minPasswordLength) {
        status = CheckMinimumLength(*settings.minPasswordLength, nullptr);
        if (status != NERR_Success) return status;
    }
    // The switch that denies changes must not deny turning itself off.
    scope.computer.denyChanges = false;
    ChangeScope change;
    status = BeginChange(&scope.computer, &change);
    if (status == NERR_Success && settings.role)
        status = UpdateComputer(&scope.computer, "UPDATE computer SET role = ?", *settings.role);
    if (status == NERR_Success && settings.minPasswordLength)
        status = UpdateComputer(&scope.computer, "UPDATE computer SET min_password_length = ?",
                                *settings.minPasswordLength);
    if (status == NERR_Success && settings.denyChanges)
        status = UpdateComputer(&scope.computer, "UPDATE computer SET deny_changes = ?", *settings.denyChanges);
    if (status == NERR_Success) status = CommitChange(&change);
    return status;
}
