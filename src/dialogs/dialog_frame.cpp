// The frame every dialog follows: the shared font, placement over the
// owner, help, command decoding and the one launcher.
#include "dialogs/dialog_support.h"

#include <stdlib.h>
#include <string.h>

#include <corvel.h>

#include "core/records.h"
#include "res/resource.h"
#include "session/report.h"

namespace {

const BYTE kDefaultCharSet = ANSI_CHARSET;
const WORD kDefaultPointSize = 8;

void TrimTrailingBlanks(char *text) {
    size_t length = strlen(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
        text[--length] = '\0';
}

// A number with blanks around it; the rest of the segment is ignored.
long ParseNumberSegment(const char *segment) {
    while (*segment == ' ' || *segment == '\t')
        ++segment;
    return strtol(segment, NULL, 10);
}

} // namespace

void ParseFontSpec(char *fontText, char *face, WORD *faceLength, BYTE *charSet, WORD *pointSize) {
    WORD capacity = faceLength ? *faceLength : 0;
    if (fontText == NULL || face == NULL || capacity == 0) {
        if (faceLength)
            *faceLength = 0;
        return;
    }
    char *firstBar = strchr(fontText, '|');
    if (firstBar) {
        *firstBar = '\0';
        TrimTrailingBlanks(fontText);
    }
    size_t length = strlen(fontText);
    if (length > static_cast<size_t>(capacity - 1))
        length = capacity - 1;
    memcpy(face, fontText, length);
    face[length] = '\0';
    *faceLength = static_cast<WORD>(length);
    if (firstBar == NULL)
        return;

    char *afterFirst = firstBar + 1;
    char *secondBar = strchr(afterFirst, '|');
    if (secondBar) {
        *secondBar = '\0';
        if (charSet)
            *charSet = static_cast<BYTE>(ParseNumberSegment(afterFirst));
        if (pointSize)
            *pointSize = static_cast<WORD>(ParseNumberSegment(secondBar + 1));
    } else if (charSet) {
        *charSet = static_cast<BYTE>(ParseNumberSegment(afterFirst));
    }
}

BOOL CreateDialogFont(HWND model) {
    HDC dc = GetDC(model);
    if (dc == NULL)
        return FALSE;
    HGDIOBJ previous = SelectObject(dc, GetStockObject(SYSTEM_FONT));
    LOGFONTW font;
    memset(&font, 0, sizeof font);
    if (previous)
        GetObjectW(previous, sizeof font, &font);

    char fontText[100];
    char face[100];
    WORD faceLength = sizeof face;
    BYTE charSet = kDefaultCharSet;
    WORD pointSize = kDefaultPointSize;
    face[0] = '\0';
    LoadMessageText(extensionGlobals.resourceModule, IDS_DIALOG_FONT, fontText, sizeof fontText);
    ParseFontSpec(fontText, face, &faceLength, &charSet, &pointSize);
    // A face name too long for the font record keeps the model's face.
    WCHAR wideFace[LF_FACESIZE];
    if (ClientToWideText(face, wideFace, LF_FACESIZE))
        memcpy(font.lfFaceName, wideFace, sizeof wideFace);

    font.lfWeight = FW_NORMAL;
    font.lfWidth = 0;
    font.lfHeight = -MulDiv(pointSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
    font.lfCharSet = charSet;
    extensionGlobals.dialogFont = CreateFontIndirectW(&font);

    // The window's context goes back as it came.
    SelectObject(dc, previous ? previous : GetStockObject(SYSTEM_FONT));
    ReleaseDC(model, dc);
    return extensionGlobals.dialogFont != NULL;
}

void ApplyDialogFont(HWND dialog, HFONT font) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL; child = GetWindow(child, GW_HWNDNEXT))
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

static void CentreOverOwner(HWND dialog, HWND owner, UINT extraFlags) {
    RECT own, ownerRect, area;
    if (!GetWindowRect(dialog, &own) || !GetWindowRect(owner, &ownerRect))
        return;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        area.left = 0;
        area.top = 0;
        area.right = GetSystemMetrics(SM_CXSCREEN);
        area.bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    int width = own.right - own.left, height = own.bottom - own.top;
    int x = ownerRect.left + ((ownerRect.right - ownerRect.left) - width) / 2;
    int y = ownerRect.top + ((ownerRect.bottom - ownerRect.top) - height) / 2;
    // Left and top first: a dialog larger than the work area keeps its
    // left or top edge (and so its caption) on the screen.
    if (x < area.left)
        x = area.left;
    else if (x + width > area.right)
        x = area.right - width;
    if (y < area.top)
        y = area.top;
    else if (y + height > area.bottom)
        y = area.bottom - height;
    SetWindowPos(dialog, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | extraFlags);
}

void CentreDialog(HWND dialog, HWND owner) { CentreOverOwner(dialog, owner, 0); }

void CentreWithoutActivating(HWND window, HWND owner) { CentreOverOwner(window, owner, SWP_NOACTIVATE); }

// The help file's path as Windows takes it; empty when it cannot be had.
static void WideHelpFilePath(WCHAR (&wide)[MAX_PATH]) {
    char path[4 * MAX_PATH];
    BuildHelpFilePath(path, sizeof path);
    ClientToWideText(path, wide, MAX_PATH);
}

void ShowHelpTopic(HWND window, DWORD context) {
    WCHAR path[MAX_PATH];
    WideHelpFilePath(path);
    if (WinHelpW(window, path, HELP_CONTEXT, context))
        SetStateBits(HelpShown);
    else
        ClearStateBits(HelpShown);
}

void CloseHelp(HWND window) {
    if (!HasStateBits(HelpShown))
        return;
    WCHAR path[MAX_PATH];
    WideHelpFilePath(path);
    WinHelpW(window, path, HELP_QUIT, 0);
    ClearStateBits(HelpShown);
}

DialogCommand DecodeCommand(WPARAM parameter) {
    DialogCommand command;
    DWORD value = static_cast<DWORD>(parameter);
    if (value & 0x80000000u) {
        command.controlId = LookupCommandMsgID(parameter);
        command.notifyCode = LookupCommandMsgNotify(parameter);
        command.hasNotification = TRUE;
    } else if (value & 0x40000000u) {
        command.controlId = static_cast<WORD>(LOWORD(value) & ~0x2000u);
        command.notifyCode = 0;
        command.hasNotification = FALSE;
    } else {
        command.controlId = LOWORD(value);
        command.notifyCode = HIWORD(value);
        command.hasNotification = TRUE;
    }
    return command;
}

BOOL IsButtonClick(const DialogCommand &command) {
    return !command.hasNotification || command.notifyCode == BN_CLICKED;
}

INT_PTR LaunchDialog(HWND owner, const char *templateName, DLGPROC procedure, LPARAM parameter,
                     BOOL ownerIsDialog) {
    if (!ownerIsDialog && extensionGlobals.dialogFont == NULL)
        CreateDialogFont(owner);
    // A dialog made from the wide call has wide controls, which keep every
    // character of every name whatever the Windows code page.
    WCHAR wideTemplate[64];
    if (!ClientToWideText(templateName, wideTemplate, 64))
        return -1;
    INT_PTR result = DialogBoxParamW(extensionGlobals.resourceModule, wideTemplate, owner, procedure, parameter);
    if (result == -1)
        (void)GetLastError(); // a dialog that cannot be created is not reported
    return result;
}

void BeginDialogFrame(HWND dialog) {
    if (extensionGlobals.dialogFont != NULL)
        ApplyDialogFont(dialog, extensionGlobals.dialogFont);
}

INT_PTR FinishDialogFrame(HWND dialog, int focusId) {
    CentreDialog(dialog, GetWindow(dialog, GW_OWNER));
    SetFocus(GetDlgItem(dialog, focusId));
    return FALSE;
}

void EndDialogFrame(HWND dialog, INT_PTR result, BOOL hasHelp) {
    if (hasHelp)
        CloseHelp(dialog);
    EndDialog(dialog, result);
}
