// The bare transport under Wine: TCP ping-pong on loopback between this
// process and a server process of its own (this program started again
// with --serve), in the ways a client and server of ours could use
// Winsock. It shows what a round trip costs before any request is served,
// and which way of waiting for and sending a message is the fastest.
//   corvel_transport_bench [ROUNDS [VARIANT]] (default 2000 per variant)
//   corvel_transport_bench --serve VARIANT  (the server end; prints its port)
#include "bench_support.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <bcrypt.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// A request the size of a lookup's and an answer the size of its result.
const DWORD kRequest = 96, kAnswer = 640;

enum Wait { WAIT_BLOCKING, WAIT_SELECT, WAIT_POLL, WAIT_OVERLAPPED, WAIT_EVENT, WAIT_SPIN, WAIT_AWAIT };

struct Variant {
    const char *name, *what;
    bool noDelay;  // TCP_NODELAY on both ends
    bool twoSends; // the length and the body as two sends
    Wait serverWait, clientWait;
    int buffers; // SO_RCVBUF and SO_SNDBUF on both ends (0: as they are)
    bool acceptInto; // the server accepts into a socket it made (AcceptEx)
    bool library;    // the way the library's client and server talk
};

const Variant kVariants[] = {
    {"library", "server: an overlapped read waiting on it and a stop event, the rest of a message blocking; "
                "client: blocking recv; TCP_NODELAY, one send per message",
     true, false, WAIT_AWAIT, WAIT_BLOCKING, 0, false, true},
    {"blocking", "blocking recv both ends, TCP_NODELAY, one send per message", true, false, WAIT_BLOCKING,
     WAIT_BLOCKING, 0, false, false},
    {"two-sends", "as blocking, but the length and the body sent apart", true, true, WAIT_BLOCKING, WAIT_BLOCKING, 0,
     false, false},
    {"nagle", "as two-sends without TCP_NODELAY", false, true, WAIT_BLOCKING, WAIT_BLOCKING, 0, false, false},
    {"select", "server: select() with a timeout, then recv (an idle loop that notices a stop)", true, false,
     WAIT_SELECT, WAIT_BLOCKING, 0, false, false},
    {"poll", "server: WSAPoll() with a timeout, then recv", true, false, WAIT_POLL, WAIT_BLOCKING, 0, false, false},
    {"event", "server: WSAEventSelect and a wait on the event and a stop event, then recv", true, false,
     WAIT_EVENT, WAIT_BLOCKING, 0, false, false},
    {"overlapped", "overlapped WSARecv/WSASend both ends, waiting on the event with a timeout", true, false,
     WAIT_OVERLAPPED, WAIT_OVERLAPPED, 0, false, false},
    {"buffers", "as blocking, with SO_RCVBUF and SO_SNDBUF of 256 KB", true, false, WAIT_BLOCKING, WAIT_BLOCKING,
     256 << 10, false, false},
    {"spin", "both ends ask FIONREAD for up to 200 us before a blocking recv (burns CPU)", true, false, WAIT_SPIN,
     WAIT_SPIN, 0, false, false},
    {"acceptex", "as blocking, the server accepting with AcceptEx into a socket of its own", true, false,
     WAIT_BLOCKING, WAIT_BLOCKING, 0, true, false},
};

const Variant *Find(const char *name) {
    for (const Variant &v : kVariants)
        if (strcmp(v.name, name) == 0) return &v;
    return nullptr;
}

void Prepare(SOCKET s, const Variant &v) {
    BOOL on = TRUE;
    if (v.noDelay) setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char *)&on, sizeof on);
    if (v.buffers) {
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char *)&v.buffers, sizeof v.buffers);
        setsockopt(s, SOL_SOCKET, SO_SNDBUF, (const char *)&v.buffers, sizeof v.buffers);
    }
}

