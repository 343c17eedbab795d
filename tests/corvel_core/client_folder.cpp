#include "client_folder.h"

#include <shellapi.h>

#include <fstream>
#include <sstream>

namespace {

void RemoveTree(const std::string &path) {
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(child);
            else DeleteFileA(child.c_str());
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

}  // namespace

void ClientFolder::SetUp() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    static int serial = 0;
    root = std::string(temp) + "cvcore-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    RemoveTree(root);
    ASSERT_TRUE(CreateDirectoryA(root.c_str(), NULL));
    ASSERT_TRUE(CreateDirectoryA(Path("data").c_str(), NULL));
    WriteText("corvel.ini", "[Corvel]\r\nDirectory=data\r\n");
    SetEnvironmentVariableA("CORVEL_INI", Path("corvel.ini").c_str());
    SetEnvironmentVariableA("CORVEL_FAIL_ALLOCATION", NULL);
}

void ClientFolder::TearDown() {
    for (; initialized > 0; --initialized) TerminateClient();
    SetAllocationFailure(0);
    SetEnvironmentVariableA("CORVEL_INI", NULL);
    RemoveTree(root);
}

std::string ClientFolder::Path(const std::string &relative) const {
    return relative.empty() ? root : root + "\\" + relative;
}

void ClientFolder::WriteText(const std::string &relative, const std::string &content) const {
    std::ofstream file(Path(relative), std::ios::binary | std::ios::trunc);
    file << content;
}

std::string ClientFolder::ReadText(const std::string &relative) const {
    std::ifstream file(Path(relative), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

CVSTATUS ClientFolder::Initialize() {
    CVSTATUS status = InitializeClient();
    if (status == CVERR_NOERROR) ++initialized;
    return status;
}
