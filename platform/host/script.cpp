// Script mode: runs a line-oriented script against the host window and its
// extensions and prints a transcript. See README.md for the language.
#include "host.h"
#include <stdio.h>

namespace {

struct Line {
    int number = 0;
    std::wstring text;
    std::vector<std::wstring> words;
};

struct ScriptState {
    int errors = 0;
    int line = 0;
    DialogAnswer pending; // `on` lines gather here until their `press`
    bool hasPending = false;
};

volatile LONG CurrentLine;
volatile LONG StepStarted; // tick count when the running step began; 0 between steps
unsigned WatchdogSeconds = 60;
HANDLE WatchdogStop;

// Splits a line into words: blanks separate, double quotes group (also in the
// middle of a word: fullname="Anna Berg"), \" and \\ escape inside quotes.
bool SplitWords(const std::wstring &text, std::vector<std::wstring> &words, std::wstring &error) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && iswspace(text[i])) ++i;
        if (i >= text.size() || text[i] == L'#') break;
        std::wstring word;
        bool quoted = false;
        for (; i < text.size() && (quoted || !iswspace(text[i])); ++i) {
            wchar_t c = text[i];
            if (c == L'"') quoted = !quoted;
            else if (quoted && c == L'\\' && i + 1 < text.size() && (text[i + 1] == L'"' || text[i + 1] == L'\\'))
                word += text[++i];
            else word += c;
        }
        if (quoted) {
            error = L"unterminated quote";
            return false;
        }
        words.push_back(word);
    }
    return true;
}

// A word %NAME%, or the value of a field key=%NAME%, stands for the
// environment variable NAME, so that secrets (passwords) stay out of scripts.
bool ExpandWords(std::vector<std::wstring> &words, std::wstring &error) {
    for (std::wstring &whole : words) {
        size_t eq = whole.find(L'=');
        size_t from = whole.front() == L'%' || eq == std::wstring::npos ? 0 : eq + 1;
        std::wstring word = whole.substr(from);
        if (word.size() < 3 || word.front() != L'%' || word.back() != L'%') continue;
        std::wstring name = word.substr(1, word.size() - 2);
        if (name.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") !=
            std::wstring::npos)
            continue;
        DWORD size = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        if (size == 0) {
            error = L"environment variable " + name + L" is not set";
            return false;
        }
        std::wstring value(size, L'\0');
        value.resize(GetEnvironmentVariableW(name.c_str(), &value[0], size));
        whole = whole.substr(0, from) + value;
    }
    return true;
}

bool ReadScript(const std::wstring &path, std::vector<Line> &lines) {
    FILE *file = _wfopen(path.c_str(), L"rb");
    if (!file) return false;
    std::string content;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) content.append(chunk, n);
    fclose(file);
    if (content.size() >= 3 && content.compare(0, 3, "\xEF\xBB\xBF") == 0) content.erase(0, 3);
    size_t start = 0;
    int number = 0;
    while (start <= content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string raw = content.substr(start, end - start);
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        Line line;
        line.number = ++number;
        line.text = FromUtf8(raw);
        lines.push_back(line);
        if (end == content.size()) break;
        start = end + 1;
    }
    return true;
}

void Fail(ScriptState &state, const std::wstring &message) {
    ++state.errors;
    Print(L"line %d: error: %ls", state.line, message.c_str());
}

bool OnOff(const std::wstring &word, bool &value) {
    if (SameText(word, L"on")) value = true;
    else if (SameText(word, L"off")) value = false;
    else return false;
    return true;
}