// Waits until s has something to read: false on a timeout or failure.
bool WaitReadable(SOCKET s, Wait how, WSAEVENT event, HANDLE stop) {
    switch (how) {
    case WAIT_SELECT: {
        for (;;) {
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(s, &readable);
            timeval wait = {0, 200000};
            int n = select(0, &readable, nullptr, nullptr, &wait);
            if (n < 0) return false;
            if (n > 0) return true;
        }
    }
    case WAIT_POLL: {
        for (;;) {
            WSAPOLLFD p = {s, POLLRDNORM, 0};
            int n = WSAPoll(&p, 1, 200);
            if (n < 0) return false;
            if (n > 0) return true;
        }
    }
    case WAIT_EVENT: {
        HANDLE waits[2] = {stop, event};
        for (;;) {
            DWORD w = WaitForMultipleObjects(2, waits, FALSE, 200);
            if (w == WAIT_OBJECT_0) return false;
            if (w == WAIT_OBJECT_0 + 1) {
                WSANETWORKEVENTS seen;
                WSAEnumNetworkEvents(s, event, &seen); // resets the event
                return true;
            }
        }
    }
    case WAIT_SPIN: {
        double until = Seconds() + 200e-6;
        do {
            u_long waiting = 0;
            if (ioctlsocket(s, FIONREAD, &waiting) != 0) return false;
            if (waiting) return true;
        } while (Seconds() < until);
        return true;
    }
    default:
        return true;
    }
}

// Reads at least n bytes into pending, taking whatever else has come with
// them (as the library's channel does, so a message is usually one read).
bool Fill(SOCKET s, std::string &pending, DWORD n, Wait how, WSAEVENT event, HANDLE stop) {
    char buffer[65536];
    while (pending.size() < n) {
        int got;
        // Awaiting: only a message's first bytes are waited for this way.
        if (how == WAIT_OVERLAPPED || (how == WAIT_AWAIT && pending.empty())) {
            WSAOVERLAPPED o = {};
            o.hEvent = event;
            WSABUF b = {sizeof buffer, buffer};
            DWORD done = 0, flags = 0;
            if (WSARecv(s, &b, 1, &done, &flags, &o, nullptr) != 0) {
                if (WSAGetLastError() != WSA_IO_PENDING) return false;
                HANDLE waits[2] = {event, stop};
                if (WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, 30000) != WAIT_OBJECT_0) {
                    CancelIoEx((HANDLE)s, &o);
                    WSAGetOverlappedResult(s, &o, &done, TRUE, &flags);
                    return false;
                }
                if (!WSAGetOverlappedResult(s, &o, &done, FALSE, &flags)) return false;
            }
            got = (int)done;
        } else {
            for (;;) {
                if (!WaitReadable(s, how, event, stop)) return false;
                got = recv(s, buffer, sizeof buffer, 0);
                // After an event wait the socket is non-blocking: nothing yet.
                if (got < 0 && how == WAIT_EVENT && WSAGetLastError() == WSAEWOULDBLOCK) continue;
                break;
            }
        }
        if (got <= 0) return false;
        pending.append(buffer, (size_t)got);
    }
    return true;
}

bool WriteAll(SOCKET s, const char *p, DWORD n, Wait how, WSAEVENT event) {
    if (how == WAIT_OVERLAPPED) {
        WSAOVERLAPPED o = {};
        o.hEvent = event;
        WSABUF b = {n, (char *)p};
        DWORD done = 0, flags = 0;
        if (WSASend(s, &b, 1, &done, 0, &o, nullptr) != 0) {
            if (WSAGetLastError() != WSA_IO_PENDING) return false;
            if (WaitForSingleObject(event, 30000) != WAIT_OBJECT_0) return false;
            if (!WSAGetOverlappedResult(s, &o, &done, FALSE, &flags)) return false;
        }
        return done == n;
    }
    while (n) {
        int put = send(s, p, (int)n, 0);
        if (put <= 0) return false;
        p += put;
        n -= (DWORD)put;
    }
    return true;
}

