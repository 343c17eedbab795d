#include "register/password_store.h"

#include <string.h>

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "session/password_prompt.h"
#include "session/report.h"

#define STORE_DATABASE_CLASS 0xFF01
#define TEMPLATE_COPY_OPTIONS 0x800000
#define TITLE_CAPACITY 96
#define FORM_NAME "NewUser"
#define NAME_ITEM_FLAGS CV_ITEM_SUMMARY
#define ACCOUNT_ITEM "NetUserName"
#define PASSWORD_ITEM_FLAGS (CV_ITEM_SUMMARY | CV_ITEM_SEAL)

static CVSTATUS StorePath(char *path, WORD capacity)
{
    char directory[MAX_PATH] = {};
    if (GetDataDirectory(directory, sizeof directory) == 0)
        return CVERR_NOT_INITIALIZED;
    return BuildFullPath(directory, PASSWORD_STORE_FILE, path, capacity);
}

/* The template's title becomes the store's. */
static CVSTATUS CopyTitle(CVDBHANDLE source, CVDBHANDLE store)
{
    char info[CV_DBINFO_SIZE] = {}, title[TITLE_CAPACITY + 1] = {}, storeInfo[CV_DBINFO_SIZE] = {};
    CVSTATUS status = GetDatabaseInfo(source, info);
    if (status == 0) {
        GetInfoField(info, CV_INFO_TITLE, title, TITLE_CAPACITY);
        status = GetDatabaseInfo(store, storeInfo);
    }
    if (status == 0)
        status = SetInfoField(storeInfo, CV_INFO_TITLE, title);
    if (status == 0)
        status = SetDatabaseInfo(store, storeInfo);
    return status;
}

/* Creates the store at path from the opened template and opens it into
 * *store. A store that could not be completed is removed again: left
 * behind, it would pass for a finished one from then on. */
static CVSTATUS CreateFromTemplate(CVDBHANDLE source, const char *path, CVDBHANDLE *store)
{
    CVSTATUS status = CreateDatabaseFile(path, STORE_DATABASE_CLASS, 0);
    if (status != 0)
        return status;
    status = OpenDatabase(path, store);
    /* Everything of the template, whatever its age. */
    if (status == 0)
        status = CopyDatabaseEntries(source, *store, CV_NOTE_CLASS_ALL, TEMPLATE_COPY_OPTIONS, nullptr);
    if (status == 0)
        status = CopyTemplateData(source, *store, 0, 0);
    if (status == 0)
        status = CopyTitle(source, *store);
    if (status != 0) {
        if (*store)
            CloseDatabase(*store);
        *store = 0;
        WCHAR wide[MAX_PATH];
        if (ClientToWideText(path, wide, MAX_PATH))
            DeleteFileW(wide);
    }
    return status;
}

/* store null: make sure the store exists and leave it closed. */
static WORD PrepareStore(CVDBHANDLE *store)
{
    PromptHookScope hook(PasswordPromptHook);
    CVDBHANDLE opened = 0;
    char path[MAX_PATH] = {};
    CVSTATUS status = StorePath(path, sizeof path);
    if (status != 0)
        return status;
    if (FindFile(path) != 0) {
        CVDBHANDLE source = 0;
        status = OpenDatabase(PASSWORD_STORE_TEMPLATE, &source);
        if (status == 0)
            status = CreateFromTemplate(source, path, &opened);
        if (source)
            CloseDatabase(source);
        /* Another process made it between the look and the creation; the
         * library only lets a finished store take its name, so use it. */
        if (status == CVERR_FILE_EXISTS)
            status = store ? OpenDatabase(path, &opened) : 0;
    } else if (store) {
        status = OpenDatabase(path, &opened);
    }
    if (status != 0 || !store) {
        if (opened)
            CloseDatabase(opened);
        opened = 0;
    }
    if (store)
        *store = opened;
    return status;
}

WORD EnsurePasswordStore()
{
    return PrepareStore(nullptr);
}

WORD OpenPasswordStore(CVDBHANDLE *store)
{
    if (!store)
        return CVERR_INVALID_ARGUMENT;
    *store = 0;
    return PrepareStore(store);
}

