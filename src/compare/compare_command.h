/* The comparison without the host, for scheduled runs:
 *   rundll32 dravu.dll,CompareAccounts /domain:NAME /out:FILE [/server:CORVEL-SERVER]
 * NAME is the NT domain (its primary controller is asked for) or a
 * computer; CORVEL-SERVER the directory's server (the local one without). */
#ifndef DRAVU_COMPARE_COMPARE_COMMAND_H
#define DRAVU_COMPARE_COMPARE_COMMAND_H

#include <windows.h>

enum CompareExit { ExitNothingDiffers = 0, ExitSomethingDiffers = 1, ExitFailed = 2 };

/* Runs the command line's comparison and writes the report; returns the
 * process's exit status. */
int RunCompareCommand(const WCHAR *commandLine);

#endif