// A message: its length, then that many bytes.
bool SendFramed(SOCKET s, const Variant &v, Wait how, WSAEVENT event, std::string &buffer, DWORD size) {
    buffer.assign(4 + size, 'x');
    memcpy(&buffer[0], &size, 4);
    if (v.twoSends) return WriteAll(s, buffer.data(), 4, how, event) && WriteAll(s, buffer.data() + 4, size, how, event);
    return WriteAll(s, buffer.data(), 4 + size, how, event);
}

bool ReceiveFramed(SOCKET s, Wait how, WSAEVENT event, HANDLE stop, std::string &pending, std::string &message) {
    DWORD size = 0;
    if (!Fill(s, pending, 4, how, event, stop)) return false;
    memcpy(&size, pending.data(), 4);
    if (size > (1u << 20) || !Fill(s, pending, 4 + size, how, event, stop)) return false;
    message.assign(pending, 4, size);
    pending.erase(0, 4 + size);
    return true;
}

struct Served {
    SOCKET s;
    const Variant *v;
    HANDLE stop;
};

// The server end of one connection: answers each request until it closes.
unsigned __stdcall ServeConnection(void *argument) {
    Served *c = (Served *)argument;
    const Variant &v = *c->v;
    Prepare(c->s, v);
    WSAEVENT event = WSACreateEvent();
    if (v.serverWait == WAIT_EVENT) WSAEventSelect(c->s, event, FD_READ | FD_CLOSE);
    std::string in, out, pending;
    while (ReceiveFramed(c->s, v.serverWait, event, c->stop, pending, in))
        if (!SendFramed(c->s, v, v.serverWait, event, out, kAnswer)) break;
    if (v.serverWait == WAIT_EVENT) WSAEventSelect(c->s, nullptr, 0);
    WSACloseEvent(event);
    closesocket(c->s);
    delete c;
    return 0;
}

// --serve: one thread per connection, as the server of the library does.
int Serve(const Variant &v) {
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof a;
    if (bind(listener, (sockaddr *)&a, sizeof a) || listen(listener, 8) || getsockname(listener, (sockaddr *)&a, &length))
        return 1;
    printf("%u\n", (unsigned)ntohs(a.sin_port));
    fflush(stdout);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The bench's one connection; the process ends when it closes.
    SOCKET s = INVALID_SOCKET;
    if (v.acceptInto) {
        LPFN_ACCEPTEX acceptEx = nullptr;
        GUID id = WSAID_ACCEPTEX;
        DWORD got = 0;
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        char addresses[2 * (sizeof(sockaddr_in) + 16)];
        OVERLAPPED o = {};
        o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        bool accepted =
            WSAIoctl(listener, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &acceptEx, sizeof acceptEx, &got,
                     nullptr, nullptr) == 0 &&
            (acceptEx(listener, s, addresses, 0, sizeof(sockaddr_in) + 16, sizeof(sockaddr_in) + 16, &got, &o) ||
             (WSAGetLastError() == ERROR_IO_PENDING && GetOverlappedResult((HANDLE)listener, &o, &got, TRUE))) &&
            setsockopt(s, SOL_SOCKET, SO_UPDATE_ACCEPT_CONTEXT, (const char *)&listener, sizeof listener) == 0;
        CloseHandle(o.hEvent);
        if (!accepted) {
            closesocket(s);
            s = INVALID_SOCKET;
        }
    } else
        s = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (s == INVALID_SOCKET) return 1;
    Served *c = new Served{s, &v, stop};
    HANDLE thread = (HANDLE)_beginthreadex(nullptr, 0, ServeConnection, c, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(stop);
    return 0;
}

// Starts this program again with arguments: its process and the number it
// prints first (a port).
HANDLE StartBeside(const char *arguments, unsigned &port) {
    HANDLE readEnd = nullptr;
    HANDLE process = StartThisProgram(std::wstring(arguments, arguments + strlen(arguments)), &readEnd);
    port = 0;
    if (process) {
        char line[32] = "";
        DWORD got = 0, at = 0;
        while (at + 1 < sizeof line && ReadFile(readEnd, line + at, 1, &got, nullptr) && got && line[at] != '\n') at++;
        line[at] = 0;
        port = (unsigned)atoi(line);
        CloseHandle(readEnd);
    }
    if (process && !port) {
        TerminateProcess(process, 1);
        CloseHandle(process);
        return nullptr;
    }
    return process;
}

HANDLE StartServer(const Variant &v, unsigned &port) {
    std::string arguments = std::string("--serve ") + v.name;
    return StartBeside(arguments.c_str(), port);
}

// The least a round trip between two Wine processes can cost: an event
// set in each direction (each set and each wait is a Wine server request).
const wchar_t kPing[] = L"Local\\corvel_transport_bench_ping", kPong[] = L"Local\\corvel_transport_bench_pong";

int Echo() {
    HANDLE ping = OpenEventW(EVENT_ALL_ACCESS, FALSE, kPing), pong = OpenEventW(EVENT_ALL_ACCESS, FALSE, kPong);
    if (!ping || !pong) return 1;
    printf("1\n");
    fflush(stdout);
    while (WaitForSingleObject(ping, 10000) == WAIT_OBJECT_0) SetEvent(pong);
    CloseHandle(ping);
    CloseHandle(pong);
    return 0;
}

bool MeasureEvents(unsigned rounds, double &median, double &request) {
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, kPing), pong = CreateEventW(nullptr, FALSE, FALSE, kPong);
    unsigned ignored = 0;
    HANDLE echo = ping && pong ? StartBeside("--echo", ignored) : nullptr;
    std::vector<double> micros;
    bool ok = echo != nullptr;
    for (unsigned i = 0; ok && i < rounds; i++) {
        double start = Seconds();
        SetEvent(ping);
        ok = WaitForSingleObject(pong, 10000) == WAIT_OBJECT_0;
        micros.push_back((Seconds() - start) * 1e6);
    }
    if (echo) {
        TerminateProcess(echo, 0);
        CloseHandle(echo);
    }
    if (ok) median = Percentile(micros, 0.5);
    // One request alone, answered at once.
    double start = Seconds();
    for (unsigned i = 0; ok && i < rounds; i++) ResetEvent(pong);
    request = (Seconds() - start) * 1e6 / rounds;
    if (ping) CloseHandle(ping);
    if (pong) CloseHandle(pong);
    return ok;
}

