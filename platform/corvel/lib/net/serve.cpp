// The server: accepts connections on its address, authenticates each
// client, and carries out their requests one at a time (so that two
// clients' writes never interleave), with the administration requests
// carried out between them at an interval.
#include "net/wire.h"
#include "registration/registration_internal.h"
#include <process.h>
#include <stdio.h>
#include <stdarg.h>

namespace {

// A client has this long to complete the handshake, and to send the rest
// of a message it has begun.
const DWORD kHandshakeMilliseconds = 10000, kMessageMilliseconds = 30000;
// Connections served at once; more are refused, so that no crowd of
// clients can take every thread and all memory.
const size_t kMostClients = 256;
// A connection with nothing to do for this long lets go of what it keeps
// for requests in a row.
const DWORD kIdleMilliseconds = 100;

void LetGoWhenIdle(void *served) { LetGoOfDirectory((ServedConnection *)served); }

struct Server {
    const CVSERVEOPTIONS *options = nullptr;
    CRITICAL_SECTION serving; // one request at a time, across every client
    CRITICAL_SECTION logLock;
    SRWLOCK listLock = SRWLOCK_INIT;
    std::vector<struct Client *> clients;
    volatile LONG stopping = 0;
    HANDLE stopped = nullptr; // set with stopping, for the clients' waits
};

struct Client {
    Server *server = nullptr;
    Channel channel;
    std::string from; // "address:port" of the peer
    HANDLE thread = nullptr;
};

void Log(Server *s, const char *format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (!s->options->log) return;
    EnterCriticalSection(&s->logLock);
    s->options->log(line, s->options->argument);
    LeaveCriticalSection(&s->logLock);
}

unsigned __stdcall ClientThread(void *argument) {
    Client *client = (Client *)argument;
    Server *server = client->server;
    Channel &c = client->channel;
    SetChannelTimeout(c, kHandshakeMilliseconds);
    std::string refusal;
    if (ServerHandshake(c, refusal)) {
        Log(server, "refused %s: %s", client->from.c_str(), refusal.c_str());
        CloseChannel(c);
        return 0;
    }
    // A message begun must be finished within its time.
    SetChannelTimeout(c, kMessageMilliseconds);
    Log(server, "connection from %s authenticated as %s", client->from.c_str(), c.peer.c_str());
    EnterCriticalSection(&server->serving);
    SetActingIdentity(c.peer);
    ServedConnection *served = NewServedConnection();
    SetActingIdentity(std::string());
    LeaveCriticalSection(&server->serving);
    HANDLE readable = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!readable) Log(server, "dropped %s (%s): no event to wait on", client->from.c_str(), c.peer.c_str());
    while (readable) {
        // An idle client may wait as long as it likes, but not past the
        // server's stop.
        if (server->stopping || !AwaitFrame(c, server->stopped, readable, kIdleMilliseconds, LetGoWhenIdle, served)) {
            Log(server, "closing the connection of %s (%s): the server stops", client->from.c_str(), c.peer.c_str());
            break;
        }
        Message request, reply;
        FrameError e = ReceiveFrame(c, request.bytes);
        if (e == FRAME_CLOSED) {
            Log(server, "%s (%s) closed the connection", client->from.c_str(), c.peer.c_str());
            break;
        }
        if (e) {
            Log(server, "dropped %s (%s): %s", client->from.c_str(), c.peer.c_str(), FrameErrorText(e));
            break;
        }
        EnterCriticalSection(&server->serving);
        SetActingIdentity(c.peer);
        bool ok = served && ServeOne(served, request, reply);
        SetActingIdentity(std::string());
        LeaveCriticalSection(&server->serving);
        WipeString(request.bytes);
        if (!ok) {
            Log(server, "dropped %s (%s): %s", client->from.c_str(), c.peer.c_str(), "malformed request");
            break;
        }
        bool sent = SendFrame(c, reply.bytes);
        WipeString(reply.bytes);
        if (!sent) {
            Log(server, "dropped %s (%s): the answer could not be sent", client->from.c_str(), c.peer.c_str());
            break;
        }
    }
    if (readable) CloseHandle(readable);
    EnterCriticalSection(&server->serving);
    SetActingIdentity(c.peer);
    EndServedConnection(served);
    SetActingIdentity(std::string());
    LeaveCriticalSection(&server->serving);
    CloseChannel(c);
    return 0;
}

