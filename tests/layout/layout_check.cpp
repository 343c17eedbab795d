// The geometry rules of layout_check.h, measured with the fonts the controls
// hold and the metrics the system reports.
#include "layout_check.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

namespace layout {

namespace {

// Takes one snapshot of a dialog's visible children and appends a line of text to a fault list for
// each layout rule they break. CheckLayout fills the snapshot first, then hands the same vector to
// the separate checks, which share nothing else but that list, so their order only sets the order
// of the messages. The order of the controls inside the snapshot does matter: it stands for the
// tab order and pairs a label with the input after it. The snapshot keeps window handles, so the
// dialog must exist until CheckLayout returns.
struct Control {
    HWND window;
    int id;
    std::wstring cls;
    std::wstring text;
    LONG style;
    RECT rect; // in the dialog's client coordinates
};

// A failed call leaves the zeroed buffer, so the result is an empty name that matches none of the
// classes tested below.
std::wstring ClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 63);
    return name;
}

std::wstring TextOf(HWND window) {
    int length = GetWindowTextLengthW(window);
    // One character more than the length, for the terminator GetWindowTextW writes.
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(window, &text[0], length + 1);
    // The reported length may be larger than the text really is, so the string is cut at its
    // terminator.
    text.resize(wcslen(text.c_str()));
    return text;
}

// The first call only measures. The length is passed explicitly, so no terminator is counted or
// written, and an empty text gives an empty string.
std::string Utf8(const std::wstring &text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], size, nullptr, nullptr);
    return out;
}

// Ignores case, as Windows itself does with class names.
bool Same(const std::wstring &a, const wchar_t *b) { return _wcsicmp(a.c_str(), b) == 0; }

std::string Name(const Control &c) {
    std::string name = std::to_string(c.id);
    if (!c.text.empty()) name += " \"" + Utf8(c.text) + "\"";
    return name;
}

// The type is a number in the low style bits, not a set of flags: BS_GROUPBOX is 7 and would also
// pass a bit test for BS_DEFPUSHBUTTON, which is 1. The bits mean something else in other classes,
// so callers must know first that the control is a button.
LONG ButtonKind(const Control &c) { return c.style & BS_TYPEMASK; }
bool IsButton(const Control &c) { return Same(c.cls, L"Button"); }
bool IsPushButton(const Control &c) {
    return IsButton(c) && (ButtonKind(c) == BS_PUSHBUTTON || ButtonKind(c) == BS_DEFPUSHBUTTON);
}
bool IsGroupBox(const Control &c) { return IsButton(c) && ButtonKind(c) == BS_GROUPBOX; }
bool IsStatic(const Control &c) { return Same(c.cls, L"Static"); }
// Leaves out statics that show icons, bitmaps, frames or rectangles, whose window text is not
// drawn as a label.
bool IsTextStatic(const Control &c) {
    LONG kind = c.style & SS_TYPEMASK;
    return IsStatic(c) && (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT || kind == SS_SIMPLE ||
                           kind == SS_LEFTNOWORDWRAP);
}
// Whether the control shows '&' as a mnemonic mark.
bool UsesPrefix(const Control &c) {
    if (IsTextStatic(c)) return !(c.style & SS_NOPREFIX);
    return IsButton(c) && ButtonKind(c) != BS_OWNERDRAW;
}

// Edges that only touch do not overlap: rows 10 to 20 and 20 to 30 give 20 < 20, which is false.
bool RowsOverlap(const RECT &a, const RECT &b) { return a.top < b.bottom && b.top < a.bottom; }
bool ColumnsOverlap(const RECT &a, const RECT &b) { return a.left < b.right && b.left < a.right; }
// Shared edges still count as inside.
bool Contains(const RECT &outer, const RECT &inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Either order of the two ids matches, so a pair is listed once. Pairs do not chain: listing 1
// with 2 and 2 with 3 excuses nothing between 1 and 3.
bool AreAlternates(const LayoutRules &rules, int a, int b) {
    for (const Alternates &pair : rules.alternates)
        if ((pair.first == a && pair.second == b) || (pair.first == b && pair.second == a)) return true;
    return false;
}

std::vector<Control> ShownControls(HWND dialog) {
    std::vector<Control> controls;
    // Walks the children in z-order, which is also the order in which the dialog manager moves the
    // focus with Tab.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        Control c;
        c.window = child;
        c.style = GetWindowLongW(child, GWL_STYLE);
        // IsWindowVisible would also ask the parent, and so reject every child of a hidden dialog.
        if (!(c.style & WS_VISIBLE)) continue;
        c.id = GetDlgCtrlID(child);
        c.cls = ClassOf(child);
        c.text = TextOf(child);
        GetWindowRect(child, &c.rect);
        // The RECT is passed as its two corner points, from screen to client coordinates.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&c.rect), 2);
        controls.push_back(c);
    }
    return controls;
}

