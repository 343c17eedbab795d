// The modeless window that shows how far a group's members have come.
#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include "dialogs/dialog_support.h"
#include "groups/group_registration.h"
#include "res/ids_group_progress.h"
#include "res/resource.h"
#include "session/report.h"

namespace {

// Redrawing costs more than a member: the window shows the first and the
// last member and at most one in between every redraw interval.
const DWORD kRedrawInterval = 50;
DWORD lastRedraw = 0;
bool redrawn = false;

INT_PTR CALLBACK GroupProgressProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG)
        return FALSE;
    ApplyDialogFont(dialog, extensionGlobals.dialogFont);
    CentreWithoutActivating(dialog, extensionGlobals.ownerWindow);
    // No focus: focusing a control would activate the window and take the
    // activation from the dialogs of the run.
    return FALSE;
}

// The bar is as large as the text above it, centred, twice its own height
// above the bottom edge.
HWND CreateProgressBar(HWND dialog) {
    RECT text, client;
    HWND label = GetDlgItem(dialog, IDC_GROUP_PROGRESS_TEXT);
    if (!label || !GetWindowRect(label, &text) || !GetClientRect(dialog, &client))
        return nullptr;
    int width = text.right - text.left, height = text.bottom - text.top;
    return CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER,
                           (client.right - width) / 2, client.bottom - 2 * height, width, height, dialog, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

bool OpenWindow() {
    ExtensionGlobals &g = extensionGlobals;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    if (!g.dialogFont)
        CreateDialogFont(g.ownerWindow);
    HWND dialog = CreateDialogParamW(g.resourceModule, L"DlgGroupProgress", g.ownerWindow, GroupProgressProc, 0);
    if (!dialog)
        return false;
    HWND bar = CreateProgressBar(dialog);
    if (!bar) {
        DestroyWindow(dialog);
        return false;
    }
    g.groupProgressDialog = dialog;
    g.groupProgressBar = bar;
    // Shown without taking the activation from the window being worked in.
    ShowWindow(dialog, SW_SHOWNA);
    return true;
}

} // namespace

void ShowGroupProgress(DWORD total) {
    ExtensionGlobals &g = extensionGlobals;
    if (!g.groupProgressDialog && !OpenWindow())
        return;
    SendMessageW(g.groupProgressBar, PBM_SETRANGE32, 0, static_cast<LPARAM>(total));
    SendMessageW(g.groupProgressBar, PBM_SETSTEP, 1, 0);
    SendMessageW(g.groupProgressBar, PBM_SETPOS, 0, 0);
    redrawn = false;
}

void UpdateGroupProgress(DWORD current, DWORD total, const CurrentAccount *group, WORD messageNumber) {
    ExtensionGlobals &g = extensionGlobals;
    if (!g.groupProgressDialog)
        return;
    DWORD now = GetTickCount();
    if (redrawn && current < total && now - lastRedraw < kRedrawInterval)
        return;
    redrawn = true;
    lastRedraw = now;
    char currentText[12], totalText[12], text[REPORT_TEXT_CAPACITY];
    snprintf(currentText, sizeof currentText, "%lu", static_cast<unsigned long>(current));
    snprintf(totalText, sizeof totalText, "%lu", static_cast<unsigned long>(total));
    FormatStatusText(messageNumber, g.resourceModule, text, sizeof text, {currentText, totalText, group->name});
    SetDialogItemText(g.groupProgressDialog, IDC_GROUP_PROGRESS_TEXT, text);
    SendMessageW(g.groupProgressBar, PBM_SETPOS, static_cast<WPARAM>(current), 0);
    UpdateWindow(g.groupProgressDialog);
}

void CloseGroupProgress() {
    ExtensionGlobals &g = extensionGlobals;
    if (g.groupProgressDialog)
        DestroyWindow(g.groupProgressDialog);
    g.groupProgressDialog = nullptr;
    g.groupProgressBar = nullptr;
}