bool ParseAddress(const char *text, sockaddr_in &out) {
    std::string a = text && *text ? text : "127.0.0.1:" + std::to_string(CV_SERVE_DEFAULT_PORT);
    size_t colon = a.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = a.substr(0, colon);
    if (host == "localhost") host = "127.0.0.1";
    char *end = nullptr;
    unsigned long port = strtoul(a.c_str() + colon + 1, &end, 10);
    if (*end || port > 65535 || colon + 1 == a.size()) return false;
    memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons((u_short)port);
    return inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1;
}

// Joins the threads of clients that have gone.
void Reap(Server *s, bool all) {
    if (all) {
        InterlockedExchange(&s->stopping, 1);
        SetEvent(s->stopped);
    }
    AcquireSRWLockExclusive(&s->listLock);
    for (size_t i = 0; i < s->clients.size(); i++) {
        Client *c = s->clients[i];
        if (WaitForSingleObject(c->thread, all ? INFINITE : 0) == WAIT_OBJECT_0) {
            CloseHandle(c->thread);
            delete c;
            s->clients.erase(s->clients.begin() + (ptrdiff_t)i--);
        }
    }
    ReleaseSRWLockExclusive(&s->listLock);
}

void RunAdminRequests(Server *s) {
    DWORD done = 0, refused = 0, failed = 0;
    EnterCriticalSection(&s->serving);
    CVSTATUS status = ProcessLocalAdminRequests("", &done, &refused, &failed,
                                                [s](const std::string &line) { Log(s, "%s", line.c_str()); });
    LeaveCriticalSection(&s->serving);
    // A server without a requests database (a mail server's) has none to carry out.
    if (status && (status & CV_STATUS_MASK) != CVERR_FILE_NOT_FOUND)
        Log(s, "administration requests: status %u", (unsigned)(status & CV_STATUS_MASK));
    else if (done || refused || failed)
        Log(s, "administration requests: %lu carried out, %lu refused, %lu failed", (unsigned long)done,
            (unsigned long)refused, (unsigned long)failed);
    // Mail files made here for other servers' registrations that may be nobody's.
    TakeBackUnconfirmedMailFiles(&s->serving, [s](const std::string &line) { Log(s, "%s", line.c_str()); });
}

// The address of this server's own server document, when it names one.
std::string OwnAddress() {
    std::string address, key;
    if (FindServer(ActiveIdentityName(), address, key)) return std::string();
    return address;
}

} // namespace