// Round trips of variant v: median and p99 in microseconds.
bool Measure(const Variant &v, unsigned rounds, double &median, double &p99) {
    unsigned port = 0;
    HANDLE server = StartServer(v, port);
    if (!server) return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((u_short)port);
    bool ok = s != INVALID_SOCKET && connect(s, (sockaddr *)&a, sizeof a) == 0;
    WSAEVENT event = WSACreateEvent();
    std::vector<double> micros;
    if (ok) {
        Prepare(s, v);
        std::string in, out, pending;
        // Nagle with delayed acknowledgements makes each round trip tens of ms.
        unsigned n = v.noDelay ? rounds : 20;
        for (unsigned i = 0; ok && i < n + n / 10; i++) {
            double start = Seconds();
            ok = SendFramed(s, v, v.clientWait, event, out, kRequest) &&
                 ReceiveFramed(s, v.clientWait, event, nullptr, pending, in) && in.size() == kAnswer;
            if (i >= n / 10) micros.push_back((Seconds() - start) * 1e6);
        }
    }
    if (s != INVALID_SOCKET) closesocket(s);
    WSACloseEvent(event);
    WaitForSingleObject(server, 10000);
    CloseHandle(server);
    if (!ok || micros.empty()) return false;
    median = Percentile(micros, 0.5);
    p99 = Percentile(micros, 0.99);
    return true;
}

