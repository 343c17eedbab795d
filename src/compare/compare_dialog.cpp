/* The "Compare NT and Corvel" dialog: the comparison runs on a thread while
 * a progress bar and Stop show; then its differences fill a list view that
 * sorts by the column clicked, with the counts above and Save... for a CSV
 * file. The dialog can be made larger; its controls follow. */
#include "compare/compare_dialog.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <memory>
#include <new>

#include "compare/account_comparison.h"
#include "compare/report_csv.h"
#include "compare/report_texts.h"
#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/ids_compare.h"
#include "res/resource.h"
#include "session/report.h"

namespace {

const UINT kProgressMessage = WM_APP + 40; /* wParam done, lParam total */
const UINT kDoneMessage = WM_APP + 41;
const DWORD kStackSize = 256 * 1024;
const int kProgressRange = 1000;
const int kColumnWidthsDlu[ColumnCount] = {80, 60, 80, 110, 160};
#define REGISTRATION_ID_IN_FILE 0x0040

struct CompareDialog {
    HWND window = nullptr;
    CompareRequest request = {};
    CompareReport working;        /* written by the thread until kDoneMessage */
    CompareReport report;         /* what the list shows */
    std::vector<DWORD> order;     /* rows in the list's order */
    int sortColumn = -1;
    bool ascending = true;
    volatile LONG stop = 0;
    bool running = false;
    bool closeWanted = false;
    SIZE minimum = {};
    WCHAR cellText[1024] = {};
};

CompareDialog *state = nullptr;

std::wstring Wide(const std::string &text)
{
    std::wstring wide(text.size() + 1, L'\0');
    if (!ClientToWideText(text.c_str(), &wide[0], wide.size()))
        return std::wstring();
    wide.resize(wcslen(wide.c_str()));
    return wide;
}

void SetText(HWND dialog, int id, const std::string &text) { SetDialogItemText(dialog, id, text.c_str()); }

bool ReportProgress(void *context, DWORD done, DWORD total)
{
    CompareDialog *dialog = static_cast<CompareDialog *>(context);
    PostMessageW(dialog->window, kProgressMessage, done, total);
    return InterlockedCompareExchange(&dialog->stop, 0, 0) == 0;
}

/* The thread: its last act posts the end, after which the dialog may close. */
DWORD __stdcall CompareWorker(void *argument)
{
    CompareDialog *dialog = static_cast<CompareDialog *>(argument);
    CompareAccounts(dialog->request, dialog->working, ReportProgress, dialog);
    if (!PostMessageW(dialog->window, kDoneMessage, 0, 0))
        SendMessageW(dialog->window, kDoneMessage, 0, 0);
    return 0;
}

void AddColumns(HWND list)
{
    for (int column = 0; column < ColumnCount; ++column) {
        std::wstring title = Wide(ReportString((WORD)(IDS_COMPARE_COLUMN_FIRST + column)));
        RECT width = {0, 0, kColumnWidthsDlu[column], 0};
        MapDialogRect(GetParent(list), &width);
        LVCOLUMNW c = {};
        c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        c.pszText = &title[0];
        c.cx = width.right;
        c.iSubItem = column;
        SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&c));
    }
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

/* Kind and action sort by kind (the report's order of kinds); the names
 * and the difference by their text, letter case ignored. */
bool RowBefore(const CompareReport &report, int column, DWORD a, DWORD b)
{
    const Difference &x = report.differences[a], &y = report.differences[b];
    int order = 0;
    switch (column) {
    case ColumnNtAccount:
        order = CompareNames(x.ntAccount.c_str(), y.ntAccount.c_str(), TRUE);
        break;
    case ColumnCorvelName:
        order = CompareNames(x.corvelName.c_str(), y.corvelName.c_str(), TRUE);
        break;
    case ColumnDifference:
        order = CompareNames(x.detail.c_str(), y.detail.c_str(), TRUE);
        break;
    default:
        order = (int)x.kind - (int)y.kind;
    }
    return order < 0;
}

void SortBy(CompareDialog &d, int column)
{
    d.ascending = d.sortColumn == column ? !d.ascending : true;
    d.sortColumn = column;
    const CompareReport &report = d.report;
    std::stable_sort(d.order.begin(), d.order.end(), [&](DWORD a, DWORD b) {
        return d.ascending ? RowBefore(report, column, a, b) : RowBefore(report, column, b, a);
    });
    InvalidateRect(GetDlgItem(d.window, IDC_COMPARE_LIST), nullptr, TRUE);
}

