#include "registration_checks.h"
#include "utf8_text.h"

#include <lm.h>
#include <string.h>

#include <gtest/gtest.h>

#include <corvel.h>

#include "test_environment.h"

namespace harness {

void PumpUntil(const std::function<bool()> &done)
{
    while (!done()) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (!done())
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

std::vector<std::string> PersonValues(const char *key, const char *item)
{
    std::vector<std::string> values;
    CVHANDLE result = 0;
    const std::string keys = std::string(key) + '\0', items = std::string(item) + '\0';
    if (LookupNames("", 0, "($Users)", 1, keys.c_str(), 1, items.c_str(), &result) != 0 || result == 0)
        return values;
    const void *block = LockMemory(result);
    WORD matches = 0;
    for (const void *name = NextLookupName(block, nullptr, &matches); name; name = NextLookupName(block, name, &matches))
        for (const void *match = NextLookupMatch(block, name, nullptr); match;
             match = NextLookupMatch(block, name, match)) {
            char text[1025];
            for (WORD i = 0; GetLookupItemText(match, 0, i, text, sizeof text) > 0; ++i)
                values.push_back(text);
        }
    UnlockMemory(result);
    FreeMemory(result);
    return values;
}

/* Names in the tests are UTF-8, as in the extension. */
static std::wstring Wide(const char *text) { return WideFromUtf8(text); }

void AddNtUser(const char *account, const char *password, const wchar_t *computer)
{
    std::wstring name = Wide(account), secret = Wide(password);
    USER_INFO_1 user = {};
    user.usri1_name = &name[0];
    user.usri1_password = &secret[0];
    user.usri1_priv = USER_PRIV_USER;
    user.usri1_flags = UF_SCRIPT | UF_NORMAL_ACCOUNT;
    ASSERT_EQ((DWORD)NERR_Success, NetUserAdd(computer, 1, reinterpret_cast<LPBYTE>(&user), nullptr)) << account;
}

bool NtPasswordIs(const char *account, const char *password, const wchar_t *computer)
{
    std::wstring name = Wide(account), secret = Wide(password);
    return NetUserChangePassword(computer, name.c_str(), secret.c_str(), secret.c_str()) == NERR_Success;
}

DWORD RunNtAccountsTool(const std::string &arguments)
{
    std::string command = "\"" + BinaryFolder() + "ntaccounts.exe\" " + arguments;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = nul;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (nul != INVALID_HANDLE_VALUE)
        CloseHandle(nul);
    if (!started)
        return 0xFFFFFFFF;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

void CreateDomainController(const char *name)
{
    ASSERT_EQ(0u, RunNtAccountsTool(std::string("create-computer ") + name + " --role pdc")) << name;
}

} // namespace harness