void RunOption(ScriptState &state, const std::vector<std::wstring> &w) {
    bool on = false;
    if (w.size() == 3 && SameText(w[1], L"version") && IsDigits(w[2])) {
        Host.options.version = (DWORD)_wtoi(w[2].c_str());
    } else if (w.size() == 3 && SameText(w[1], L"read-settings") && OnOff(w[2], on)) {
        Host.options.readSettings = on;
    } else if (w.size() == 4 && SameText(w[1], L"answer") && NoAnswerBit(w[2]) && OnOff(w[3], on)) {
        if (on) Host.options.noAnswer &= ~NoAnswerBit(w[2]);
        else Host.options.noAnswer |= NoAnswerBit(w[2]);
    } else {
        Fail(state, L"option: expected \"version N\", \"read-settings on|off\" or \"answer MESSAGE on|off\"");
        return;
    }
    if (Host.extensionsLoaded && !SameText(w[1], L"answer")) Print(L"  takes effect at the next load");
}

// Splits the key=value words after the fixed ones.
bool ReadFields(ScriptState &state, const std::vector<std::wstring> &w, size_t from, NewAccount &account,
                bool allowMembers) {
    for (size_t i = from; i < w.size(); ++i) {
        size_t eq = w[i].find(L'=');
        std::wstring key = eq == std::wstring::npos ? w[i] : w[i].substr(0, eq);
        std::wstring value = eq == std::wstring::npos ? L"" : w[i].substr(eq + 1);
        if (eq != std::wstring::npos && SameText(key, L"fullname") && !allowMembers) account.fullName = value;
        else if (eq != std::wstring::npos && SameText(key, L"comment")) account.comment = value;
        else if (eq != std::wstring::npos && SameText(key, L"password") && !allowMembers) account.password = value;
        else if (eq != std::wstring::npos && SameText(key, L"members") && allowMembers) {
            size_t start = 0;
            while (start <= value.size() && !value.empty()) {
                size_t comma = value.find(L',', start);
                std::wstring member = value.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
                if (!member.empty()) account.members.push_back(member);
                if (comma == std::wstring::npos) break;
                start = comma + 1;
            }
        } else {
            Fail(state, L"unknown field \"" + w[i] + L"\"");
            return false;
        }
    }
    return true;
}

// The NT change's result, printed before the extensions hear of it.
bool Report(ScriptState &state, DWORD rc, const std::wstring &detail, const std::wstring &done) {
    if (rc == 0) {
        Print(L"  %ls", done.c_str());
        return true;
    }
    wchar_t text[256] = L"";
    if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, rc, 0, text, 255, nullptr))
        text[255] = 0;
    Fail(state, detail + L" failed with " + std::to_wstring(rc) + (text[0] ? L": " + std::wstring(text) : L""));
    return false;
}

void RunAccount(ScriptState &state, const std::vector<std::wstring> &w) {
    bool group = SameText(w[0], L"group");
    std::wstring detail;
    if (w.size() >= 3 && SameText(w[1], L"create") && !group) {
        NewAccount account;
        account.name = w[2];
        if (!ReadFields(state, w, 3, account, false)) return;
        if (Report(state, CreateNtAccount(account, detail), detail, L"created user " + account.name))
            AnnounceCreated(account);
    } else if (w.size() >= 4 && SameText(w[1], L"create") && group &&
               (SameText(w[2], L"global") || SameText(w[2], L"local"))) {
        NewAccount account;
        account.type = SameText(w[2], L"global") ? UME_ACCOUNT_GLOBAL_GROUP : UME_ACCOUNT_LOCAL_GROUP;
        account.name = w[3];
        if (!ReadFields(state, w, 4, account, true)) return;
        if (Report(state, CreateNtAccount(account, detail), detail, L"created " + w[2] + L" group " + account.name))
            AnnounceCreated(account);
    } else if (w.size() == 3 && SameText(w[1], L"delete")) {
        HostAccount deleted;
        if (Report(state, DeleteNtAccount(w[2], group, deleted, detail), detail, L"deleted " + w[2]))
            AnnounceDeleted(deleted);
    } else if (w.size() == 4 && SameText(w[1], L"rename")) {
        HostAccount *found = FindAccount(w[2], group);
        HostAccount old = found ? *found : HostAccount();
        if (Report(state, RenameNtAccount(w[2], w[3], group, detail), detail, L"renamed " + w[2] + L" to " + w[3]))
            AnnounceRenamed(old, w[3]);
    } else if (group) {
        Fail(state, L"group: expected \"create global|local NAME [comment=...] [members=a,b]\", \"delete NAME\" "
                    L"or \"rename NAME NEW\"");
    } else {
        Fail(state, L"user: expected \"create NAME [fullname=...] [comment=...] [password=...]\", \"delete NAME\" "
                    L"or \"rename NAME NEW\"");
    }
}

