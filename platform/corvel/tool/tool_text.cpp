#include "tool_text.h"
#include <shellapi.h>

namespace {

bool ToUtf8(const WCHAR *text, std::string &out) {
    out.clear();
    int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return false;
    out.resize((size_t)bytes);
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, &out[0], bytes, nullptr, nullptr);
    out.resize((size_t)bytes - 1);
    return true;
}

} // namespace

bool CommandLineArguments(std::vector<std::string> &arguments) {
    arguments.clear();
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return false;
    bool ok = true;
    for (int i = 0; ok && i < count; i++) {
        arguments.emplace_back();
        ok = ToUtf8(wide[i], arguments.back());
    }
    LocalFree(wide);
    return ok;
}

bool EnvironmentText(const char *variable, std::string &value) {
    value.clear();
    WCHAR name[64], buffer[512];
    if (!MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, variable, -1, name, 64)) return false;
    DWORD n = GetEnvironmentVariableW(name, buffer, 512);
    if (n == 0) return GetLastError() != ERROR_ENVVAR_NOT_FOUND; // set but empty
    bool ok = n < 512 && ToUtf8(buffer, value);
    SecureZeroMemory(buffer, sizeof buffer); // it may hold a password
    return ok;
}
