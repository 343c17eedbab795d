/* The extension's three registry switches and its event-log source. */
#ifndef DRAVU_SETTINGS_STORE_H
#define DRAVU_SETTINGS_STORE_H

#include <windows.h>

#define SETTINGS_KEY_MACHINE L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Network\\Corvel UME Settings"
#define SETTINGS_KEY_USER L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Network\\Corvel UME Settings"
#define ADDONS_KEY L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Network\\UMAddOns"
#define ADDONS_VALUE L"dravu"
#define EVENT_SOURCE_NAME_W L"DRAVUEvent"
#define EVENT_SOURCE_KEY L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" EVENT_SOURCE_NAME_W

/* Reads enabledFeatures, prompting and nameFormat, each from whatever bytes
 * its value holds (at most 4, zero-extended), whatever its type. Returns 1
 * when a settings key could be opened (values read or not), 0 when neither
 * could. */
int LoadSettings();
/* Writes the three values; 1 when all were written, else 0. */
int SaveSettings();
/* Registers the library as the event source's message file. Returns 0, 1 when
 * the library path is not registered under UMAddOns, or the Windows error. */
LONG RegisterEventLogSource();

#endif
