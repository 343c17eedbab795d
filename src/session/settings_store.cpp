#include "session/settings_store.h"

#include <string.h>

#include "core/records.h"

/* Every key is opened with RegCreateKeyEx: created when missing. */
static LONG OpenOrCreateKey(HKEY root, const WCHAR *path, HKEY *key, bool *created)
{
    DWORD disposition = 0;
    *key = nullptr;
    LONG result = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                  key, &disposition);
    if (result != ERROR_SUCCESS)
        *key = nullptr;
    if (created)
        *created = result == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    return result;
}

/* The machine-wide key, or the user's when that cannot be opened (no rights). */
static bool OpenSettingsKey(HKEY *key, bool *created)
{
    return OpenOrCreateKey(HKEY_LOCAL_MACHINE, SETTINGS_KEY_MACHINE, key, created) == ERROR_SUCCESS ||
           OpenOrCreateKey(HKEY_CURRENT_USER, SETTINGS_KEY_USER, key, created) == ERROR_SUCCESS;
}

static const WCHAR *const settingNames[] = {L"Enabled Features", L"Prompting", L"Name Format"};

static WORD &SettingField(int index)
{
    switch (index) {
    case 0: return extensionGlobals.enabledFeatures;
    case 1: return extensionGlobals.prompting;
    default: return extensionGlobals.nameFormat;
    }
}

int LoadSettings()
{
    HKEY key;
    bool created;
    if (!OpenSettingsKey(&key, &created))
        return 0;
    /* A key created just now is left empty until the first save. */
    for (int i = 0; !created && i < 3; ++i) {
        DWORD value = 0, size = sizeof value;
        /* Whatever bytes are stored are taken, a shorter value (a text "5",
         * one binary byte) zero-extended; a longer value fails and ends the
         * reading, the rest keep their values. */
        if (RegQueryValueExW(key, settingNames[i], nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size) !=
                ERROR_SUCCESS ||
            size > sizeof value)
            break;
        SettingField(i) = LOWORD(value);
    }
    RegCloseKey(key);
    return 1;
}

int SaveSettings()
{
    HKEY key;
    if (!OpenSettingsKey(&key, nullptr))
        return 0;
    int saved = 1;
    for (int i = 0; i < 3 && saved; ++i) {
        DWORD value = SettingField(i);
        saved = RegSetValueExW(key, settingNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value),
                               sizeof value) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return saved;
}

/* The path under which the host loads the library; false when it is not there. */
static bool ReadRegisteredLibraryPath(WCHAR (&path)[260], DWORD *length)
{
    HKEY key;
    if (OpenOrCreateKey(HKEY_LOCAL_MACHINE, ADDONS_KEY, &key, nullptr) != ERROR_SUCCESS)
        return false;
    /* One character is kept back so that a value stored without its
     * terminator still ends inside the buffer. */
    DWORD size = sizeof path - sizeof path[0];
    LONG result = RegQueryValueExW(key, ADDONS_VALUE, nullptr, nullptr, reinterpret_cast<BYTE *>(path), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return false;
    path[size / sizeof path[0]] = 0;
    *length = (DWORD)wcslen(path);
    return true;
}

LONG RegisterEventLogSource()
{
    HKEY sourceKey;
    LONG result = OpenOrCreateKey(HKEY_LOCAL_MACHINE, EVENT_SOURCE_KEY, &sourceKey, nullptr);
    if (result != ERROR_SUCCESS)
        return result;
    WCHAR path[260];
    DWORD length = 0;
    if (!ReadRegisteredLibraryPath(path, &length)) {
        RegCloseKey(sourceKey);
        return 1;
    }
    DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    result = RegSetValueExW(sourceKey, L"EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(path),
                            (length + 1) * sizeof path[0]);
    if (result == ERROR_SUCCESS)
        result = RegSetValueExW(sourceKey, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&types),
                                sizeof types);
    RegCloseKey(sourceKey);
    return result;
}
