// A fresh organisation per test suite: its folder, corvel.ini named by
// CORVEL_INI, an initialised client and a password prompt hook that tests
// can script.
#ifndef STORE_FIXTURE_H
#define STORE_FIXTURE_H

#include "corvel.h"
#include "wide_text.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Passwords of the organisation (never written anywhere in the clear).
extern const char kCertifierPassword[], kServerPassword[], kAdminPassword[];

// What the prompt hook does and what it saw.
struct PromptScript {
    std::string answer;              // supplied to the library
    bool supply = true;              // false: return without an answer (cancel)
    std::vector<std::string> owners; // owner names seen, in order
};
extern PromptScript g_prompt;
CVSTATUS ScriptedPromptHook(CVPROMPTRECORD *record);

class StoreTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    static std::string folder;  // the organisation's folder, with trailing backslash
    static std::string data;    // its data directory, with trailing backslash

    // Writes a person ID for name ("CN=.../O=Acme") with password into the data directory.
    static std::string MakePersonId(const char *file, const char *name, const char *password);
    // Makes the ID at path the identity in use for this client.
    static CVSTATUS UseIdentity(const std::string &path, const char *password);
    static std::string ReadFileBytes(const std::string &path);
    static void WriteFileBytes(const std::string &path, const std::string &bytes);
};

// Closes a database / document at the end of a scope.
struct DbCloser {
    CVDBHANDLE h = 0;
    ~DbCloser() { if (h) CloseDatabase(h); }
};
struct NoteCloser {
    CVNOTEHANDLE h = 0;
    ~NoteCloser() { if (h) CloseDocument(h); }
};

// Items of a person document: "Name" then value, lists as "a\nb".
CVNOTEID AddDocument(CVDBHANDLE db, std::initializer_list<const char *> pairs);

// Writes into db far more than the log of a directory holds before it is
// checkpointed and begun again (80 documents of 120 KB), deletes them, and
// returns the size of the log file at logPath after the writes (a log file
// does not shrink, so its largest meanwhile).
ULONGLONG LogSizeAfterLargeWrites(CVDBHANDLE db, const std::string &logPath);

#endif
