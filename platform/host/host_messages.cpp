// The answers to the messages an extension sends to the host window, from the
// current selection and focus. Result 0 means "the host could not answer".
#include "host.h"

namespace {

const HostAccount *NthSelected(const std::vector<HostAccount> &accounts, size_t index) {
    for (const HostAccount &account : accounts)
        if (account.selected && index-- == 0) return &account;
    return nullptr;
}

DWORD SelectedCount(const std::vector<HostAccount> &accounts) {
    DWORD n = 0;
    for (const HostAccount &account : accounts) n += account.selected ? 1 : 0;
    return n;
}

// Copies a name into a fixed record field; a name that does not fit whole is
// not answered rather than cut (a cut name would be a different computer).
bool CopyName(WCHAR *field, size_t capacity, const std::wstring &name) {
    if (name.size() >= capacity) return false;
    name.copy(field, name.size());
    field[name.size()] = 0;
    return true;
}

unsigned BitOf(UINT message) {
    switch (message) {
    case UM_GETSELCOUNT: return NOANSWER_SELCOUNT;
    case UM_GETUSERSEL: return NOANSWER_USERSEL;
    case UM_GETGROUPSEL: return NOANSWER_GROUPSEL;
    case UM_GETCURFOCUS: return NOANSWER_FOCUS0;
    case UM_GETOPTIONS: return NOANSWER_OPTIONS;
    case UM_GETCURFOCUS2: return NOANSWER_FOCUS1;
    }
    return 0;
}

} // namespace

bool IsHostMessage(UINT message) { return BitOf(message) != 0; }

unsigned NoAnswerBit(const std::wstring &number) {
    if (number.size() != 4 || number.find_first_not_of(L"0123456789") != std::wstring::npos) return 0;
    return BitOf((UINT)_wtoi(number.c_str())); // the messages are numbered as they are sent
}

void FillAccountRecord(const HostAccount &account, UmeAccountRecord &record) {
    record.hostData = 0;
    record.name = (LPWSTR)account.name.c_str();
    record.type = account.type;
    record.fullName = (LPWSTR)account.fullName.c_str();
    record.comment = (LPWSTR)account.comment.c_str();
}

LRESULT AnswerHostMessage(const HostState &state, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!lParam || (state.options.noAnswer & BitOf(message))) return 0;
    switch (message) {
    case UM_GETSELCOUNT:
        if (wParam != UM_SELECTION_USERS && wParam != UM_SELECTION_GROUPS) return 0;
        *(DWORD *)lParam = SelectedCount(wParam == UM_SELECTION_USERS ? state.users : state.groups);
        return 1;
    case UM_GETUSERSEL: {
        const HostAccount *user = NthSelected(state.users, wParam);
        if (!user) return 0;
        FillAccountRecord(*user, *(UmeAccountRecord *)lParam);
        return 1;
    }
    case UM_GETGROUPSEL: {
        const HostAccount *group = NthSelected(state.groups, 0);
        if (!group) return 0;
        FillAccountRecord(*group, *(UmeAccountRecord *)lParam);
        return 1;
    }
    case UM_GETCURFOCUS: {
        // Hosts of both versions know the older message.
        UmeFocusRecord0 *focus = (UmeFocusRecord0 *)lParam;
        bool wantDc = focus->wantDcName != 0;
        if (!CopyName(focus->focusName, sizeof focus->focusName / sizeof(WCHAR), state.focus.name)) return 0;
        if (wantDc && !CopyName(focus->dcName, UME_DC_NAME0_CHARS, state.focus.dcName)) return 0;
        return 1;
    }
    case UM_GETCURFOCUS2: {
        if (state.options.version < 1) return 0; // a version 0 host does not know it
        UmeFocusRecord1 *focus = (UmeFocusRecord1 *)lParam;
        bool wantDc = focus->wantDcName != 0;
        if (!CopyName(focus->focusName, UME_DC_NAME_CHARS, state.focus.name)) return 0;
        if (wantDc && !CopyName(focus->dcName, UME_DC_NAME_CHARS, state.focus.dcName)) return 0;
        focus->focusType = state.focus.dcName.empty() ? 0 : 1;
        return 1;
    }
    case UM_GETOPTIONS: {
        UmeHostOptionsRecord *options = (UmeHostOptionsRecord *)lParam;
        options->readSettings = state.options.readSettings ? 1 : 0;
        options->reserved1 = 0;
        options->reserved2 = 0;
        return 1;
    }
    }
    return 0;
}
