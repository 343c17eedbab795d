// The dialog gallery's template viewer: shows every dialog template of
// dravu.dll bare (no procedure fills it), in the shared dialog font as the
// extension creates its dialogs, and holds each for a picture. Prints one
// line per template: the picture's name and the template's name.
#include <windows.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "picture_hold.h"

#include "dialogs/dialog_support.h"
#include "core/records.h"

namespace {

INT_PTR CALLBACK BareProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        BeginDialogFrame(dialog);
        return TRUE;
    }
    return FALSE;
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names) {
    if (!IS_INTRESOURCE(name)) reinterpret_cast<std::vector<std::wstring> *>(names)->push_back(name);
    return TRUE;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t &c : text) c = towlower(c);
    return text;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    std::wstring path = argc > 1 ? argv[1] : L"dravu.dll";
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        fwprintf(stderr, L"template_gallery: cannot load %ls (error %lu)\n", path.c_str(), GetLastError());
        return 2;
    }
    extensionGlobals.resourceModule = module;
    if (!CreateDialogFont(GetDesktopWindow())) fwprintf(stderr, L"template_gallery: no dialog font\n");
    std::vector<std::wstring> names;
    EnumResourceNamesW(module, MAKEINTRESOURCEW(5), CollectName, reinterpret_cast<LONG_PTR>(&names));
    int failures = 0;
    for (const std::wstring &name : names) {
        HWND dialog = CreateDialogParamW(module, name.c_str(), nullptr, BareProc, 0);
        if (!dialog) {
            fwprintf(stderr, L"template_gallery: %ls cannot be created (error %lu)\n", name.c_str(), GetLastError());
            ++failures;
            continue;
        }
        SetWindowPos(dialog, HWND_TOP, 16, 16, 0, 0, SWP_NOSIZE);
        std::wstring picture = L"template-" + Lower(name);
        PictureHoldResult result = HoldForPicture(dialog, picture);
        if (result == PictureHoldTimedOut || result == PictureHoldFailed) ++failures;
        printf("%ls\t%ls\n", picture.c_str(), name.c_str());
        fflush(stdout);
        DestroyWindow(dialog);
    }
    if (extensionGlobals.dialogFont) DeleteObject(extensionGlobals.dialogFont);
    FreeLibrary(module);
    return failures ? 1 : 0;
}