void RunSelect(ScriptState &state, const std::vector<std::wstring> &w) {
    if (w.size() == 2 && SameText(w[1], L"none")) {
        for (HostAccount &a : Host.users) a.selected = false;
        for (HostAccount &a : Host.groups) a.selected = false;
        FillAccountLists(); // the lists show the selection
        Print(L"  nothing selected");
        return;
    }
    bool users = w.size() >= 2 && SameText(w[1], L"users");
    bool groups = w.size() >= 2 && SameText(w[1], L"groups");
    if (!users && !groups) {
        Fail(state, L"select: expected \"users NAME...\", \"groups NAME...\" or \"none\"");
        return;
    }
    for (size_t i = 2; i < w.size(); ++i)
        if (!FindAccount(w[i], groups)) {
            Fail(state, std::wstring(groups ? L"no group " : L"no user ") + w[i] + L" in the list");
            return;
        }
    for (HostAccount &a : groups ? Host.groups : Host.users) a.selected = false;
    std::wstring names;
    for (size_t i = 2; i < w.size(); ++i) {
        FindAccount(w[i], groups)->selected = true;
        names += (names.empty() ? L"" : L", ") + w[i];
    }
    FillAccountLists();
    Print(L"  selected %ls: %ls", groups ? L"groups" : L"users", names.empty() ? L"none" : names.c_str());
}

// A menu of the menu bar by its title, "&" optional.
HMENU FindMenu(const std::wstring &title, int &position) {
    HMENU bar = GetMenu(Host.window);
    int count = GetMenuItemCount(bar);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        GetMenuStringW(bar, i, text, 127, MF_BYPOSITION);
        if (SameText(StripMnemonic(text), StripMnemonic(title))) {
            position = i;
            return GetSubMenu(bar, i);
        }
    }
    return nullptr;
}

std::wstring ItemKey(const std::wstring &text) {
    std::wstring key = StripMnemonic(text);
    size_t tab = key.find(L'\t');
    if (tab != std::wstring::npos) key.erase(tab);
    while (!key.empty() && (key.back() == L'.' || key.back() == L' ')) key.pop_back();
    return key;
}

// Opening a menu: the host tells the owner of the popup first.
HMENU OpenMenu(ScriptState &state, const std::wstring &title) {
    int position = 0;
    HMENU menu = FindMenu(title, position);
    if (!menu) {
        Fail(state, L"no menu \"" + title + L"\"");
        return nullptr;
    }
    SendMessageW(Host.window, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(position, FALSE));
    return menu;
}

MENUITEMINFOW ReadMenuItem(HMENU menu, int position, wchar_t *text, UINT capacity) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = capacity - 1;
    if (!GetMenuItemInfoW(menu, position, TRUE, &info)) info.fType = MFT_SEPARATOR;
    return info;
}

void PrintMenu(HMENU menu, const LoadedExtension *extension) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info = ReadMenuItem(menu, i, text, 256);
        if (info.fType & MFT_SEPARATOR) {
            Print(L"    ---");
            continue;
        }
        const wchar_t *state = (info.fState & MFS_GRAYED) ? L"grayed" : L"enabled";
        std::wstring shown = text;
        size_t tab = shown.find(L'\t');
        if (tab != std::wstring::npos) shown.erase(tab);
        if (extension) Print(L"    %2u %-50ls %ls", info.wID - extension->menuDelta, shown.c_str(), state);
        else Print(L"       %-50ls %ls", shown.c_str(), state);
    }
}

