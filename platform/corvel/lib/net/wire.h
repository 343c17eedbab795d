// Internal: the connection between a client and a Corvel server. Messages
// are length-prefixed frames with a hard largest size; after the handshake
// every frame is sealed (AES-256-GCM) under keys both ends agreed, one per
// direction, with the frame's sequence number authenticated so that no
// frame can be dropped, repeated or reordered unnoticed.
#ifndef CORVEL_NET_WIRE_H
#define CORVEL_NET_WIRE_H

#include <winsock2.h>
#include <ws2tcpip.h>
#include "net/remote.h"

// Largest frame either end accepts: a lookup block or a document with its
// largest items fits; anything longer closes the connection.
const DWORD kMaxFrame = 8u << 20;
// Before the peer has proved who it is, far less: a greeting or a proof.
const DWORD kMaxHandshakeFrame = 64u << 10;

// One end of a connection.
struct Channel {
    SOCKET socket = INVALID_SOCKET;
    bool sealed = false;
    GcmKeyHandle *sendKey = nullptr, *receiveKey = nullptr;
    ULONGLONG sent = 0, received = 0;
    std::string peer; // authenticated name of the other end (abbreviated)
    std::string pending; // bytes received and not yet read as frames
};

// Why a frame could not be read: the peer closed or broke the connection,
// said nothing in time, or sent something that is no frame of ours.
enum FrameError { FRAME_OK, FRAME_CLOSED, FRAME_TIMEOUT, FRAME_OVERSIZED, FRAME_MALFORMED };
const char *FrameErrorText(FrameError e);

bool SendFrame(Channel &c, const std::string &plain);
FrameError ReceiveFrame(Channel &c, std::string &plain);
// Waits for the next frame to begin, with no time limit, taking what has
// arrived (usually the whole frame): false when stop was set first.
// readable is a manual-reset event of the caller's for the wait. idle (may
// be NULL) is called once, on this thread, when nothing has come for
// idleMilliseconds.
bool AwaitFrame(Channel &c, HANDLE stop, HANDLE readable, DWORD idleMilliseconds = INFINITE,
                void (*idle)(void *) = nullptr, void *argument = nullptr);
// Whether a frame has begun to arrive within milliseconds (0: now), for a
// client to tell that an idle connection was ended by its server.
bool FrameWaiting(Channel &c, DWORD milliseconds);
void CloseChannel(Channel &c);
// The time a peer has to answer or send, in milliseconds.
void SetChannelTimeout(Channel &c, DWORD milliseconds);

// The handshake. Client: proves the identity in use and checks that the
// server is `server` holding the key whose fingerprint is serverKey.
// Server: proves itself with the identity in use (its server ID) and
// accepts a client whose key its directory knows. Both fill c's keys.
CVSTATUS ClientHandshake(Channel &c, const std::string &server, const std::string &serverKey);
CVSTATUS ServerHandshake(Channel &c, std::string &refusal);
// The server's key for the handshake, made once per server run.
CVSTATUS PrepareServerKeys();
void ForgetServerKeys();

// Starts and stops Winsock with the client.
bool StartNetwork();

// The client side: 0 and reply filled, or 6452 (no listener, no answer in
// time), 6453 (connection broken), or the lookup status for an unknown
// server. The reply's first word is the operation's status, already taken.
// connection and meanwhile: as RemoteServerCall's.
CVSTATUS CallServer(const std::string &server, Message &request, Message &reply, DWORD *connection,
                    const std::function<void()> &meanwhile = nullptr);
// Where a server is ("host:port") and the fingerprint of its key (may be
// empty): the client's [Servers] setting, else its server document.
CVSTATUS FindServer(const std::string &server, std::string &address, std::string &key);
// Closes every connection of this client.
void CloseServerConnections();

// The server side of a request on an authenticated channel: false for a
// message that is no request (the connection is then dropped), else the
// reply to send.
struct ServedConnection;
bool ServeOne(ServedConnection *connection, Message &request, Message &reply);
// The registration requests of a connection, with what the server holds
// for it (made at its first request).
struct RegistrationHolds;
bool ServeRegistration(RegistrationHolds *&holds, WORD op, Message &request, Message &results);
// A file of this server's data directory: no drive, no root, no step up,
// no further server.
bool ConfinedPath(const std::string &file);
ServedConnection *NewServedConnection();
void EndServedConnection(ServedConnection *connection);
// Ends the read transaction that the connection's lookups keep between
// them, so that writes of any client are not slowed by it (the next
// lookup begins one again).
void LetGoOfDirectory(ServedConnection *connection);

#endif