static CVSTATUS WriteDocument(CVDBHANDLE store, const PerUserBlock &user, CVNOTEID *entry)
{
    CVNOTEHANDLE note = 0, sealed = 0;
    CVSTATUS status = CreateDocument(store, &note);
    if (status == 0)
        status = SetTextItem(note, "Form", FORM_NAME, CV_TEXT_TERMINATED);
    if (status == 0)
        status = AppendItem(note, NAME_ITEM_FLAGS, "NewUser", CV_TYPE_TEXT, user.fullName,
                            (DWORD)strnlen(user.fullName, sizeof user.fullName - 1));
    /* Which NT account the password is for: full names need not differ. */
    if (status == 0)
        status = AppendItem(note, NAME_ITEM_FLAGS, ACCOUNT_ITEM, CV_TYPE_TEXT, user.accountName,
                            (DWORD)strnlen(user.accountName, sizeof user.accountName - 1));
    if (status == 0)
        status = AppendItem(note, PASSWORD_ITEM_FLAGS, "UserPassword", CV_TYPE_TEXT, user.userPassword,
                            (DWORD)strnlen(user.userPassword, sizeof user.userPassword - 1));
    if (status == 0)
        status = EncryptDocument(note, 1, &sealed);
    if (status == 0)
        status = UpdateDocument(sealed, 0);
    if (status == 0 && entry)
        *entry = GetDocumentId(sealed);
    if (sealed)
        CloseDocument(sealed);
    if (note)
        CloseDocument(note);
    return status;
}

/* During a run the failure goes to the event log only. */
static void ReportStoreFailure(WORD status)
{
    const WORD flags = HasStateBits(RunInProgress) ? (WORD)(ReportLogOnly | ReportError) : (WORD)ReportDefault;
    ReportStatus(extensionGlobals.ownerWindow, status, flags, nullptr);
}

WORD StoreGeneratedPassword(CVDBHANDLE *store, CVNOTEID *entry)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (entry)
        *entry = 0;
    if (!store || !settings)
        return CVERR_INVALID_ARGUMENT;
    PromptHookScope hook(PasswordPromptHook);
    CVSTATUS status = 0;
    if (*store == 0)
        status = OpenPasswordStore(store);
    if (status == 0)
        status = WriteDocument(*store, settings->user, entry);
    if (status != 0)
        ReportStoreFailure(status);
    return status;
}

WORD ForgetGeneratedPassword(CVDBHANDLE store, CVNOTEID entry)
{
    if (!store || !entry)
        return 0;
    PromptHookScope hook(PasswordPromptHook);
    return DeleteDocument(store, entry, 0);
}

namespace {

struct EntryReading {
    CVDBHANDLE store;
    EarlierPasswords *earlier;
};

BOOL NoteEntryAccount(CVNOTEID id, WORD, void *argument)
{
    EntryReading &reading = *static_cast<EntryReading *>(argument);
    CVNOTEHANDLE note = 0;
    if (OpenDocument(reading.store, id, 0, &note) != 0)
        return TRUE;
    char account[sizeof PerUserBlock().accountName] = {};
    if (GetTextItem(note, ACCOUNT_ITEM, account, sizeof account) > 0)
        reading.earlier->byAccount.emplace(account, id);
    CloseDocument(note);
    return TRUE;
}

} // namespace

void ForgetEarlierPasswords(CVDBHANDLE store, const char *accountName, CVNOTEID kept, EarlierPasswords *earlier)
{
    if (!store || !accountName || !earlier)
        return;
    PromptHookScope hook(PasswordPromptHook);
    /* Read once per run: the entries of this run's users stored after it
     * belong to users of other accounts or are forgotten when they fail. */
    if (!earlier->read) {
        earlier->read = true;
        EntryReading reading = {store, earlier};
        ForEachDocument(store, CV_NOTE_CLASS_DOCUMENT, NoteEntryAccount, &reading);
    }
    auto found = earlier->byAccount.equal_range(accountName);
    for (auto it = found.first; it != found.second; ++it)
        if (it->second != kept)
            DeleteDocument(store, it->second, 0);
    earlier->byAccount.erase(found.first, found.second);
}