// The text's extent in the control's font, laid out with flags; width is
// the room it has (wrapping texts only).
SIZE Measure(const Control &c, const std::wstring &text, UINT flags, int width) {
    HDC dc = GetDC(c.window);
    // A null answer means that the control draws in the system font, hence the fallback below.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(c.window, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
    // With DT_CALCRECT a wrapped text keeps this width and grows downwards, and the box widens
    // only for a word that is too long. A single line ignores the width and reports its full
    // length.
    RECT box = {0, 0, width, 0};
    DrawTextW(dc, text.c_str(), (int)text.size(), &box, flags | DT_CALCRECT);
    // The font belongs to the control: it is taken out of the device context but not deleted.
    SelectObject(dc, previous);
    ReleaseDC(c.window, dc);
    SIZE size = {box.right - box.left, box.bottom - box.top};
    return size;
}

// Measures the text with the flags that match how its control draws it, then compares the result
// with the room inside. Classes other than statics and buttons, and button types not named below,
// return without a verdict.
void CheckTextFits(const Control &c, std::vector<std::string> &faults) {
    if (c.text.empty()) return;
    RECT client;
    GetClientRect(c.window, &client);
    int width = client.right, height = client.bottom;
    // Without DT_NOPREFIX the '&' takes no width: "&Title" is measured as five letters, with it as
    // six characters.
    UINT prefix = UsesPrefix(c) ? 0 : DT_NOPREFIX;
    SIZE need = {0, 0};
    if (IsTextStatic(c)) {
        // A shortened text shows its ellipsis: nothing is lost unseen.
        if (c.style & SS_ELLIPSISMASK) return;
        LONG kind = c.style & SS_TYPEMASK;
        // These two kinds never wrap, so the whole text must fit on one line.
        UINT wrap = kind == SS_SIMPLE || kind == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
        need = Measure(c, c.text, wrap | DT_EXPANDTABS | prefix, width);
    } else if (IsButton(c)) {
        LONG kind = ButtonKind(c);
        UINT wrap = (c.style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
        // The room left for text after the button's own drawing. With an edge of 2 pixels, a push
        // button 75 wide leaves 75 - 2 * (2 + 2) = 67.
        int room = width;
        if (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE ||
            kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON)
            room -= GetSystemMetrics(SM_CXMENUCHECK) + 4; // the box and its gap
        else if (kind == BS_GROUPBOX)
            room -= 12; // the frame's corners either side of the text
        else if (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON)
            room -= 2 * (GetSystemMetrics(SM_CXEDGE) + 2); // bevel and focus rectangle
        else
            return;
        need = Measure(c, c.text, wrap | prefix, room);
        width = room;
        // Setting the height to the need makes the height test below pass, so only the width
        // decides.
        if (wrap == DT_SINGLELINE) height = need.cy; // a one-line button centres its text
    } else {
        return;
    }
    if (need.cx > width || need.cy > height) {
        char detail[96];
        snprintf(detail, sizeof detail, " needs %ldx%ld pixels, has %dx%d", need.cx, need.cy, width, height);
        faults.push_back("text of " + Name(c) + " does not fit:" + detail);
    }
}

// Compares each control with the later ones only, so a clash of two is reported once, while three
// controls with one letter give three lines.
void CheckMnemonics(const std::vector<Control> &controls, const LayoutRules &rules,
                    std::vector<std::string> &faults) {
    for (size_t i = 0; i < controls.size(); ++i) {
        if (!UsesPrefix(controls[i])) continue;
        bool more = false;
        wchar_t letter = MnemonicOf(controls[i].text, &more);
        if (more) faults.push_back(Name(controls[i]) + " marks more than one mnemonic");
        // Without this, two texts with no mnemonic would both yield 0 and look like a clash.
        if (!letter) continue;
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (!UsesPrefix(controls[j]) || AreAlternates(rules, controls[i].id, controls[j].id)) continue;
            // Folding the case makes "&Save" and "&status" clash, because Alt with a letter does
            // not tell them apart.
            if (towlower(MnemonicOf(controls[j].text, nullptr)) == towlower(letter))
                faults.push_back("mnemonic '" + Utf8(std::wstring(1, letter)) + "' of " + Name(controls[i]) +
                                 " is also that of " + Name(controls[j]));
        }
    }
}