void RunMenu(ScriptState &state, const std::vector<std::wstring> &w) {
    if (w.size() != 2) {
        Fail(state, L"menu: expected the menu's title");
        return;
    }
    HMENU menu = OpenMenu(state, w[1]);
    if (menu) PrintMenu(menu, ExtensionForMenu(menu));
}

void RunChoose(ScriptState &state, const std::vector<std::wstring> &w) {
    if (w.size() != 3) {
        Fail(state, L"choose: expected the menu's title and the item's text or command number");
        return;
    }
    HMENU menu = OpenMenu(state, w[1]);
    if (!menu) return;
    LoadedExtension *extension = ExtensionForMenu(menu);
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info = ReadMenuItem(menu, i, text, 256);
        if (info.fType & MFT_SEPARATOR) continue;
        bool byNumber = IsDigits(w[2]) && extension && info.wID - extension->menuDelta == (UINT)_wtoi(w[2].c_str());
        if (!byNumber && !SameText(ItemKey(text), ItemKey(w[2]))) continue;
        if (info.fState & MFS_GRAYED) {
            Fail(state, L"\"" + std::wstring(text) + L"\" is grayed");
            return;
        }
        Print(L"  chose %ls > %ls", StripMnemonic(w[1]).c_str(), ItemKey(text).c_str());
        SendMessageW(Host.window, WM_COMMAND, MAKEWPARAM(info.wID, 0), 0);
        return;
    }
    Fail(state, L"no item \"" + w[2] + L"\" in menu \"" + w[1] + L"\"");
}

void RunFocus(ScriptState &state, const std::vector<std::wstring> &w) {
    DWORD rc;
    if (w.size() == 2 && SameText(w[1], L"local")) {
        rc = SetFocusTo(L"", L"");
    } else if (w.size() == 3) {
        rc = SetFocusTo(w[1], w[2]);
    } else {
        Fail(state, L"focus: expected \"local\" or a domain and its domain controller");
        return;
    }
    Print(L"  focus %ls, domain controller %ls", Host.focus.name.c_str(),
          Host.focus.dcName.empty() ? L"(this computer)" : Host.focus.dcName.c_str());
    if (rc != 0) Fail(state, L"the focus's accounts could not be read (error " + std::to_wstring(rc) + L")");
}

void ShowAccounts() {
    Print(L"  users:");
    for (const HostAccount &a : Host.users)
        Print(L"    %lc %-20ls %-30ls %ls", a.selected ? L'*' : L' ', a.name.c_str(), a.fullName.c_str(),
              a.comment.c_str());
    Print(L"  groups:");
    for (const HostAccount &a : Host.groups)
        Print(L"    %lc %-20ls %-6ls %ls", a.selected ? L'*' : L' ', a.name.c_str(),
              a.type == UME_ACCOUNT_GLOBAL_GROUP ? L"global" : L"local", a.comment.c_str());
}

void ShowEventLog() {
    std::vector<EventLogEntry> entries = RecordedEvents();
    Print(L"  event log (%u entries):", (unsigned)entries.size());
    for (const EventLogEntry &entry : entries)
        Print(L"    %ls 0x%08lX: %ls", entry.source.c_str(), entry.eventId, entry.text.c_str());
}

