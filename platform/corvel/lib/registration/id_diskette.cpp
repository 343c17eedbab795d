// Whether an ID file path needs a diskette to be inserted first.
#include "corvel/registration.h"

CVAPI WORD CheckIdDiskette(const char *path) {
    if (!path) return 0;
    char drive = path[0];
    if (drive >= 'a' && drive <= 'z') drive = (char)(drive - 'a' + 'A');
    if ((drive != 'A' && drive != 'B') || path[1] != ':') return 0;
    WCHAR root[4] = {(WCHAR)drive, L':', L'\\', 0};
    // Without this Windows itself would ask for the diskette in a box.
    UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    UINT type = GetDriveTypeW(root);
    DWORD serial = 0;
    BOOL ready = (type == DRIVE_REMOVABLE || type == DRIVE_FIXED) &&
                 GetVolumeInformationW(root, NULL, 0, &serial, NULL, NULL, NULL, 0);
    SetErrorMode(previous);
    return ready ? 0 : 1;
}
