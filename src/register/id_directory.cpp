#include "register/id_directory.h"

#include <string.h>

#include "ext/records.h"
#include "res/resource.h"
#include "session/certifier.h"
#include "session/report.h"

static const WORD kMissingDirectoryFlags = ReportWarning | ReportAlsoLog | ReportBeep;

WORD SetIdFileDirectory(HWND owner)
{
    SessionSettings *settings = extensionGlobals.sessionSettings;
    char *path = settings->user.idFilePath;
    char directory[sizeof settings->idFileDirectory] = {};
    if (path[0] == 0) {
        DefaultIdDirectory(NULL, settings->idFileDirectory, sizeof settings->idFileDirectory);
        return 0;
    }
    if (DirectoryExists(path)) {
        CopyField(directory, path);
        path[0] = 0;
    } else {
        const char *separator = strrchr(path, '\\');
        if (separator) {
            size_t length = static_cast<size_t>(separator - path) + 1;
            if (length >= sizeof directory)
                length = sizeof directory - 1;
            memcpy(directory, path, length);
            directory[length] = 0;
        } else {
            DefaultIdDirectory(NULL, directory, sizeof directory);
        }
        if (!DirectoryExists(directory)) {
            ReportStatus(owner, IDS_ID_DIRECTORY_MISSING, kMissingDirectoryFlags, extensionGlobals.resourceModule);
            path[0] = 0;
            return 1;
        }
    }
    EndWithBackslash(directory, sizeof directory);
    CopyField(settings->idFileDirectory, directory);
    return 0;
}
