// The client side of remote servers: where a server is (a client setting
// or its server document), one authenticated connection per server, and
// the round trip of a request.
#include "net/wire.h"
#include "core/internal.h"
#include <stdio.h>
#include <string.h>

namespace {

// A server is given this long to accept a connection and to answer.
const DWORD kConnectMilliseconds = 3000, kAnswerMilliseconds = 60000;

struct Connection {
    std::string server;   // abbreviated, as asked for
    std::string identity; // who it is authenticated as: another identity needs its own
    Channel channel;
    DWORD number = 0;      // of the channel open now: a new one gets a new number
    ULONGLONG lastUsed = 0; // tick of the last request on it
    CRITICAL_SECTION lock; // one request at a time on a connection
    bool awaiting = false;  // a request's answer is awaited while its caller works meanwhile
};

SRWLOCK g_poolLock = SRWLOCK_INIT;
std::vector<Connection *> g_pool;
volatile LONG g_lastNumber = 0;

INIT_ONCE g_winsockOnce = INIT_ONCE_STATIC_INIT;
bool g_winsock = false;

BOOL CALLBACK StartWinsock(PINIT_ONCE, PVOID, PVOID *) {
    WSADATA data;
    g_winsock = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    return TRUE;
}

std::string Trimmed(const std::string &s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// "NAME=host:port [fingerprint]" from the [Servers] section of corvel.ini.
bool AddressFromSettings(const std::string &server, std::string &address, std::string &key) {
    WCHAR ini[MAX_PATH];
    if (!GetIniFilePath(ini, MAX_PATH)) return false;
    std::vector<WCHAR> section(32768);
    DWORD n = GetPrivateProfileSectionW(L"Servers", section.data(), (DWORD)section.size(), ini);
    for (const WCHAR *line = section.data(); n && *line; line += wcslen(line) + 1) {
        char text[1024];
        if (!WideCharToMultiByte(CP_UTF8, 0, line, -1, text, sizeof text, nullptr, nullptr)) continue;
        const char *equals = strchr(text, '=');
        if (!equals || !SameServerName(Trimmed(std::string(text, (size_t)(equals - text))), server)) continue;
        std::string all = Trimmed(equals + 1);
        size_t blank = all.find(' ');
        address = all.substr(0, blank);
        key = blank == std::string::npos ? std::string() : Trimmed(all.substr(blank + 1));
        return true;
    }
    return false;
}

// The server document of the local directory: its address and key.
CVSTATUS AddressFromDirectory(const std::string &server, std::string &address, std::string &key) {
    std::string keys = server + '\0';
    CVHANDLE result = 0;
    if (CVSTATUS s = LookupNames(nullptr, 0, "($Servers)", 1, keys.c_str(), 2, "NetAddress\0PublicKey\0", &result))
        return s == CVERR_FILE_NOT_FOUND || s == CVERR_NO_SETTINGS ? (CVSTATUS)CVERR_NOT_A_SERVER : s;
    const void *block = LockMemory(result);
    WORD count = 0;
    const void *k = block ? NextLookupName(block, nullptr, &count) : nullptr;
    const void *m = k && count ? NextLookupMatch(block, k, nullptr) : nullptr;
    char a[256] = "", f[80] = "";
    if (m) {
        GetLookupItemText(m, 0, 0, a, sizeof a);
        GetLookupItemText(m, 1, 0, f, sizeof f);
    }
    if (block) UnlockMemory(result);
    FreeMemory(result);
    if (!m) return CVERR_NOT_A_SERVER;
    address = a;
    key = f;
    return 0;
}

CVSTATUS Connect(const std::string &address, Channel &c) {
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0) return CVERR_SERVER_NOT_RESPONDING;
    std::string host = address.substr(0, colon), port = address.substr(colon + 1);
    addrinfo hints = {}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    if (host == "localhost") host = "127.0.0.1";
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) return CVERR_SERVER_NOT_RESPONDING;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    CVSTATUS status = CVERR_SERVER_NOT_RESPONDING;
    if (s != INVALID_SOCKET) {
        u_long nonBlocking = 1;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        int rc = connect(s, found->ai_addr, (int)found->ai_addrlen);
        if (rc == 0 || WSAGetLastError() == WSAEWOULDBLOCK) {
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval wait = {(long)(kConnectMilliseconds / 1000), 0};
            int error = 0, length = sizeof error;
            if (select(0, nullptr, &writable, &failed, &wait) == 1 && FD_ISSET(s, &writable) &&
                getsockopt(s, SOL_SOCKET, SO_ERROR, (char *)&error, &length) == 0 && error == 0)
                status = 0;
        }
        nonBlocking = 0;
        ioctlsocket(s, FIONBIO, &nonBlocking);
        if (status) closesocket(s);
    }
    freeaddrinfo(found);
    if (status) return status;
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char *)&on, sizeof on);
    c.socket = s;
    SetChannelTimeout(c, kAnswerMilliseconds);
    return 0;
}

