// Time-dates: 100-nanosecond intervals since 1601 UTC in two words, shown
// and read in local time as "YYYY-MM-DD HH:MM:SS".
#include "db/store.h"
#include <stdio.h>
#include <string.h>

namespace {

// The first word is the low half: the words 5 and 1 give 4294967296 + 5. The cast comes before the
// shift, because shifting a 32-bit value by 32 is undefined.
ULONGLONG ToTicks(const CVTIMEDATE *td) { return ((ULONGLONG)td->innards[1] << 32) | td->innards[0]; }
void FromTicks(ULONGLONG t, CVTIMEDATE *td) {
    td->innards[0] = (DWORD)t;
    td->innards[1] = (DWORD)(t >> 32);
}
// Reads the fields as local time in the computer's current time zone and gives UTC ticks; ticks is
// left unset on failure.
bool ToFileTime(const SYSTEMTIME &local, ULONGLONG &ticks) {
    SYSTEMTIME utc;
    FILETIME ft;
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &ft)) return false;
    ticks = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    return true;
}
bool ToLocal(ULONGLONG ticks, SYSTEMTIME &local) {
    FILETIME ft = {(DWORD)ticks, (DWORD)(ticks >> 32)};
    SYSTEMTIME utc;
    return FileTimeToSystemTime(&ft, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
}
// The month must be 1 to 12, as it indexes the table. February has 29 days in 2000 and 2024, but
// 28 in 1900.
int DaysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}
// Ticks in a second: ten million intervals of 100 nanoseconds.
const LONGLONG kSecond = 10000000;

} // namespace

CVAPI void CurrentTimeDate(CVTIMEDATE *now) {
    if (!now) return;
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    now->innards[0] = ft.dwLowDateTime;
    now->innards[1] = ft.dwHighDateTime;
}

// Changes td only on success. The trip through SYSTEMTIME keeps whole milliseconds, so finer ticks
// are dropped even when every amount is zero.
CVAPI CVSTATUS AdjustTimeDate(CVTIMEDATE *td, int hundredths, int seconds, int minutes, int hours, int days,
                              int months, int years) {
    if (!td) return CVERR_INVALID_ARGUMENT;
    // Zero stands for no date, so there is nothing to count from.
    if (td->innards[0] == 0 && td->innards[1] == 0) return CVERR_BAD_TIME_VALUE;
    SYSTEMTIME local;
    if (!ToLocal(ToTicks(td), local)) return CVERR_BAD_TIME_VALUE;
    // Calendar units first, in local time, then the fixed-length ones.
    long long month = (long long)local.wYear * 12 + (local.wMonth - 1) + months + 12LL * years;
    // Months are counted from year 0: January 2024 plus one is 24289, which gives year 2024 and,
    // from the remainder 1, February. Minus one is 24287, which gives December 2023.
    long long year = month / 12;
    if (year < 1601 || year > 9999) return CVERR_BAD_TIME_VALUE;
    local.wYear = (WORD)year;
    local.wMonth = (WORD)(month % 12 + 1);
    // A day the new month lacks becomes its last one: January 31 plus one month is February 29 in
    // 2024.
    if (local.wDay > DaysIn(local.wYear, local.wMonth)) local.wDay = (WORD)DaysIn(local.wYear, local.wMonth);
    ULONGLONG ticks;
    if (!ToFileTime(local, ticks)) return CVERR_BAD_TIME_VALUE;
    // These units are added to UTC ticks, so a day is exactly 24 hours and the local clock time
    // can shift across a daylight saving change. One hundredth is 100,000 ticks.
    long long delta = ((long long)days * 86400 + (long long)hours * 3600 + (long long)minutes * 60 + seconds) * kSecond +
                      (long long)hundredths * (kSecond / 100);
    long long result = (long long)ticks + delta;
    SYSTEMTIME check;
    // Zero is refused because it would read as no date.
    if (result <= 0 || !ToLocal((ULONGLONG)result, check) || check.wYear > 9999) return CVERR_BAD_TIME_VALUE;
    FromTicks((ULONGLONG)result, td);
    return 0;
}