// What sealing costs per message: AES-256-GCM through CNG on one key made
// once, as a connection holds it, for a request and an answer each way.
bool MeasureSealing(unsigned rounds, double &micros) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_KEY_HANDLE key = nullptr;
    BYTE raw[32] = {1};
    bool ok = BCryptOpenAlgorithmProvider(&alg, BCRYPT_AES_ALGORITHM, nullptr, 0) == 0 &&
              BCryptSetProperty(alg, BCRYPT_CHAINING_MODE, (PUCHAR)BCRYPT_CHAIN_MODE_GCM,
                                sizeof(BCRYPT_CHAIN_MODE_GCM), 0) == 0 &&
              BCryptGenerateSymmetricKey(alg, &key, nullptr, 0, raw, sizeof raw, 0) == 0;
    std::vector<BYTE> plain(kAnswer, 7), sealed(kAnswer), opened(kAnswer);
    double start = Seconds();
    for (unsigned i = 0; ok && i < rounds; i++)
        for (DWORD size : {kRequest, kAnswer}) {
            BYTE nonce[12] = {0}, tag[16];
            memcpy(nonce, &i, sizeof i);
            ULONGLONG sequence = i;
            BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
            BCRYPT_INIT_AUTH_MODE_INFO(info);
            info.pbNonce = nonce;
            info.cbNonce = sizeof nonce;
            info.pbAuthData = (PUCHAR)&sequence;
            info.cbAuthData = sizeof sequence;
            info.pbTag = tag;
            info.cbTag = sizeof tag;
            ULONG written = 0;
            ok = BCryptEncrypt(key, plain.data(), size, &info, nullptr, 0, sealed.data(), size, &written, 0) == 0 &&
                 BCryptDecrypt(key, sealed.data(), size, &info, nullptr, 0, opened.data(), size, &written, 0) == 0;
        }
    micros = (Seconds() - start) * 1e6 / rounds;
    if (key) BCryptDestroyKey(key);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data)) return 1;
    if (argc > 2 && strcmp(argv[1], "--serve") == 0) {
        const Variant *v = Find(argv[2]);
        return v ? Serve(*v) : 1;
    }
    if (argc > 1 && strcmp(argv[1], "--echo") == 0) return Echo();
    unsigned rounds = argc > 1 ? (unsigned)atoi(argv[1]) : 2000;
    const char *only = argc > 2 ? argv[2] : nullptr;
    printf("transport: TCP round trips on 127.0.0.1 between two Wine processes, %u-byte request, %u-byte answer\n",
           (unsigned)kRequest, (unsigned)kAnswer);
    // The machine's load changes while the variants run: each is measured
    // in several passes taken in turn, and its best pass is what counts.
    const unsigned kPasses = 3;
    const size_t count = sizeof kVariants / sizeof kVariants[0];
    std::vector<std::vector<double>> medians(count), p99s(count);
    int status = 0;
    for (unsigned pass = 0; pass < kPasses; pass++)
        for (size_t i = 0; i < count; i++) {
            const Variant &v = kVariants[i];
            if (only && strcmp(only, v.name) != 0) continue;
            double median = 0, p99 = 0;
            if (Measure(v, rounds, median, p99)) {
                medians[i].push_back(median);
                p99s[i].push_back(p99);
            }
        }
    for (size_t i = 0; i < count; i++) {
        const Variant &v = kVariants[i];
        if (only && strcmp(only, v.name) != 0) continue;
        if (medians[i].size() < kPasses) {
            printf("    %-10s failed (%s)\n", v.name, v.what);
            status = 1;
            continue;
        }
        double worst = Percentile(medians[i], 1.0), best = Percentile(medians[i], 0.0);
        printf("    %-10s median %7.1f us (passes %.0f..%.0f), p99 %7.1f us  (%s)%s\n", v.name, best, best, worst,
               Percentile(p99s[i], 0.0), v.what, v.library ? "  <- what a remote call rides on" : "");
    }
    fflush(stdout);
    double eventsMedian = 0, request = 0;
    if (!only && MeasureEvents(rounds, eventsMedian, request))
        printf("    floor of any wake between two Wine processes (an event each way): median %.1f us; "
               "one Wine server request answered at once: %.1f us\n",
               eventsMedian, request);
    double sealing = 0;
    if (!only && MeasureSealing(rounds, sealing))
        printf("    sealing and opening a request and its answer (AES-256-GCM, CNG, key held): %.1f us a round trip\n",
               sealing);
    WSACleanup();
    return status;
}