// A connection unused for this long is looked at before it is used again:
// a server is not stopped and started again any quicker, and requests in a
// row are spared the look (under Wine it costs as much as a read).
const ULONGLONG kIdleMilliseconds = 50;

// The connection to server for identity, or (number not 0) the one whose
// channel has that number: NULL when that one is gone.
Connection *PooledConnection(const std::string &server, const std::string &identity, DWORD number) {
    AcquireSRWLockExclusive(&g_poolLock);
    Connection *found = nullptr;
    for (Connection *c : g_pool)
        if (number ? c->number == number
                   : CompareNames(c->server.c_str(), server.c_str(), TRUE) == 0 && c->identity == identity)
            found = c;
    if (!found && !number) {
        found = new Connection;
        found->server = server;
        found->identity = identity;
        InitializeCriticalSection(&found->lock);
        g_pool.push_back(found);
    }
    ReleaseSRWLockExclusive(&g_poolLock);
    return found;
}

} // namespace

bool SameServerName(const std::string &a, const std::string &b) {
    std::string x = Abbreviated(a), y = Abbreviated(b);
    if (CompareNames(x.c_str(), y.c_str(), TRUE) == 0) return true;
    bool bareX = x.find('/') == std::string::npos, bareY = y.find('/') == std::string::npos;
    return (bareX || bareY) && CompareNames(CommonName(x).c_str(), CommonName(y).c_str(), TRUE) == 0;
}

bool StartNetwork() {
    InitOnceExecuteOnce(&g_winsockOnce, StartWinsock, nullptr, nullptr);
    return g_winsock;
}

// Where the server is and the fingerprint of its key: the client's
// [Servers] setting first (a workstation has no directory of its own),
// else the server document.
CVSTATUS FindServer(const std::string &server, std::string &address, std::string &key) {
    std::string settingKey;
    bool fromSettings = AddressFromSettings(server, address, settingKey);
    std::string directoryAddress, directoryKey;
    CVSTATUS s = AddressFromDirectory(server, directoryAddress, directoryKey);
    if (!fromSettings) {
        if (s) return s;
        address = directoryAddress;
    }
    key = !settingKey.empty() ? settingKey : directoryKey;
    return 0;
}

CVSTATUS CallServer(const std::string &serverName, Message &request, Message &reply, DWORD *connection,
                    const std::function<void()> &meanwhile) {
    reply.Clear();
    if (!StartNetwork()) return CVERR_NETWORK;
    std::string server = Abbreviated(serverName);
    // A connection is of one identity: its name and its key.
    DWORD held = connection ? *connection : 0;
    Connection *c = PooledConnection(server, ActiveIdentityAndKey(), held);
    if (!c) return CVERR_NETWORK;
    EnterCriticalSection(&c->lock);
    // The same thread asking again in its meanwhile would read the other
    // request's answer as its own.
    if (c->awaiting) {
        LeaveCriticalSection(&c->lock);
        return CVERR_NETWORK;
    }
    CVSTATUS s = 0;
    // An idle connection the server ended (it stopped or dropped this
    // client; it speaks only when asked, so anything waiting is its end): a
    // request of its own goes on a new connection rather than fail on the
    // old; one about what the old connection held fails as broken.
    if (c->channel.socket != INVALID_SOCKET && GetTickCount64() - c->lastUsed >= kIdleMilliseconds &&
        FrameWaiting(c->channel, 0))
        CloseChannel(c->channel);
    if (held && (c->number != held || c->channel.socket == INVALID_SOCKET)) s = CVERR_NETWORK;
    bool fresh = s == 0 && c->channel.socket == INVALID_SOCKET;
    if (fresh) {
        std::string address, key;
        s = FindServer(server, address, key);
        if (s == 0) s = Connect(address, c->channel);
        if (s == 0 && (s = ClientHandshake(c->channel, server, key)) != 0) CloseChannel(c->channel);
        if (s == 0) c->number = (DWORD)InterlockedIncrement(&g_lastNumber);
    }
    if (s == 0 && connection) *connection = c->number;
    if (s == 0) {
        FrameError e = FRAME_CLOSED;
        if (SendFrame(c->channel, request.bytes)) {
            if (meanwhile) {
                c->awaiting = true;
                meanwhile();
                c->awaiting = false;
            }
            e = ReceiveFrame(c->channel, reply.bytes);
        }
        if (e) {
            CloseChannel(c->channel);
            s = e == FRAME_TIMEOUT ? CVERR_SERVER_NOT_RESPONDING : CVERR_NETWORK;
        } else {
            CVSTATUS answered = reply.Word();
            s = reply.bad ? (CVSTATUS)CVERR_NETWORK : answered;
        }
    }
    c->lastUsed = GetTickCount64();
    LeaveCriticalSection(&c->lock);
    return s;
}

void CloseServerConnections() {
    AcquireSRWLockExclusive(&g_poolLock);
    for (Connection *c : g_pool) {
        EnterCriticalSection(&c->lock);
        CloseChannel(c->channel);
        LeaveCriticalSection(&c->lock);
    }
    ReleaseSRWLockExclusive(&g_poolLock);
}