bool TakesInput(const Control &c) {
    return Same(c.cls, L"Edit") || Same(c.cls, L"ComboBox") || Same(c.cls, L"ListBox") ||
           Same(c.cls, L"SysListView32") || Same(c.cls, L"SysTreeView32");
}

// Alt and a letter reach every control: a button through its own text, an
// input through the label just before it. OK and Cancel have Enter and Esc.
void CheckReachable(const std::vector<Control> &controls, std::vector<std::string> &faults) {
    for (size_t i = 0; i < controls.size(); ++i) {
        const Control &c = controls[i];
        // Controls that Tab does not stop at need no letter of their own here.
        if (!(c.style & WS_TABSTOP)) continue;
        if (IsButton(c) && !IsGroupBox(c)) {
            std::wstring plain = c.text;
            // The comparison is with the raw text, '&' included, so only the unmarked words are
            // excused.
            if (Same(plain, L"OK") || Same(plain, L"Cancel") || c.text.empty()) continue;
            if (!MnemonicOf(c.text, nullptr)) faults.push_back(Name(c) + " has no mnemonic");
        } else if (TakesInput(c) && i > 0 && IsTextStatic(controls[i - 1]) && UsesPrefix(controls[i - 1]) &&
                   !controls[i - 1].text.empty() && !MnemonicOf(controls[i - 1].text, nullptr)) {
            // The static just before the input is its label because the dialog manager passes a
            // static's mnemonic on to the next control that can take the focus.
            faults.push_back("label " + Name(controls[i - 1]) + " of " + Name(c) + " has no mnemonic");
        }
    }
}

void CheckOverlaps(const std::vector<Control> &controls, const LayoutRules &rules,
                   std::vector<std::string> &faults) {
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const Control &a = controls[i], &b = controls[j];
            RECT common;
            // IntersectRect returns false for an empty intersection, so controls that merely touch
            // are fine.
            if (!IntersectRect(&common, &a.rect, &b.rect)) continue;
            // The group box may come before or after its contents, so both ways are tried. A
            // control that crosses the frame is still reported.
            if ((IsGroupBox(a) && Contains(a.rect, b.rect)) || (IsGroupBox(b) && Contains(b.rect, a.rect))) continue;
            if (AreAlternates(rules, a.id, b.id)) continue;
            faults.push_back(Name(a) + " overlaps " + Name(b));
        }
}

// Tab order: a later stop never stands above an earlier one in the same
// column, nor left of it in the same row.
void CheckTabOrder(const std::vector<Control> &controls, const LayoutRules &rules, std::vector<std::string> &faults) {
    // These point into controls, which must not change while they are in use.
    std::vector<const Control *> stops;
    for (const Control &c : controls)
        if (c.style & WS_TABSTOP) stops.push_back(&c);
    for (size_t i = 0; i < stops.size(); ++i)
        for (size_t j = i + 1; j < stops.size(); ++j) {
            if (AreAlternates(rules, stops[i]->id, stops[j]->id)) continue;
            const RECT &early = stops[i]->rect, &late = stops[j]->rect;
            // An earlier stop at rows 50 to 70 and a later one at 20 to 40 in the same columns
            // give 40 <= 50, a fault. Stops that share neither row nor column are not judged.
            bool above = ColumnsOverlap(early, late) && late.bottom <= early.top;
            bool left = RowsOverlap(early, late) && late.right <= early.left;
            if (above || left)
                faults.push_back("tab order: " + Name(*stops[j]) + " comes after " + Name(*stops[i]) +
                                 (above ? " but stands above it" : " but stands left of it"));
        }
}

// Turns "&Help" into "Help" and "A && B" into "A & B"; a single '&' at the very end stays.
std::wstring Plain(const std::wstring &text) {
    std::wstring plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        plain += text[i];
    }
    return plain;
}

