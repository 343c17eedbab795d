#include "client_folder.h"

#include <functional>
#include <string.h>

using Lifetime = ClientFolder;

TEST_F(Lifetime, InitializationIsCountedUntilTheLastTerminate) {
    char directory[MAX_PATH];
    EXPECT_EQ(0, GetDataDirectory(directory, sizeof directory)) << "not initialised yet";
    ASSERT_EQ(CVERR_NOERROR, InitializeClient());
    ASSERT_EQ(CVERR_NOERROR, InitializeClient());
    TerminateClient();
    EXPECT_STREQ(Path("data").c_str(), (GetDataDirectory(directory, sizeof directory), directory));
    TerminateClient();
    EXPECT_EQ(0, GetDataDirectory(directory, sizeof directory));
    TerminateClient();  // one too many does no harm
    ASSERT_EQ(CVERR_NOERROR, Initialize());
    EXPECT_LT(0, GetDataDirectory(directory, sizeof directory));
}

// Each way corvel.ini can be unusable has a status of its own, whose text
// names the file and what is wrong with it.
TEST_F(Lifetime, MissingOrUnusableSettingsFailInitializationSayingWhy) {
    struct Case {
        const char *name;
        std::function<HANDLE(Lifetime *)> prepare;  // returns a handle to close afterwards
        CVSTATUS status;
        const char *says;
    } cases[] = {
        {"no ini", [](Lifetime *t) { DeleteFileA(t->Path("corvel.ini").c_str()); return HANDLE(NULL); },
         CVERR_NO_SETTINGS, "does not exist"},
        {"ini folder missing",
         [](Lifetime *t) { SetEnvironmentVariableA("CORVEL_INI", t->Path("gone\\corvel.ini").c_str()); return HANDLE(NULL); },
         CVERR_NO_SETTINGS, "does not exist"},
        {"ini path too long",
         [](Lifetime *t) {
             SetEnvironmentVariableA("CORVEL_INI", t->Path(std::string(300, 'x') + "\\corvel.ini").c_str());
             return HANDLE(NULL);
         },
         CVERR_INI_PATH_TOO_LONG, "too long"},
        {"ini cannot be read",
         [](Lifetime *t) {
             return CreateFileA(t->Path("corvel.ini").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
         },
         CVERR_INI_UNREADABLE, "cannot be read"},
        {"ini is a folder",
         [](Lifetime *t) {
             CreateDirectoryA(t->Path("folder.ini").c_str(), NULL);
             SetEnvironmentVariableA("CORVEL_INI", t->Path("folder.ini").c_str());
             return HANDLE(NULL);
         },
         CVERR_INI_UNREADABLE, "a folder"},
        {"empty ini", [](Lifetime *t) { t->WriteText("corvel.ini", ""); return HANDLE(NULL); }, CVERR_INI_EMPTY, "empty"},
        {"only comments and blanks",
         [](Lifetime *t) { t->WriteText("corvel.ini", "\xEF\xBB\xBF; settings\r\n\r\n  \r\n"); return HANDLE(NULL); },
         CVERR_INI_EMPTY, "empty"},
        {"Directory in another section",
         [](Lifetime *t) { t->WriteText("corvel.ini", "[Other]\r\nDirectory=data\r\n"); return HANDLE(NULL); },
         CVERR_INI_NO_SECTION, "[Corvel]"},
        {"no Directory", [](Lifetime *t) { t->WriteText("corvel.ini", "[Corvel]\r\nKitType=2\r\n"); return HANDLE(NULL); },
         CVERR_INI_NO_DIRECTORY, "Directory="},
        {"empty Directory",
         [](Lifetime *t) { t->WriteText("corvel.ini", "[Corvel]\r\nDirectory=\r\n"); return HANDLE(NULL); },
         CVERR_INI_NO_DIRECTORY, "Directory="},
        {"Directory too long",
         [](Lifetime *t) {
             t->WriteText("corvel.ini", "[Corvel]\r\nDirectory=" + std::string(400, 'd') + "\r\n");
             return HANDLE(NULL);
         },
         CVERR_INI_PATH_TOO_LONG, "too long"},
        {"data directory missing",
         [](Lifetime *t) { t->WriteText("corvel.ini", "[Corvel]\r\nDirectory=nowhere\r\n"); return HANDLE(NULL); },
         CVERR_INI_DIRECTORY_MISSING, "does not exist"},
        {"data directory is a file",
         [](Lifetime *t) {
             t->WriteText("plain", "x");
             t->WriteText("corvel.ini", "[Corvel]\r\nDirectory=plain\r\n");
             return HANDLE(NULL);
         },
         CVERR_INI_DIRECTORY_NOT_FOLDER, "is a file"},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        HANDLE held = c.prepare(this);
        EXPECT_EQ(c.status, Initialize()) << c.name;
        char directory[MAX_PATH];
        EXPECT_EQ(0, GetDataDirectory(directory, sizeof directory)) << c.name << ": a failed start is not counted";
        if (held && held != INVALID_HANDLE_VALUE) CloseHandle(held);
        char text[256] = "";
        LoadMessageText(nullptr, c.status, text, sizeof text);
        EXPECT_NE(nullptr, strstr(text, "corvel.ini")) << c.name << ": " << text;
        EXPECT_NE(nullptr, strstr(text, c.says)) << c.name << ": " << text;
    }
}

TEST_F(Lifetime, DataDirectoryIsRelativeToTheIniOrAbsolute) {
    struct Case {
        std::string value, expected;
    } cases[] = {
        {"data", Path("data")},
        {"data\\", Path("data")},
        {".\\data\\..\\data", Path("data")},
        {Path("data"), Path("data")},
    };
    for (const Case &c : cases) {
        WriteText("corvel.ini", "[Corvel]\r\nDirectory=" + c.value + "\r\n");
        ASSERT_EQ(CVERR_NOERROR, Initialize()) << c.value;
        char directory[MAX_PATH];
        WORD length = GetDataDirectory(directory, sizeof directory);
        EXPECT_EQ(c.expected, directory) << c.value;
        EXPECT_EQ(c.expected.size(), length) << c.value;
        // A path that does not fit is not cut into another folder's name.
        EXPECT_EQ(0, GetDataDirectory(directory, (WORD)c.expected.size())) << c.value;
        EXPECT_STREQ("", directory);
    }
}

TEST_F(Lifetime, AllocationFailureSettingIsReadAtInitialization) {
    SetEnvironmentVariableA("CORVEL_FAIL_ALLOCATION", "2");
    ASSERT_EQ(CVERR_NOERROR, Initialize());
    SetEnvironmentVariableA("CORVEL_FAIL_ALLOCATION", NULL);
    CVHANDLE first = 0, second = 0, third = 0;
    EXPECT_EQ(CVERR_NOERROR, AllocMemory(0x2003, 16, &first));
    EXPECT_EQ(CVERR_NO_MEMORY, AllocMemory(0x2003, 16, &second));
    EXPECT_EQ(0u, second);
    EXPECT_EQ(CVERR_NOERROR, AllocMemory(0x2003, 16, &third));
    FreeMemory(first);
    FreeMemory(third);
}

TEST_F(Lifetime, LanguageResourceFileBesideTheModule) {
    CreateDirectoryA(Path("bin").c_str(), NULL);
    CreateDirectoryA(Path("bin\\de").c_str(), NULL);
    WriteText("bin\\de\\dravu.dll.mui", "not a library: the caller finds that out");
    const std::string module = Path("bin\\dravu.dll"), expected = Path("bin\\de\\dravu.dll.mui");
    struct Case {
        const char *name, *ini;
        WORD capacity;
        CVSTATUS status;
    } cases[] = {
        {"found", "Language=de", 259, CVERR_NOERROR},
        {"exact fit", "Language=de", (WORD)(expected.size() + 1), CVERR_NOERROR},
        {"too small", "Language=de", (WORD)expected.size(), CVERR_BUFFER_TOO_SMALL},
        {"no language", "", 259, CVERR_FILE_NOT_FOUND},
        {"no file for it", "Language=fr", 259, CVERR_FILE_NOT_FOUND},
        {"not a language name", "Language=..\\bin\\de", 259, CVERR_FILE_NOT_FOUND},
    };
    for (const Case &c : cases) {
        WriteText("corvel.ini", std::string("[Corvel]\r\nDirectory=data\r\n") + c.ini + "\r\n");
        char out[300];
        memset(out, 'x', sizeof out);
        EXPECT_EQ(c.status, FindLanguageResourceModule(module.c_str(), out, c.capacity, 1)) << c.name;
        EXPECT_EQ(c.status == CVERR_NOERROR ? expected : "", out) << c.name;
    }
}

namespace {
struct ThreadRun {
    DWORD threadId;
    HANDLE done;
    void *argument;
};
DWORD __stdcall RecordThread(void *argument) {
    ThreadRun *run = (ThreadRun *)argument;
    run->threadId = GetCurrentThreadId();
    run->argument = argument;
    SetEvent(run->done);
    return 0;
}
}  // namespace

TEST_F(Lifetime, StartThreadRunsTheRoutineOnAnotherThread) {
    ThreadRun run = {0, CreateEventA(NULL, TRUE, FALSE, NULL), nullptr};
    ASSERT_EQ(CVERR_NOERROR, StartThread(RecordThread, 0x40000, &run, 0));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.done, 10000));
    EXPECT_NE(GetCurrentThreadId(), run.threadId);
    EXPECT_EQ(&run, run.argument);
    CloseHandle(run.done);
    EXPECT_EQ(CVERR_INVALID_ARGUMENT, StartThread(nullptr, 0x40000, nullptr, 0));
}
