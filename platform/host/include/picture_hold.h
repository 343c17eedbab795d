/* Holding a window still while a picture of it is taken from outside (the
 * dialog gallery's screen grabber). The window is shown and painted, then a
 * file NAME.hold appears in the folder that the environment variable
 * UMHOST_HOLD_DIR names: its first line is the window's screen rectangle
 * "left top width height", its second the window's caption (UTF-8). The
 * window stays as it is, its messages going on, until the picture taker
 * deletes the file or timeoutMs have passed. Without the variable nothing is
 * written and nothing waits. Header-only: the host and the gallery's
 * template viewer share it. */
#ifndef UMHOST_PICTURE_HOLD_H
#define UMHOST_PICTURE_HOLD_H

#include <windows.h>
#include <stdio.h>

#include <string>

enum PictureHoldResult { PictureHoldNoTaker, PictureHoldTaken, PictureHoldTimedOut, PictureHoldFailed };

inline void PumpForPicture(DWORD milliseconds) {
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    } while (GetTickCount() - start < milliseconds);
}

inline PictureHoldResult HoldForPicture(HWND window, const std::wstring &name, DWORD timeoutMs = 30000) {
    wchar_t folder[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"UMHOST_HOLD_DIR", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return PictureHoldNoTaker;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    GdiFlush();
    PumpForPicture(300); // the X server draws what was sent
    RECT rect;
    GetWindowRect(window, &rect);
    wchar_t caption[256] = {};
    GetWindowTextW(window, caption, 255);
    char utf8[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, caption, -1, utf8, sizeof utf8 - 1, nullptr, nullptr);

    std::wstring path = std::wstring(folder) + L"\\" + name + L".hold";
    std::wstring temporary = path + L".part";
    FILE *file = _wfopen(temporary.c_str(), L"wb");
    if (!file) return PictureHoldFailed;
    fprintf(file, "%ld %ld %ld %ld\n%s\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, utf8);
    fclose(file);
    // Whole or not at all: the taker reads only finished files.
    if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return PictureHoldFailed;
    DWORD start = GetTickCount();
    while (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > timeoutMs) {
            DeleteFileW(path.c_str());
            return PictureHoldTimedOut;
        }
        PumpForPicture(50);
    }
    return PictureHoldTaken;
}

#endif