void ShowCell(CompareDialog &d, NMLVDISPINFOW *info)
{
    if (!(info->item.mask & LVIF_TEXT) || info->item.iItem < 0 || (size_t)info->item.iItem >= d.order.size())
        return;
    const Difference &row = d.report.differences[d.order[(size_t)info->item.iItem]];
    std::wstring text = Wide(ColumnText(row, (ReportColumn)info->item.iSubItem));
    lstrcpynW(d.cellText, text.c_str(), sizeof d.cellText / sizeof(WCHAR));
    info->item.pszText = d.cellText;
}

void ShowFinished(CompareDialog &d)
{
    HWND dialog = d.window;
    d.running = false;
    d.report = std::move(d.working);
    d.order.resize(d.report.differences.size());
    for (size_t i = 0; i < d.order.size(); ++i)
        d.order[i] = (DWORD)i;
    SendDlgItemMessageW(dialog, IDC_COMPARE_LIST, LVM_SETITEMCOUNT, (WPARAM)d.order.size(), 0);
    SetText(dialog, IDC_COMPARE_COUNTS, SummaryText(d.report, d.request.ntServer));
    SetText(dialog, IDC_COMPARE_KINDS, KindCountsText(d.report));
    SendDlgItemMessageW(dialog, IDC_COMPARE_PROGRESS, PBM_SETPOS, kProgressRange, 0);
    EnableWindow(GetDlgItem(dialog, IDC_COMPARE_STOP), FALSE);
    EnableWindow(GetDlgItem(dialog, IDC_COMPARE_SAVE), TRUE);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_DIALOG_CANCEL)), TRUE);
}

void SaveReport(CompareDialog &d)
{
    std::wstring filter = Wide(ReportString(IDS_COMPARE_SAVE_FILTER));
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    WCHAR path[MAX_PATH] = L"report.csv";
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = d.window;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path;
    dialog.nMaxFile = MAX_PATH;
    dialog.lpstrDefExt = L"csv";
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog))
        return;
    char shown[CLIENT_FIELD_BYTES(MAX_PATH)] = {};
    WideToClientText(path, shown, sizeof shown);
    char text[REPORT_TEXT_CAPACITY] = {};
    bool saved = WriteReportCsv(d.report, d.request.ntServer, path);
    FormatStatusText(saved ? IDS_COMPARE_SAVED : IDS_COMPARE_SAVE_FAILED, extensionGlobals.resourceModule, text,
                     sizeof text, {shown});
    ShowMessageBox(d.window, text, IDS_TITLE_EXTENSION, saved ? MB_OK | MB_ICONINFORMATION : MB_OK | MB_ICONEXCLAMATION,
                   !saved);
}

/* Lays the controls out for the client size: texts across the top, the
 * list below them, progress and buttons along the bottom. */
void Layout(HWND dialog)
{
    RECT client;
    GetClientRect(dialog, &client);
    RECT unit = {7, 8, 50, 14}; /* margin, text height, button width and height */
    MapDialogRect(dialog, &unit);
    const int margin = unit.left, line = unit.top, buttonWidth = unit.right, buttonHeight = unit.bottom;
    const int width = client.right - 2 * margin;
    const int bottom = client.bottom - margin - buttonHeight;
    HDWP moves = BeginDeferWindowPos(8);
    auto place = [&](int id, int x, int y, int w, int h) {
        if (moves)
            moves = DeferWindowPos(moves, GetDlgItem(dialog, id), nullptr, x, y, w > 0 ? w : 0, h > 0 ? h : 0,
                                   SWP_NOZORDER | SWP_NOACTIVATE);
    };
    place(IDC_COMPARE_NOTICE, margin, margin, width, line);
    place(IDC_COMPARE_COUNTS, margin, margin + line + line / 3, width, line);
    place(IDC_COMPARE_KINDS, margin, margin + 2 * (line + line / 3), width, 2 * line);
    int listTop = margin + 2 * (line + line / 3) + 2 * line + line / 3;
    place(IDC_COMPARE_LIST, margin, listTop, width, bottom - margin - listTop);
    int right = client.right - margin;
    place(IDC_DIALOG_CANCEL, right - buttonWidth, bottom, buttonWidth, buttonHeight);
    place(IDC_COMPARE_SAVE, right - 2 * buttonWidth - margin / 2, bottom, buttonWidth, buttonHeight);
    place(IDC_COMPARE_STOP, right - 3 * buttonWidth - margin, bottom, buttonWidth, buttonHeight);
    place(IDC_COMPARE_PROGRESS, margin, bottom, right - 3 * buttonWidth - 3 * margin, buttonHeight);
    if (moves)
        EndDeferWindowPos(moves);
}

