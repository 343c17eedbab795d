/* Corvel client library, dates: a time-date is two 32-bit words holding the
 * 100-nanosecond intervals since 1 January 1601 UTC (low word first). Both
 * words zero means "no date".
 *
 * Text form, in local time: "YYYY-MM-DD HH:MM:SS"; on input the time part
 * may be left out (midnight) or given as "HH:MM". Leading and trailing
 * blanks are ignored. */
#ifndef CORVEL_DATES_H
#define CORVEL_DATES_H

#include "corvel/core.h"

typedef struct CVTIMEDATE {
    DWORD innards[2];
} CVTIMEDATE;

enum {
    CVERR_BAD_TIME_TEXT = 0x0401,  /* the text is not a date in the documented form */
    CVERR_BAD_TIME_VALUE = 0x0402  /* the value is no date, or out of the range of dates */
};

#define CV_TIME_TEXT_LENGTH 19 /* characters of "YYYY-MM-DD HH:MM:SS" */

CVAPI void CurrentTimeDate(CVTIMEDATE *now);
/* Constants: CV_TIME_MINIMUM the earliest date, CV_TIME_MAXIMUM the latest,
 * CV_TIME_WILDCARD "any time" (both words zero; as a "since" value it means
 * everything). */
#define CV_TIME_MINIMUM 0
#define CV_TIME_MAXIMUM 1
#define CV_TIME_WILDCARD 2
CVAPI CVSTATUS TimeConstant(WORD constant, CVTIMEDATE *td);
/* Moves *td by the given amounts (each may be negative). Months and years
 * keep the day of the month where the target month has it, else the last
 * day. Fails with CVERR_BAD_TIME_VALUE when the result leaves 1601..9999. */
CVAPI CVSTATUS AdjustTimeDate(CVTIMEDATE *td, int hundredths, int seconds, int minutes, int hours,
                              int days, int months, int years);
/* length may be CV_TEXT_TERMINATED. */
CVAPI CVSTATUS TextToTimeDate(const char *text, WORD length, CVTIMEDATE *td);
/* Writes the text form into out (capacity bytes, at least 20). *length (may
 * be NULL) receives its length. */
CVAPI CVSTATUS TimeDateToText(const CVTIMEDATE *td, char *out, WORD capacity, WORD *length);

#endif
