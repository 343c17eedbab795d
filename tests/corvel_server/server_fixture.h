// The organisation of the store tests with its server running as
// `corvel serve` on a free loopback port for the whole suite, and this test
// process as a workstation: a data directory with only the
// administrator's ID, and the server's address in its corvel.ini.
#ifndef SERVER_FIXTURE_H
#define SERVER_FIXTURE_H

#include "store_fixture.h"
#include "tool_run.h"
#include <functional>

class ServerTest : public StoreTest {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static std::string workstation; // the client's data directory, with trailing backslash
    static std::string address;     // "127.0.0.1:PORT" the server listens on
    static std::string serverKey;   // fingerprint of its key
    static StartedProgram server;
    static int adminInterval; // seconds, 0: the server's task never runs (set before the suite starts)

    // Starts `corvel serve` for dataDir and waits until it listens; false when it does not.
    static bool StartServer(const std::string &dataDir, StartedProgram &program, std::string &listening,
                            std::string &key, const char *password = kServerPassword);
    // "127.0.0.1:PORT" of a loopback port nothing listens on.
    static std::string SilentAddress();
    // The workstation's corvel.ini with these [Servers] lines.
    static void WriteClientSettings(const std::string &serverLines);
    // Waits (at most twenty seconds) until done() holds, looking again
    // whenever the server writes to its data directory.
    static bool WaitForServerWrite(const std::function<bool()> &done);
    // The server's log so far.
    static std::string ServerLog() { return ReadFileBytes(data + "server.log"); }
};

// An environment variable's value as UTF-8 ("" when it is not set).
std::string Variable(const wchar_t *name);
// The fingerprint of the key of the ID file at path ("" when it cannot be read).
std::string IdKeyFingerprint(const std::string &path);

// Item 0 of each match a lookup of one key found in view of server.
std::vector<std::string> LookupFirstItems(const char *server, const char *view, const std::string &key,
                                          const char *items, WORD itemCount, CVSTATUS *status);

#endif
