// Splitting an NT full name into title, first, middle and last name under
// one of the sixteen name formats the administrator chooses.
#ifndef DRAVU_REGISTER_NAME_PARSING_H
#define DRAVU_REGISTER_NAME_PARSING_H

#include <windows.h>

#define NAME_FORMAT_COUNT 16
#define NAME_FIELD_SIZE (4 * 100 + 1)  // last, first and middle name: 100 characters
#define TITLE_FIELD_SIZE 10  // 9 bytes of text

// What the component check found.
enum NameSplitOutcome {
    NameNotSplit,          // format above 15 or empty full name: nothing written
    NameFits,              // every position filled, no surplus words
    NotEnoughNameComponents,
    TooManyNameComponents
};

// Splits fullName into the four fields under format and checks the split.
// Only positions the text reaches are written; the caller clears the fields
// beforehand. Every component is cut at a character boundary to fit its
// field. No window, no session state.
NameSplitOutcome SplitFullName(const char *fullName, WORD format, char (&lastName)[NAME_FIELD_SIZE],
                               char (&firstName)[NAME_FIELD_SIZE], char (&middleName)[NAME_FIELD_SIZE],
                               char (&title)[TITLE_FIELD_SIZE]);

// Splits as SplitFullName and, when the split does not fit the format,
// records the outcome in the session's tooManyNameComponents and points its
// four name-field pointers at the fields. A lone first name then moves to
// the last name; otherwise, when allowDialog is set, the name-components
// dialog lets the administrator correct the split before this returns.
// Whether the last name is usable is the caller's check.
void ParseFullName(const char *fullName, char (&lastName)[NAME_FIELD_SIZE], char (&firstName)[NAME_FIELD_SIZE],
                   char (&middleName)[NAME_FIELD_SIZE], char (&title)[TITLE_FIELD_SIZE], WORD format,
                   BOOL allowDialog);

// Cuts text in place after at most maxCharacters whole characters of the
// client character set.
void CutToCharacters(char *text, size_t maxCharacters);

#endif