CVAPI CVSTATUS ServeDatabases(const CVSERVEOPTIONS *options) {
    if (!options || !options->stop) return CVERR_INVALID_ARGUMENT;
    if (!StartNetwork()) return CVERR_NETWORK;
    sockaddr_in address;
    std::string own = options->listen && *options->listen ? std::string() : OwnAddress();
    if (!ParseAddress(options->listen && *options->listen ? options->listen : own.c_str(), address))
        return CVERR_INVALID_ARGUMENT;
    {
        // The server ID is unlocked now: a wrong password is found at the
        // start, not at the first client.
        BYTE probe[32] = {0};
        std::string signature, owner, key;
        if (CVSTATUS s = ActiveSign(probe, signature, owner, key)) return s;
    }
    if (CVSTATUS s = PrepareServerKeys()) return s;
    Server server;
    server.options = options;
    InitializeCriticalSection(&server.serving);
    InitializeCriticalSection(&server.logLock);
    CVSTATUS status = 0;
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    WSAEVENT accepting = WSACreateEvent();
    server.stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int length = sizeof address;
    if (!server.stopped) {
        Log(&server, "cannot start: no event for the clients to wait on (error %lu)", GetLastError());
        status = CVERR_NETWORK;
    } else if (listener == INVALID_SOCKET || accepting == WSA_INVALID_EVENT ||
        bind(listener, (sockaddr *)&address, sizeof address) != 0 || listen(listener, SOMAXCONN) != 0 ||
        getsockname(listener, (sockaddr *)&address, &length) != 0 ||
        WSAEventSelect(listener, accepting, FD_ACCEPT) != 0) {
        Log(&server, "cannot listen: Winsock error %d", WSAGetLastError());
        status = CVERR_NETWORK;
    }
    if (status == 0) {
        char host[32] = "", where[48];
        inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
        snprintf(where, sizeof where, "%s:%u", host, (unsigned)ntohs(address.sin_port));
        if (options->address && options->addressCapacity) CopyBounded(options->address, options->addressCapacity, where);
        Log(&server, "listening on %s as %s", where, ActiveIdentityName().c_str());
        if (options->ready) SetEvent(options->ready);
        DWORD lastAdmin = GetTickCount();
        for (;;) {
            HANDLE waits[2] = {options->stop, accepting};
            DWORD wait = WaitForMultipleObjects(2, waits, FALSE, options->adminInterval ? 250 : 1000);
            if (wait == WAIT_OBJECT_0) break;
            if (wait == WAIT_OBJECT_0 + 1) {
                WSAResetEvent(accepting);
                for (;;) {
                    sockaddr_in peer;
                    int peerLength = sizeof peer;
                    SOCKET s = accept(listener, (sockaddr *)&peer, &peerLength);
                    if (s == INVALID_SOCKET) break;
                    // Accepted sockets inherit the listener's event selection.
                    WSAEventSelect(s, nullptr, 0);
                    u_long blocking = 0;
                    ioctlsocket(s, FIONBIO, &blocking);
                    BOOL on = TRUE;
                    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char *)&on, sizeof on);
                    Client *client = new Client;
                    client->server = &server;
                    client->channel.socket = s;
                    char host[32] = "";
                    inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
                    client->from = std::string(host) + ":" + std::to_string(ntohs(peer.sin_port));
                    Log(&server, "connection from %s", client->from.c_str());
                    AcquireSRWLockShared(&server.listLock);
                    bool crowded = server.clients.size() >= kMostClients;
                    ReleaseSRWLockShared(&server.listLock);
                    if (crowded) {
                        Log(&server, "refused %s: %u connections are served already", client->from.c_str(),
                            (unsigned)kMostClients);
                        CloseChannel(client->channel);
                        delete client;
                        continue;
                    }
                    client->thread = (HANDLE)_beginthreadex(nullptr, 0, ClientThread, client, 0, nullptr);
                    if (!client->thread) {
                        Log(&server, "refused %s: no thread for it", client->from.c_str());
                        CloseChannel(client->channel);
                        delete client;
                        continue;
                    }
                    AcquireSRWLockExclusive(&server.listLock);
                    server.clients.push_back(client);
                    ReleaseSRWLockExclusive(&server.listLock);
                }
            }
            Reap(&server, false);
            if (options->adminInterval && GetTickCount() - lastAdmin >= options->adminInterval) {
                RunAdminRequests(&server);
                lastAdmin = GetTickCount();
            }
        }
        Log(&server, "stopping");
    }
    if (listener != INVALID_SOCKET) closesocket(listener);
    if (accepting != WSA_INVALID_EVENT) WSACloseEvent(accepting);
    Reap(&server, true);
    ForgetServerKeys();
    if (status == 0) Log(&server, "stopped; every database closed");
    if (server.stopped) CloseHandle(server.stopped);
    DeleteCriticalSection(&server.serving);
    DeleteCriticalSection(&server.logLock);
    return status;
}
