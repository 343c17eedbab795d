// Full-name parsing: the text is walked one whole character at a time in the
// client character set, so that a multi-byte character is never split, and
// each component lands in the field of its position in the chosen format.
#include "register/name_parsing.h"

#include <string.h>

#include <corvel.h>

#include "core/records.h"
#include "register/name_components_dialog.h"

namespace {

enum Position : BYTE { Title, First, Middle, Last, SecondLast };

struct NameFormat {
    BYTE count;
    Position positions[4];
    bool commaSeparates; // the comma separates as the blank does
};

// Index = nameFormat; captions are strings 13169 to 13184 in this order.
const NameFormat kFormats[NAME_FORMAT_COUNT] = {
    {2, {First, Last}, false},                    // Firstname Lastname
    {3, {Title, First, Last}, false},             // Title Firstname Lastname
    {3, {First, Middle, Last}, false},            // Firstname Middlename Lastname
    {4, {Title, First, Middle, Last}, false},     // Title Firstname Middlename Lastname
    {3, {First, Last, SecondLast}, false},        // Firstname Lastname1 Lastname2
    {4, {Title, First, Last, SecondLast}, false}, // Title Firstname Lastname1 Lastname2
    {2, {Title, Last}, false},                    // Title Lastname
    {2, {Last, First}, false},                    // Lastname Firstname
    {3, {Title, Last, First}, false},             // Title Lastname Firstname
    {3, {Last, Title, First}, false},             // Lastname Title Firstname
    {2, {Last, First}, true},                     // Lastname, Firstname
    {3, {Last, Title, First}, true},              // Lastname, Title Firstname
    {3, {Last, First, Middle}, true},             // Lastname, Firstname Middlename
    {4, {Last, Title, First, Middle}, true},      // Lastname, Title Firstname Middlename
    {3, {Last, SecondLast, First}, true},         // Lastname1 Lastname2, Firstname
    {4, {Last, SecondLast, Title, First}, true},  // Lastname1 Lastname2, Title Firstname
};

const size_t kFullNameSize = sizeof(PerUserBlock::fullName);

CVCHARSET ClientCharSet() {
    return extensionGlobals.clientCharSet ? extensionGlobals.clientCharSet : GetClientCharSet();
}

// Bytes of the character at text[at]; never 0, so every walk ends.
size_t CharacterLength(CVCHARSET charSet, const char *text, size_t at, size_t length) {
    WORD step = NextCharacter(charSet, text + at, static_cast<WORD>(length - at));
    return step ? step : 1;
}

// Copies length bytes of source into dest (size bytes), cut after the last
// whole character that fits, always terminated.
void CopyWholeCharacters(char *dest, size_t size, const char *source, size_t length) {
    CVCHARSET charSet = ClientCharSet();
    size_t copied = 0;
    while (copied < length) {
        size_t step = CharacterLength(charSet, source, copied, length);
        if (copied + step > length || copied + step > size - 1)
            break;
        copied += step;
    }
    memcpy(dest, source, copied);
    dest[copied] = '\0';
}

struct Walk {
    const char *text;
    size_t length;
    bool commaSeparates;
    CVCHARSET charSet;

    bool IsSeparator(size_t at) const {
        return text[at] == ' ' || (commaSeparates && text[at] == ',');
    }
    size_t Next(size_t at) const { return at + CharacterLength(charSet, text, at, length); }
    size_t SkipSeparators(size_t at) const {
        while (at < length && IsSeparator(at))
            at = Next(at);
        return at;
    }
    size_t ToSeparator(size_t at) const {
        while (at < length && !IsSeparator(at))
            at = Next(at);
        return at;
    }
};

// The text after the last separator of the whole name.
const char *FinalWord(const Walk &walk) {
    size_t start = 0;
    for (size_t at = 0; at < walk.length; at = walk.Next(at))
        if (walk.IsSeparator(at))
            start = at + 1;
    return walk.text + start;
}

} // namespace

