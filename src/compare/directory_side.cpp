/* Reading the directory side of the comparison: the "all entries" listings
 * of "($Users)" and "($RegisterGroups)", page after page; the pages stay
 * locked while the comparison looks at their matches. */
#include "compare/compare_sides.h"

#include <stdio.h>

#include "sync/person_lookup.h"

namespace {

const char kPersonItems[] =
    "NetUserName\0FirstName\0LastName\0$$NoteID\0FullName\0ShortName\0MiddleInitial\0InternetAddress\0"
    "MailServer\0MailFile\0";
const WORD kPersonItemCount = 10;
const char kGroupItems[] = "ListName\0Members\0$$NoteID\0";
const WORD kGroupItemCount = 3;
const WORD kGroupNoteId = 2;
const WORD kItemTextSize = 1024;
const WORD kMostValues = 4096;

/* Lists view page by page into matches; the note identifier item names
 * where the next page starts. */
WORD ReadListing(const char *server, const char *view, const char *items, WORD itemCount, WORD noteIdItem,
                 DirectorySide &side, std::vector<const void *> &matches, const PageRead &pageRead)
{
    char after[20] = "";
    for (;;) {
        CVHANDLE page = 0;
        WORD status = LookupNames(DirectoryServerOrLocal(server), CV_LOOKUP_ALL_ENTRIES | CV_LOOKUP_AFTER_NOTE, view,
                                  1, after, itemCount, items, &page);
        if (status != 0)
            return status;
        side.pages.push_back(page);
        const void *block = LockMemory(page);
        if (!block)
            return CVERR_INVALID_HANDLE;
        WORD count = 0;
        const void *key = NextLookupName(block, nullptr, &count);
        const void *last = nullptr;
        for (const void *match = key ? NextLookupMatch(block, key, nullptr) : nullptr; match;
             match = NextLookupMatch(block, key, match)) {
            matches.push_back(match);
            last = match;
        }
        if (!pageRead((DWORD)matches.size(), (DWORD)matches.size()))
            return DIRECTORY_READ_STOPPED;
        /* A page holds at most 65535 matches; a shorter one was the last. */
        if (!last || count < 0xFFFF)
            return 0;
        GetLookupItemText(last, noteIdItem, 0, after, sizeof after);
    }
}

} // namespace

DirectorySide::~DirectorySide()
{
    for (CVHANDLE page : pages) {
        UnlockMemory(page);
        FreeMemory(page);
    }
}

WORD ReadDirectorySide(const char *server, DirectorySide &side, const PageRead &pageRead)
{
    WORD status = ReadListing(server, "($Users)", kPersonItems, kPersonItemCount, PersonNoteId, side, side.persons,
                              pageRead);
    if (status == 0)
        status = ReadListing(server, "($RegisterGroups)", kGroupItems, kGroupItemCount, kGroupNoteId, side,
                             side.groups, pageRead);
    return status;
}

std::vector<std::string> MatchValues(const void *match, WORD item)
{
    std::vector<std::string> values;
    for (WORD v = 0; v < kMostValues; ++v) {
        char value[kItemTextSize];
        if (GetLookupItemText(match, item, v, value, sizeof value) == 0)
            break;
        values.push_back(value);
    }
    return values;
}

std::string MatchText(const void *match, WORD item)
{
    char value[kItemTextSize];
    GetLookupItemText(match, item, 0, value, sizeof value);
    return value;
}
