/* A fresh world for one test: a temporary folder with the Corvel client's
 * settings and data folder and the NT accounts folder, the environment
 * pointing at them, and the extension's registry keys cleaned. From the first
 * Create on, HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER of this process are
 * registry roots of its own, so tests in parallel never see each other's
 * keys; programs it starts see the machine's real registry. */
#ifndef HARNESS_TEST_ENVIRONMENT_H
#define HARNESS_TEST_ENVIRONMENT_H

#include <windows.h>

#include <string>

namespace harness {

/* The extension's registry places (values and keys it creates). */
extern const wchar_t settingsKeyMachine[];  /* under HKEY_LOCAL_MACHINE */
extern const wchar_t settingsKeyUser[];     /* under HKEY_CURRENT_USER */
extern const wchar_t addOnsKey[];           /* under HKEY_LOCAL_MACHINE, value "dravu" */
extern const wchar_t eventSourceKey[];      /* under HKEY_LOCAL_MACHINE */

/* A Corvel organisation for a test: names and the IDs' passwords (test
 * values only). Few key-derivation rounds keep the IDs quick to open. */
struct Organisation {
    std::string name = "Acme";
    std::string serverName = "Srv1";
    std::string adminName = "Admin User";
    std::string adminShortName = "admin";
    std::string certifierPassword = "certifier-pw";
    std::string serverPassword = "";
    std::string adminPassword = "admin-pw";
    DWORD iterations = 1000;
};

struct TestEnvironment {
    std::string root;          /* the temporary folder, with a trailing backslash */
    std::string dataDirectory; /* the Corvel data folder */
    std::string iniPath;       /* corvel.ini, named by CORVEL_INI */
    std::string ntAccounts;    /* named by NTACCOUNTS_DIR */

    /* Creates the folders, a corvel.ini with [Corvel] Directory=..., sets the
     * environment and cleans the registry. */
    void Create();
    /* Cleans the registry and deletes the folder. */
    void Remove();
    void WriteFile(const std::string &relativePath, const std::string &content) const;
    /* Replaces the minimal client settings with a fresh organisation in the
     * temporary folder (corvel.ini, data directory, IDs, directory). */
    void BuildOrganisation(const Organisation &options = Organisation());
    Organisation organisation; /* the one built last */
};

/* Sets a variable for Windows and for the C runtime of every module. */
void SetEnvironment(const char *name, const char *value);
/* Deletes the settings keys, the event source key and the "dravu" value. */
void CleanExtensionRegistry();

/* Registry helpers. A test that hooks its own program makes these fail too
 * where its faults say so. */
void WriteRegistryDword(HKEY root, const wchar_t *key, const wchar_t *name, DWORD value);
void WriteRegistryText(HKEY root, const wchar_t *key, const wchar_t *name, const std::wstring &value,
                       DWORD type = REG_SZ);
void WriteRegistryBinary(HKEY root, const wchar_t *key, const wchar_t *name, const void *data, DWORD size);
bool RegistryKeyExists(HKEY root, const wchar_t *key);
/* Number of values under the key; -1 when it does not exist. */
int RegistryValueCount(HKEY root, const wchar_t *key);
bool ReadRegistryDword(HKEY root, const wchar_t *key, const wchar_t *name, DWORD *value);
bool ReadRegistryText(HKEY root, const wchar_t *key, const wchar_t *name, std::wstring *value, DWORD *type);

/* The folder of the running test executable, where every built DLL lies. */
std::string BinaryFolder();

} // namespace harness

#endif
