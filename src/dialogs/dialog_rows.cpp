// Closing up the rows a dialog hides: a form that shows only some of its
// sections would otherwise keep empty bands where the hidden ones stand.
#include "dialogs/dialog_support.h"

#include <stdlib.h>

namespace {

const int kMaxControls = 64;

struct Placed {
    HWND control;
    RECT templateRect; // client coordinates, as the template placed it
    BOOL shown;
};

// Each control's template place is kept in its user data (top + 1, so that
// zero means "not yet recorded"); the first call records it.
int CollectControls(HWND dialog, Placed (&placed)[kMaxControls]) {
    int count = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != NULL && count < kMaxControls;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT rect;
        GetWindowRect(child, &rect);
        MapWindowPoints(NULL, dialog, reinterpret_cast<POINT *>(&rect), 2);
        LONG_PTR recorded = GetWindowLongPtrW(child, GWLP_USERDATA);
        if (recorded == 0)
            SetWindowLongPtrW(child, GWLP_USERDATA, rect.top + 1);
        else
            OffsetRect(&rect, 0, static_cast<int>(recorded - 1) - rect.top);
        placed[count].control = child;
        placed[count].templateRect = rect;
        placed[count].shown = (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE) != 0;
        ++count;
    }
    return count;
}

int CompareTops(const void *a, const void *b) {
    const Placed *left = static_cast<const Placed *>(a), *right = static_cast<const Placed *>(b);
    return left->templateRect.top - right->templateRect.top;
}

} // namespace

LONG TemplateTop(HWND dialog, HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(NULL, dialog, reinterpret_cast<POINT *>(&rect), 2);
    LONG_PTR recorded = GetWindowLongPtrW(control, GWLP_USERDATA);
    return recorded != 0 ? static_cast<LONG>(recorded - 1) : rect.top;
}

void CloseUpHiddenRows(HWND dialog) {
    Placed placed[kMaxControls];
    int count = CollectControls(dialog, placed);
    qsort(placed, count, sizeof placed[0], CompareTops);
    RECT spacing = {0, 0, 4, 7}; // the templates' margin and row gap
    MapDialogRect(dialog, &spacing);

    // Walk the shown controls downwards: where the band between one shown
    // row and the next holds only hidden controls, everything below moves
    // up to one row gap under the row above (to the top margin when no row
    // is above).
    int shift = 0;      // how far the controls at this height move up
    LONG reached = 0;   // lowest template bottom of the shown controls so far
    BOOL hiddenInGap = FALSE;
    int shifts[kMaxControls];
    for (int i = 0; i < count; ++i) {
        const RECT &rect = placed[i].templateRect;
        if (placed[i].shown) {
            // The top margin is one row gap as well.
            if (hiddenInGap && rect.top >= reached && rect.top - reached > spacing.bottom)
                shift += rect.top - reached - spacing.bottom;
            hiddenInGap = FALSE;
            if (rect.bottom > reached)
                reached = rect.bottom;
        } else if (rect.top >= reached) {
            hiddenInGap = TRUE;
        }
        shifts[i] = shift;
    }
    LONG lowest = 0;
    for (int i = 0; i < count; ++i) {
        const RECT &rect = placed[i].templateRect;
        SetWindowPos(placed[i].control, NULL, rect.left, rect.top - shifts[i], 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (placed[i].shown && rect.bottom - shifts[i] > lowest)
            lowest = rect.bottom - shifts[i];
    }

    // The dialog ends a margin below its lowest shown control.
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    int frame = (window.bottom - window.top) - client.bottom;
    SetWindowPos(dialog, NULL, 0, 0, window.right - window.left, lowest + spacing.bottom + frame,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(dialog, NULL, TRUE);
}