void CheckButtons(const std::vector<Control> &controls, HWND dialog, const RECT &client,
                  std::vector<std::string> &faults) {
    std::vector<const Control *> buttons;
    for (const Control &c : controls)
        if (IsPushButton(c)) buttons.push_back(&c);
    if (buttons.empty()) return;

    bool hasDefault = false;
    for (const Control *b : buttons) hasDefault = hasDefault || ButtonKind(*b) == BS_DEFPUSHBUTTON;
    // The dialog can also know its default by id alone, without a shown button carrying the style.
    // That counts only if the control it names is visible.
    LRESULT defId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (!hasDefault && HIWORD(defId) == DC_HASDEFID) {
        HWND item = GetDlgItem(dialog, LOWORD(defId));
        hasDefault = item && (GetWindowLongW(item, GWL_STYLE) & WS_VISIBLE);
    }
    if (!hasDefault) faults.push_back("no default push button");

    for (const Control *help : buttons) {
        if (!Same(Plain(help->text), L"Help")) continue;
        for (const Control *other : buttons) {
            if (other == help) continue;
            // If Help ends at 275 and another button of its row starts at 280, then 280 >= 275 and
            // the other one stands after Help.
            bool after = (RowsOverlap(help->rect, other->rect) && other->rect.left >= help->rect.right) ||
                         (ColumnsOverlap(help->rect, other->rect) && other->rect.top >= help->rect.bottom);
            if (after) faults.push_back(Name(*other) + " stands after " + Name(*help) + ": Help goes last");
        }
    }

    // A row of buttons with nothing else beside it is centred, or kept at
    // the right margin.
    for (const Control *first : buttons) {
        // Only the leftmost button of a row goes on to the verdict, so that a row is not judged
        // again from each of its buttons.
        bool alone = true, leftmost = true;
        LONG left = first->rect.left, right = first->rect.right;
        for (const Control &c : controls) {
            if (&c == first) continue;
            if (RowsOverlap(c.rect, first->rect)) {
                // Any other shown control at this height ends the test, even a group box drawn
                // around the buttons.
                if (!IsPushButton(c)) alone = false;
                if (c.rect.left < first->rect.left) leftmost = false;
                left = std::min(left, c.rect.left);
                right = std::max(right, c.rect.right);
            }
        }
        if (!alone || !leftmost) continue;
        LONG before = left, after = client.right - right;
        // Seven horizontal dialog units plus four pixels of slack: with a base unit of 8, 8 * 7 /
        // 4 + 4 = 18.
        LONG margin = MulDiv(LOWORD(GetDialogBaseUnits()), 7, 4) + 4;
        bool centred = labs(before - after) <= 3;
        // The second condition keeps a wide row that leans left from passing: 5 pixels left and 15
        // right are within a margin of 18, but 15 > 5.
        bool atRight = after <= margin && after <= before;
        if (!centred && !atRight) {
            char detail[64];
            snprintf(detail, sizeof detail, " (%ld pixels left, %ld right)", before, after);
            faults.push_back("button row of " + Name(*first) + " is neither centred nor at the right margin" +
                             detail);
        }
    }
}

// Hidden rows close up: no wide band without a shown control between the
// top of the dialog and its lowest control.
void CheckEmptyBands(HWND dialog, const std::vector<Control> &controls, const LayoutRules &rules,
                     std::vector<std::string> &faults) {
    // Sixteen vertical dialog units, turned into pixels by the dialog's own font. They are eighths
    // of the base height, so a base of 13 gives 26.
    RECT widest = {0, 0, 0, 16};
    MapDialogRect(dialog, &widest);
    std::vector<std::pair<LONG, LONG>> spans;
    for (const Control &c : controls) spans.push_back({c.rect.top, c.rect.bottom});
    // The sweep below needs the spans from top to bottom.
    std::sort(spans.begin(), spans.end());
    LONG reached = 0;
    for (const auto &span : spans) {
        // With a limit of 26, spans 10 to 30 and 70 to 90 leave 70 - 30 = 40 and are reported as a
        // band from 30 down.
        if (span.first - reached > widest.bottom) {
            char detail[96];
            snprintf(detail, sizeof detail, "an empty band of %ld pixels from %ld down", span.first - reached, reached);
            faults.push_back(detail);
        }
        // A tall control beside short rows keeps its lower edge: after 10 to 100, a span of 20 to
        // 40 leaves reached at 100.
        reached = std::max(reached, span.second);
    }
    RECT client;
    GetClientRect(dialog, &client);
    // Without any shown control reached is still 0, and the whole client area counts as the foot.
    if (!rules.footReserved && client.bottom - reached > widest.bottom) {
        char detail[96];
        snprintf(detail, sizeof detail, "an empty band of %ld pixels at the foot", client.bottom - reached);
        faults.push_back(detail);
    }
}

