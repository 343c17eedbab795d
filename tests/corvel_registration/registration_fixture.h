// A fresh organisation for each test, built by the store's builder in a
// temporary folder, with the client initialised on it, a prompt hook that
// answers for the organisation's IDs, and an open certifier context.
#ifndef REGISTRATION_FIXTURE_H
#define REGISTRATION_FIXTURE_H

#include "corvel.h"
#include "wide_text.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "registration_passwords.h"

class RegistrationTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A person registered with a mail file now, ID in a file, group "Sales".
    CVSTATUS RegisterAnna(WORD options, const char *mailFile = "mail\\aberg.vdb", const char *last = "Berg",
                          const char *first = "Anna", const char *shortName = "aberg");
    // Note identifiers of documents in the view with this key ("" for all).
    std::vector<CVNOTEID> Find(const char *view, const char *key);
    // The first value of an item of a directory document.
    std::string ItemOf(const char *database, CVNOTEID id, const char *item);
    CVNOTEID AddGroup(const char *name);
    // TRUE when the text appears in any file below the organisation's folder.
    bool AppearsInAnyFile(const std::string &text);
    bool Exists(const std::string &relative) const;

    std::string folder, data; // with trailing backslash
    CVCERTCONTEXT certifier = 0;
    char detail[CV_ERROR_DETAIL_SIZE] = "";
    static std::vector<std::string> progress;
    static void Progress(const char *text);
    // Called with each progress text too, when set (reset for each test).
    static void (*onProgress)(const char *text);
};

// The whole content of a file; false when it cannot be read.
bool ReadFileBytes(const std::string &path, std::string &bytes);

struct DbCloser {
    CVDBHANDLE h = 0;
    ~DbCloser() { if (h) CloseDatabase(h); }
};
struct NoteCloser {
    CVNOTEHANDLE h = 0;
    ~NoteCloser() { if (h) CloseDocument(h); }
};

#endif