CVAPI CVSTATUS TextToTimeDate(const char *text, WORD length, CVTIMEDATE *td) {
    if (!td) return CVERR_INVALID_ARGUMENT;
    std::string t = TextArg(text, length);
    size_t a = t.find_first_not_of(' '), b = t.find_last_not_of(' ');
    if (a == std::string::npos) return CVERR_BAD_TIME_TEXT;
    t = t.substr(a, b - a + 1);
    unsigned y, mo, d, h = 0, mi = 0, s = 0;
    char tail;
    // The last field catches anything after the seconds and raises the count to 7, which no
    // accepted shape has.
    int n = sscanf(t.c_str(), "%4u-%2u-%2u %2u:%2u:%2u%c", &y, &mo, &d, &h, &mi, &s, &tail);
    // Exactly a date, a date and HH:MM, or a date and HH:MM:SS, nothing after.
    bool shapeOk = (n == 3 && t.size() == 10) || (n == 5 && t.size() == 16) || (n == 6 && t.size() == 19);
    // The length check comes first, so both positions exist. 2024-2-9 yields three numbers but has
    // 8 characters, and is refused.
    if (!shapeOk || t[4] != '-' || t[7] != '-') return CVERR_BAD_TIME_TEXT;
    // The month is tested before DaysIn is called with it, which keeps the table index in range.
    if (y < 1601 || y > 9999 || mo < 1 || mo > 12 || d < 1 || (int)d > DaysIn((int)y, (int)mo) || h > 23 || mi > 59 ||
        s > 59)
        return CVERR_BAD_TIME_TEXT;
    SYSTEMTIME local = {};
    local.wYear = (WORD)y;
    local.wMonth = (WORD)mo;
    local.wDay = (WORD)d;
    local.wHour = (WORD)h;
    local.wMinute = (WORD)mi;
    local.wSecond = (WORD)s;
    ULONGLONG ticks;
    if (!ToFileTime(local, ticks)) return CVERR_BAD_TIME_TEXT;
    FromTicks(ticks, td);
    return 0;
}

// Fractions of a second are not shown, so reading the text back gives the whole second.
CVAPI CVSTATUS TimeDateToText(const CVTIMEDATE *td, char *out, WORD capacity, WORD *length) {
    if (length) *length = 0;
    if (!td || !out || !capacity) return CVERR_INVALID_ARGUMENT;
    out[0] = 0;
    // The text has 19 characters, and the capacity must also hold the terminating zero.
    if (capacity <= CV_TIME_TEXT_LENGTH) return CVERR_BUFFER_TOO_SMALL;
    SYSTEMTIME local;
    if ((td->innards[0] == 0 && td->innards[1] == 0) || !ToLocal(ToTicks(td), local)) return CVERR_BAD_TIME_VALUE;
    int n = snprintf(out, capacity, "%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay, local.wHour,
                     local.wMinute, local.wSecond);
    if (length) *length = (WORD)n;
    return 0;
}

CVAPI CVSTATUS TimeConstant(WORD constant, CVTIMEDATE *td) {
    if (!td) return CVERR_INVALID_ARGUMENT;
    SYSTEMTIME st = {};
    FILETIME ft;
    switch (constant) {
    case CV_TIME_WILDCARD:
        // AdjustTimeDate and TimeDateToText both refuse this value.
        td->innards[0] = td->innards[1] = 0;
        return 0;
    case CV_TIME_MINIMUM:
        FromTicks(1, td); // the first tick: zero would read as "no date"
        return 0;
    case CV_TIME_MAXIMUM:
        st.wYear = 9999;
        st.wMonth = 12;
        st.wDay = 31;
        st.wHour = 23;
        st.wMinute = 59;
        st.wSecond = 59;
        // The fields are taken as UTC, without ToFileTime, so the value is the same in every time
        // zone.
        if (!SystemTimeToFileTime(&st, &ft)) return CVERR_BAD_TIME_VALUE;
        td->innards[0] = ft.dwLowDateTime;
        td->innards[1] = ft.dwHighDateTime;
        return 0;
    default:
        return CVERR_INVALID_ARGUMENT;
    }
}
