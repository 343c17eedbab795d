// Finding, loading and dropping the extensions, and the calls into them.
#include "host.h"

namespace {

const wchar_t AddOnsKey[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Network\\UMAddOns";

template <typename T> bool Resolve(HMODULE module, const char *name, T &out) {
    out = (T)GetProcAddress(module, name);
    return out != nullptr;
}

std::wstring FileNameOf(const std::wstring &path) {
    size_t slash = path.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind(L'.');
    return dot == std::wstring::npos ? name : name.substr(0, dot);
}

// The extension's menu holds its own command numbers; the host moves them
// into the extension's range by adding the delta, as it told the extension.
void RenumberMenu(HMENU menu, DWORD delta) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE;
        if (!GetMenuItemInfoW(menu, i, TRUE, &info)) continue;
        if (info.hSubMenu) {
            RenumberMenu(info.hSubMenu, delta);
        } else if (!(info.fType & MFT_SEPARATOR)) {
            info.fMask = MIIM_ID;
            info.wID += delta;
            SetMenuItemInfoW(menu, i, TRUE, &info);
        }
    }
}

// Loads one extension and its menu; on failure it is dropped again and the
// reason printed.
bool LoadExtension(const std::wstring &key, const std::wstring &path, DWORD menuDelta, LoadedExtension &out) {
    out = LoadedExtension();
    out.key = key;
    out.path = path;
    out.module = LoadLibraryW(path.c_str());
    if (!out.module) {
        Print(L"extension %ls: cannot load %ls (error %lu)", key.c_str(), path.c_str(), GetLastError());
        return false;
    }
    bool complete = Resolve(out.module, "UMELoadMenuW", out.loadMenu) &&
                    Resolve(out.module, "UMEGetExtendedErrorStringW", out.errorString) &&
                    Resolve(out.module, "UMEUnloadMenu", out.unloadMenu) &&
                    Resolve(out.module, "UMEInitializeMenu", out.initializeMenu) &&
                    Resolve(out.module, "UMEMenuAction", out.menuAction) &&
                    Resolve(out.module, "UMERefresh", out.refresh) && Resolve(out.module, "UMECreateW", out.create) &&
                    Resolve(out.module, "UMEDeleteW", out.remove) && Resolve(out.module, "UMERenameW", out.rename);
    if (!complete) {
        Print(L"extension %ls: %ls lacks the extension entry points", key.c_str(), path.c_str());
        FreeLibrary(out.module);
        out.module = nullptr;
        return false;
    }
    HookEventLogImports(out.module);

    UmeLoadMenuRecord record = {};
    record.version = Host.options.version;
    record.menuDelta = menuDelta;
    LONG status = out.loadMenu(Host.window, &record);
    if (status != 0) {
        std::wstring text;
        if (status == UME_ERROR_EXTENDED) {
            LPWSTR error = out.errorString();
            if (error) text = error;
        }
        Print(L"extension %ls: UMELoadMenuW failed with %ld%ls%ls", key.c_str(), status, text.empty() ? L"" : L": ",
              text.c_str());
        FreeLibrary(out.module);
        out.module = nullptr;
        return false;
    }
    record.menuName[UME_MENU_NAME_CHARS - 1] = 0;
    record.helpFileName[UME_HELP_FILE_CHARS - 1] = 0;
    out.menuLoaded = true;
    out.menu = record.menu;
    out.menuName = record.menuName;
    out.menuDelta = menuDelta;
    Print(L"extension %ls loaded from %ls: menu \"%ls\", help file \"%ls\", interface version %lu, menu delta 0x%lX",
          key.c_str(), path.c_str(), out.menuName.c_str(), record.helpFileName, record.version, menuDelta);
    if (!out.menu || !IsMenu(out.menu)) {
        Print(L"extension %ls: returned no menu", key.c_str());
        out.menu = nullptr;
    } else {
        RenumberMenu(out.menu, menuDelta);
    }
    return true;
}

} // namespace

// Every value under UMAddOns names one extension's file.
bool ReadExtensionPaths(std::vector<std::pair<std::wstring, std::wstring>> &out) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, AddOnsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        wchar_t value[MAX_PATH + 1];
        DWORD nameSize = 256, valueSize = sizeof value - sizeof(wchar_t), type = 0;
        LONG rc = RegEnumValueW(key, i, name, &nameSize, nullptr, &type, (BYTE *)value, &valueSize);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
        value[valueSize / sizeof(wchar_t)] = 0;
        std::wstring path = value;
        if (type == REG_EXPAND_SZ) {
            wchar_t expanded[MAX_PATH];
            DWORD n = ExpandEnvironmentStringsW(value, expanded, MAX_PATH);
            if (n && n <= MAX_PATH) path = expanded;
        }
        if (!path.empty()) out.emplace_back(name, path);
    }
    RegCloseKey(key);
    return true;
}

void LoadExtensions() {
    if (Host.extensionsLoaded) return;
    Host.extensionsLoaded = true;
    std::vector<std::pair<std::wstring, std::wstring>> paths;
    if (!Host.extensionPaths.empty()) {
        for (const std::wstring &path : Host.extensionPaths) paths.emplace_back(FileNameOf(path), path);
    } else if (!ReadExtensionPaths(paths)) {
        Print(L"no extensions: HKLM\\%ls cannot be opened", AddOnsKey);
    }
    for (const auto &entry : paths) {
        if (Host.extensions.size() >= HOST_MAX_EXTENSIONS) {
            Print(L"extension %ls: not loaded, at most %d extensions", entry.first.c_str(), HOST_MAX_EXTENSIONS);
            continue;
        }
        LoadedExtension extension;
        DWORD delta = HOST_DEFAULT_MENU_DELTA * (DWORD)(Host.extensions.size() + 1);
        if (LoadExtension(entry.first, entry.second, delta, extension)) Host.extensions.push_back(extension);
    }
    RebuildMenuBar();
}

void UnloadExtensions() {
    if (!Host.extensionsLoaded) return;
    // Take the popups off the menu bar first: they belong to the extensions,
    // which destroy them when they go.
    std::vector<LoadedExtension> extensions;
    extensions.swap(Host.extensions);
    RebuildMenuBar();
    for (LoadedExtension &extension : extensions) {
        if (extension.menuLoaded) extension.unloadMenu();
        FreeLibrary(extension.module);
        Print(L"extension %ls unloaded", extension.key.c_str());
    }
    Host.extensionsLoaded = false;
}

LoadedExtension *ExtensionForCommand(UINT command) {
    for (LoadedExtension &extension : Host.extensions)
        if (command > extension.menuDelta && command < extension.menuDelta + HOST_DEFAULT_MENU_DELTA)
            return &extension;
    return nullptr;
}

LoadedExtension *ExtensionForMenu(HMENU menu) {
    for (LoadedExtension &extension : Host.extensions)
        if (extension.menu == menu) return &extension;
    return nullptr;
}

void NotifyRefresh() {
    for (LoadedExtension &extension : Host.extensions) extension.refresh(Host.window);
}
void NotifyCreate(UmeAccountRecord &account) {
    for (LoadedExtension &extension : Host.extensions) extension.create(Host.window, &account);
}
void NotifyDelete(UmeAccountRecord &account) {
    for (LoadedExtension &extension : Host.extensions) extension.remove(Host.window, &account);
}
void NotifyRename(UmeAccountRecord &account, const std::wstring &newName) {
    std::wstring copy = newName; // the extension gets a writable string of its own
    for (LoadedExtension &extension : Host.extensions) extension.rename(Host.window, &account, &copy[0]);
}