void CheckCaption(HWND dialog, std::vector<std::string> &faults) {
    std::wstring caption = TextOf(dialog);
    if (caption.empty() || !(GetWindowLongW(dialog, GWL_STYLE) & WS_CAPTION)) return;
    NONCLIENTMETRICSW metrics = {};
    // The call fails unless the structure's size is set first.
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return;
    HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    HDC dc = GetDC(dialog);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE text = {};
    GetTextExtentPoint32W(dc, caption.c_str(), (int)caption.size(), &text);
    // The font has to leave the device context before it can be deleted.
    SelectObject(dc, previous);
    ReleaseDC(dialog, dc);
    DeleteObject(font);
    RECT window;
    GetWindowRect(dialog, &window);
    // Frame and caption padding either side, the close box, and a clear
    // gap of one box between text and box, with room for a caption font a
    // fifth wider than this one (caption fonts differ between systems).
    int need = text.cx * 6 / 5 + 2 * GetSystemMetrics(SM_CXDLGFRAME) + 4 + 2 * GetSystemMetrics(SM_CXSIZE);
    // A text of 200 pixels, a frame of 3 and a box of 36 need 240 + 6 + 4 + 72 = 322. The outer
    // width is compared because the caption lies outside the client area.
    if (need > window.right - window.left) {
        char detail[80];
        snprintf(detail, sizeof detail, " (needs %d pixels, has %ld)", need, window.right - window.left);
        faults.push_back("caption \"" + Utf8(caption) + "\" crowds the close box" + detail);
    }
}

} // namespace

wchar_t MnemonicOf(const std::wstring &text, bool *more) {
    wchar_t letter = 0;
    int count = 0;
    // Stopping one short means a trailing '&' marks nothing, and adding on the left keeps an empty
    // text from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != L'&') continue;
        // A doubled '&' is a literal one, so both are skipped: "A&&B" marks nothing, "A&&&B" marks
        // B.
        if (text[i + 1] == L'&') {
            ++i;
            continue;
        }
        // The first mark gives the letter; later ones are only counted, for more.
        if (++count == 1) letter = text[i + 1];
    }
    if (more) *more = count > 1;
    return letter;
}

std::vector<std::string> CheckLayout(HWND dialog, const LayoutRules &rules) {
    std::vector<std::string> faults;
    std::vector<Control> controls = ShownControls(dialog);
    RECT client;
    GetClientRect(dialog, &client);
    for (const Control &c : controls) {
        if (!Contains(client, c.rect)) faults.push_back(Name(c) + " lies outside the dialog");
        CheckTextFits(c, faults);
    }
    CheckOverlaps(controls, rules, faults);
    CheckMnemonics(controls, rules, faults);
    CheckTabOrder(controls, rules, faults);
    CheckReachable(controls, faults);
    CheckButtons(controls, dialog, client, faults);
    CheckCaption(dialog, faults);
    CheckEmptyBands(dialog, controls, rules, faults);
    RECT window;
    GetWindowRect(dialog, &window);
    // The outer size counts, frame and caption included, and a window exactly at the limit passes.
    if (window.right - window.left > rules.maxWidth || window.bottom - window.top > rules.maxHeight) {
        char detail[80];
        snprintf(detail, sizeof detail, "window is %ldx%ld pixels, more than %dx%d", window.right - window.left,
                 window.bottom - window.top, rules.maxWidth, rules.maxHeight);
        faults.push_back(detail);
    }
    return faults;
}

// Each fault starts with a line break, so the result can follow a name directly and is empty when
// there are no faults.
std::string Describe(const std::vector<std::string> &faults) {
    std::string text;
    for (const std::string &fault : faults) text += "\n  " + fault;
    return text;
}

} // namespace layout