void OnInit(HWND dialog, CompareDialog &d)
{
    d.window = dialog;
    BeginDialogFrame(dialog);
    RECT frame;
    GetWindowRect(dialog, &frame);
    d.minimum = {frame.right - frame.left, frame.bottom - frame.top};
    SetText(dialog, IDC_COMPARE_NOTICE, ReportString(IDS_COMPARE_NOTICE));
    SetText(dialog, IDC_COMPARE_COUNTS, ReportString(IDS_COMPARE_READING));
    AddColumns(GetDlgItem(dialog, IDC_COMPARE_LIST));
    SendDlgItemMessageW(dialog, IDC_COMPARE_PROGRESS, PBM_SETRANGE32, 0, kProgressRange);
    Layout(dialog);
    d.running = true;
    if (StartThread(CompareWorker, kStackSize, &d, 0) != 0) {
        d.working.status = CompareStopped;
        ShowFinished(d);
    }
}

void RequestClose(HWND dialog, CompareDialog &d)
{
    if (!d.running) {
        EndDialogFrame(dialog, IDCANCEL, FALSE);
        return;
    }
    /* The thread reads on until its next step; the dialog closes at its end. */
    d.closeWanted = true;
    InterlockedExchange(&d.stop, 1);
}

INT_PTR CALLBACK CompareDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    CompareDialog *d = state;
    if (!d)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        OnInit(dialog, *d);
        return FinishDialogFrame(dialog, IDC_COMPARE_STOP);
    case kProgressMessage:
        if (d->running && lParam > 0)
            SendDlgItemMessageW(dialog, IDC_COMPARE_PROGRESS, PBM_SETPOS,
                                (WPARAM)((double)wParam * kProgressRange / (double)lParam), 0);
        return TRUE;
    case kDoneMessage:
        ShowFinished(*d);
        if (d->closeWanted)
            EndDialogFrame(dialog, IDCANCEL, FALSE);
        return TRUE;
    case WM_SIZE:
        Layout(dialog);
        return TRUE;
    case WM_GETMINMAXINFO: {
        MINMAXINFO *limits = reinterpret_cast<MINMAXINFO *>(lParam);
        limits->ptMinTrackSize.x = d->minimum.cx;
        limits->ptMinTrackSize.y = d->minimum.cy;
        return TRUE;
    }
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        if (header->idFrom != IDC_COMPARE_LIST)
            return FALSE;
        if (header->code == LVN_GETDISPINFOW)
            ShowCell(*d, reinterpret_cast<NMLVDISPINFOW *>(lParam));
        else if (header->code == LVN_COLUMNCLICK && !d->running)
            SortBy(*d, reinterpret_cast<const NMLISTVIEW *>(lParam)->iSubItem);
        return TRUE;
    }
    case WM_COMMAND: {
        DialogCommand command = DecodeCommand(wParam);
        if (!IsButtonClick(command))
            return FALSE;
        if (command.controlId == IDC_COMPARE_STOP) {
            InterlockedExchange(&d->stop, 1);
            EnableWindow(GetDlgItem(dialog, IDC_COMPARE_STOP), FALSE);
        } else if (command.controlId == IDC_COMPARE_SAVE && !d->running) {
            SaveReport(*d);
        } else if (command.controlId == IDC_DIALOG_CANCEL || command.controlId == IDCANCEL) {
            RequestClose(dialog, *d);
        }
        return TRUE;
    }
    case WM_CLOSE:
        RequestClose(dialog, *d);
        return TRUE;
    }
    return FALSE;
}

} // namespace

void CompareFocusedDomain()
{
    const ExtensionGlobals &g = extensionGlobals;
    CompareRequest request = {};
    lstrcpynW(request.ntServer, g.focusDcName, sizeof request.ntServer / sizeof(WCHAR));
    if (const SessionSettings *s = g.sessionSettings) {
        CopyField(request.directoryServer, s->registrationServer);
        CopyField(request.internetDomain, s->internetDomain);
        if (request.internetDomain[0] == 0 &&
            GetDefaultInternetDomain(request.internetDomain, sizeof request.internetDomain) != 0)
            request.internetDomain[0] = 0;
        CopyField(request.addressSeparator, s->addressSeparator);
        request.addressFormatIndex = s->addressFormatIndex;
        /* ID files are looked for only where the options write them. */
        if (s->registrationFlags & REGISTRATION_ID_IN_FILE)
            CopyField(request.idFileDirectory, s->idFileDirectory);
    }
    ShowCompareDialog(request);
}

void ShowCompareDialog(const CompareRequest &request)
{
    if (state)
        return; /* one comparison at a time */
    std::unique_ptr<CompareDialog> dialog(new (std::nothrow) CompareDialog);
    if (!dialog)
        return;
    dialog->request = request;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    state = dialog.get();
    LaunchDialog(extensionGlobals.ownerWindow, "DLGCOMPARE", CompareDialogProc, 0, FALSE);
    state = nullptr;
}