// `on CAPTION ACTION ...`: one answer per opening of a dialog; its lines end
// with the one that presses a button.
bool RunOn(ScriptState &state, const std::vector<std::wstring> &w) {
    static const struct { const wchar_t *word; DialogAction::Kind kind; size_t words; } actions[] = {
        {L"type", DialogAction::Type, 5},     {L"check", DialogAction::Check, 4},
        {L"uncheck", DialogAction::Uncheck, 4}, {L"select", DialogAction::Select, 5},
        {L"press", DialogAction::Press, 4},   {L"show", DialogAction::Show, 4},
        {L"hold", DialogAction::Hold, 4},
    };
    if (w.size() < 3) {
        Fail(state, L"on: expected a caption and an action");
        return false;
    }
    for (const auto &row : actions) {
        if (!SameText(w[2], row.word)) continue;
        if (w.size() != row.words) {
            Fail(state, std::wstring(L"on: \"") + row.word + L"\" expects " + std::to_wstring(row.words - 3) +
                            L" more word(s)");
            return false;
        }
        if (state.hasPending && !SameText(state.pending.caption, w[1])) {
            Fail(state, L"the answer for \"" + state.pending.caption + L"\" (line " +
                            std::to_wstring(state.pending.line) + L") presses no button");
            state.hasPending = false;
        }
        if (!state.hasPending) {
            state.pending = DialogAnswer();
            state.pending.caption = w[1];
            state.pending.line = state.line;
            state.hasPending = true;
        }
        DialogAction action;
        action.kind = row.kind;
        action.control = w[3];
        if (row.words == 5) action.value = w[4];
        action.line = state.line;
        state.pending.actions.push_back(action);
        if (row.kind == DialogAction::Press) {
            QueueDialogAnswer(state.pending);
            state.hasPending = false;
        }
        return true;
    }
    Fail(state, L"on: unknown action \"" + w[2] + L"\" (type, check, uncheck, select, press, show, hold)");
    return false;
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Ends a script that hangs (a window nobody answers): the transcript says
// where, and the exit code says it failed.
DWORD WINAPI Watchdog(void *) {
    while (WaitForSingleObject(WatchdogStop, 100) == WAIT_TIMEOUT) {
        FindOtherThreadsDialogs();
        LONG started = StepStarted;
        // Signed: the step may have started just after this thread read the
        // clock (and its mark has the low bit set), so the difference can be -1.
        LONG elapsed = (LONG)(GetTickCount() - (DWORD)started);
        if (started && elapsed > (LONG)(WatchdogSeconds * 1000u)) {
            Print(L"line %ld: error: still running after %u seconds; stopped", CurrentLine, WatchdogSeconds);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }
    return 0;
}

bool NeedsExtensions(const std::wstring &command) {
    return !SameText(command, L"option") && !SameText(command, L"on") && !SameText(command, L"unload") &&
           !SameText(command, L"focus");
}

void RunLine(ScriptState &state, const std::vector<std::wstring> &w) {
    const std::wstring &c = w[0];
    if (SameText(c, L"on")) {
        RunOn(state, w);
        return;
    }
    if (SameText(c, L"option")) {
        RunOption(state, w);
        return;
    }
    static const wchar_t *known[] = {L"load", L"unload", L"focus", L"refresh", L"menu", L"choose",
                                     L"user", L"group", L"select", L"show"};
    bool isKnown = false;
    for (const wchar_t *k : known) isKnown = isKnown || SameText(c, k);
    if (!isKnown) {
        Fail(state, L"unknown command \"" + c + L"\"");
        return;
    }
    if (state.hasPending) {
        Fail(state, L"the answer for \"" + state.pending.caption + L"\" (line " + std::to_wstring(state.pending.line) +
                        L") presses no button");
        state.hasPending = false;
    }
    int driverErrors = DialogDriverErrors();
    if (NeedsExtensions(c)) LoadExtensions();
    if (SameText(c, L"load")) {
        if (w.size() != 1) Fail(state, L"load takes no arguments");
    } else if (SameText(c, L"unload")) {
        if (w.size() != 1) Fail(state, L"unload takes no arguments");
        else UnloadExtensions();
    } else if (SameText(c, L"focus")) {
        RunFocus(state, w);
    } else if (SameText(c, L"refresh")) {
        DWORD rc = RefreshAccounts();
        if (rc != 0) Fail(state, L"the accounts could not be read (error " + std::to_wstring(rc) + L")");
        else Print(L"  refreshed: %u users, %u groups", (unsigned)Host.users.size(), (unsigned)Host.groups.size());
    } else if (SameText(c, L"menu")) {
        RunMenu(state, w);
    } else if (SameText(c, L"choose")) {
        RunChoose(state, w);
    } else if (SameText(c, L"user") || SameText(c, L"group")) {
        RunAccount(state, w);
    } else if (SameText(c, L"select")) {
        RunSelect(state, w);
    } else if (SameText(c, L"show")) {
        if (w.size() == 2 && SameText(w[1], L"accounts")) ShowAccounts();
        else if (w.size() == 2 && SameText(w[1], L"event-log")) ShowEventLog();
        else Fail(state, L"show: expected \"accounts\" or \"event-log\"");
    }
    PumpMessages();
    if (DialogDriverErrors() != driverErrors) Fail(state, L"a dialog was not answered as the script says");
    for (const DialogAnswer &answer : TakeUnusedAnswers()) {
        ++state.errors;
        Print(L"line %d: error: dialog \"%ls\" never opened", answer.line, answer.caption.c_str());
    }
}

// The line as the transcript shows it: what is typed into dialogs is shown
// when it is typed (hidden for password fields), and password fields of
// accounts never.
std::wstring EchoOf(const std::vector<std::wstring> &words) {
    std::wstring echo;
    bool typing = words.size() == 5 && SameText(words[0], L"on") && SameText(words[2], L"type");
    for (size_t i = 0; i < words.size(); ++i) {
        std::wstring word = words[i];
        if (typing && i == 4) word = L"...";
        else if (word.size() >= 9 && SameText(word.substr(0, 9), L"password=")) word = L"password=...";
        bool quote = word.empty() || word.find_first_of(L" \t\"") != std::wstring::npos;
        if (quote) {
            std::wstring escaped;
            for (wchar_t c : word) {
                if (c == L'"' || c == L'\\') escaped += L'\\';
                escaped += c;
            }
            word = L"\"" + escaped + L"\"";
        }
        echo += (i ? L" " : L"") + word;
    }
    return echo;
}

} // namespace

int RunScript(const std::wstring &path, unsigned timeoutSeconds) {
    std::vector<Line> lines;
    if (!ReadScript(path, lines)) {
        Print(L"error: cannot read script %ls", path.c_str());
        return 2;
    }
    WatchdogSeconds = timeoutSeconds ? timeoutSeconds : 60;
    WatchdogStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE watchdog = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
    ScriptState state;
    for (Line &line : lines) {
        std::wstring error;
        state.line = line.number;
        if (!SplitWords(line.text, line.words, error)) {
            Fail(state, error);
            continue;
        }
        if (line.words.empty()) continue;
        std::vector<std::wstring> written = line.words; // echoed as written: values stay out of the transcript
        bool expanded = ExpandWords(line.words, error);
        Print(L"%d: %ls", line.number, EchoOf(written).c_str());
        if (!expanded) {
            Fail(state, error);
            continue;
        }
        CurrentLine = line.number;
        StepStarted = (LONG)GetTickCount() | 1;
        RunLine(state, line.words);
        StepStarted = 0;
    }
    state.line = (int)lines.size();
    if (state.hasPending) {
        ++state.errors;
        Print(L"line %d: error: the answer for \"%ls\" presses no button", state.pending.line,
              state.pending.caption.c_str());
    }
    // Leaving: the extensions get their unload, still under the dialog driver.
    CurrentLine = state.line;
    StepStarted = (LONG)GetTickCount() | 1;
    Print(L"end of script: unloading");
    int driverErrors = DialogDriverErrors();
    UnloadExtensions();
    PumpMessages();
    if (DialogDriverErrors() != driverErrors) ++state.errors;
    for (const DialogAnswer &answer : TakeUnusedAnswers()) {
        ++state.errors;
        Print(L"line %d: error: dialog \"%ls\" never opened", answer.line, answer.caption.c_str());
    }
    StepStarted = 0;
    if (watchdog) {
        SetEvent(WatchdogStop);
        WaitForSingleObject(watchdog, INFINITE);
        CloseHandle(watchdog);
    }
    if (WatchdogStop) CloseHandle(WatchdogStop);
    Print(L"%d error(s)", state.errors);
    return state.errors ? 1 : 0;
}