void CutToCharacters(char *text, size_t maxCharacters) {
    CVCHARSET charSet = ClientCharSet();
    size_t length = strlen(text), at = 0;
    for (size_t counted = 0; at < length && counted < maxCharacters; ++counted)
        at += CharacterLength(charSet, text, at, length);
    if (at < length)
        text[at] = '\0';
}

NameSplitOutcome SplitFullName(const char *fullName, WORD format, char (&lastName)[NAME_FIELD_SIZE],
                               char (&firstName)[NAME_FIELD_SIZE], char (&middleName)[NAME_FIELD_SIZE],
                               char (&title)[TITLE_FIELD_SIZE]) {
    if (format >= NAME_FORMAT_COUNT || fullName == NULL || fullName[0] == '\0')
        return NameNotSplit;
    const NameFormat &layout = kFormats[format];

    char work[kFullNameSize];
    CopyField(work, fullName);
    Walk walk = {work, strlen(work), layout.commaSeparates, ClientCharSet()};

    // Each position's component as it is stored; unreached positions stay
    // empty. The second last name has no field: it joins the last name.
    char components[4][NAME_FIELD_SIZE] = {};
    size_t begin = 0, cut = walk.ToSeparator(0);
    for (int position = 0; position < layout.count; ++position) {
        if (position > 0) {
            if (cut >= walk.length)
                break;
            begin = walk.SkipSeparators(walk.Next(cut));
            cut = walk.ToSeparator(begin);
        }
        // The format's last position takes the rest, surplus words and all.
        size_t end = position + 1 < layout.count ? cut : walk.length;
        while (end > begin && work[end - 1] == ' ')
            --end;
        size_t capacity = layout.positions[position] == Title ? TITLE_FIELD_SIZE : NAME_FIELD_SIZE;
        CopyWholeCharacters(components[position], capacity, work + begin, end - begin);
    }

    const char *secondLast = "";
    for (int position = 0; position < layout.count; ++position) {
        const char *component = components[position];
        switch (layout.positions[position]) {
        case Title: CopyField(title, component); break;
        case First: CopyField(firstName, component); break;
        case Middle: CopyField(middleName, component); break;
        case Last: CopyField(lastName, component); break;
        case SecondLast: secondLast = component; break;
        }
    }
    if (secondLast[0] != '\0') {
        char joined[2 * NAME_FIELD_SIZE];
        size_t length = strlen(lastName);
        memcpy(joined, lastName, length);
        joined[length] = ' ';
        strcpy(joined + length + 1, secondLast);
        CopyWholeCharacters(lastName, sizeof lastName, joined, strlen(joined));
    }

    for (int position = 0; position < layout.count; ++position)
        if (components[position][0] == '\0')
            return NotEnoughNameComponents;
    if (strcmp(FinalWord(walk), components[layout.count - 1]) != 0)
        return TooManyNameComponents;
    return NameFits;
}

void ParseFullName(const char *fullName, char (&lastName)[NAME_FIELD_SIZE], char (&firstName)[NAME_FIELD_SIZE],
                   char (&middleName)[NAME_FIELD_SIZE], char (&title)[TITLE_FIELD_SIZE], WORD format,
                   BOOL allowDialog) {
    NameSplitOutcome outcome = SplitFullName(fullName, format, lastName, firstName, middleName, title);
    if (outcome == NameNotSplit)
        return;
    SessionSettings *settings = extensionGlobals.sessionSettings;
    if (settings != NULL)
        settings->tooManyNameComponents = outcome == TooManyNameComponents ? 1 : 0;
    if (outcome == NameFits)
        return;

    if (settings != NULL) {
        settings->nameFieldLast = lastName;
        settings->nameFieldFirst = firstName;
        settings->nameFieldMiddle = middleName;
        settings->nameFieldTitle = title;
    }
    // A one-word full name is a last name, whatever the format says.
    if (lastName[0] == '\0' && middleName[0] == '\0' && title[0] == '\0' && firstName[0] != '\0') {
        CopyField(lastName, firstName);
        firstName[0] = '\0';
        return;
    }
    if (allowDialog && settings != NULL)
        ShowNameComponentsDialog(format);
}
