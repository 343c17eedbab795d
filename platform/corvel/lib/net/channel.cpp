// Frames, sealing and the handshake of a connection between a client and
// a Corvel server.
#include "net/wire.h"
#include <stdio.h>
#include <string.h>

namespace {

// Starts both the hello and the server's proof, and either side gives up when it differs. There is
// no terminating zero, so it is put and compared by its length of 4.
const char kMagic[4] = {'C', 'V', 'N', '1'};

// A send may take fewer bytes than offered, so the loop goes on from where the last one ended.
// Pieces of at most 1 MiB keep the length within send's int.
bool SendAll(SOCKET s, const char *p, size_t n) {
    while (n) {
        int put = send(s, p, n > 0x100000 ? 0x100000 : (int)n, 0);
        if (put <= 0) return false;
        p += put;
        n -= (size_t)put;
    }
    return true;
}

// Reads at least n bytes into the channel's pending bytes, taking whatever
// else has arrived with them, so that a frame usually costs one read.
FrameError Fill(Channel &c, size_t n) {
    // Bytes beyond n stay in pending for the next frame: if 154 bytes arrive for a frame of 104,
    // 50 remain once ReceiveFrame has erased its own. After a failure the bytes read so far stay
    // too, so a frame interrupted by a timeout can be continued by a later call.
    char buffer[65536];
    while (c.pending.size() < n) {
        int got = recv(c.socket, buffer, sizeof buffer, 0);
        if (got == 0) return FRAME_CLOSED;
        if (got < 0) return WSAGetLastError() == WSAETIMEDOUT ? FRAME_TIMEOUT : FRAME_CLOSED;
        c.pending.append(buffer, (size_t)got);
    }
    return FRAME_OK;
}

std::string Sequence(ULONGLONG n) { return std::string((const char *)&n, 8); }

void Digest(const std::string &bytes, BYTE out[32]) { Sha256(bytes.data(), (DWORD)bytes.size(), out); }

// One key per direction from the secret and the exchange both signed.
bool DeriveKeys(const BYTE secret[32], const BYTE transcript[32], GcmKeyHandle *&clientToServer,
                GcmKeyHandle *&serverToClient) {
    // Secret and transcript make 64 bytes, and the label added to them is what makes the two keys
    // differ. The outputs are named by direction, not by role: the client passes its send key
    // first, the server its receive key.
    std::string material((const char *)secret, 32);
    material.append((const char *)transcript, 32);
    BYTE key[32];
    Digest(material + "client to server", key);
    clientToServer = OpenGcmKey(key);
    Digest(material + "server to client", key);
    serverToClient = OpenGcmKey(key);
    SecureZeroMemory(key, sizeof key);
    WipeString(material);
    return clientToServer && serverToClient;
}

// The nonce of a frame: its sequence number, never repeated under a key.
void FrameNonce(ULONGLONG n, BYTE nonce[12]) {
    // The number fills the first 8 bytes and the last 4 stay zero. Both directions can count
    // through the same numbers because each has a key of its own.
    memset(nonce, 0, 12);
    memcpy(nonce, &n, 8);
}

// The server's transport key of this run.
SRWLOCK g_keyLock = SRWLOCK_INIT;
// Both halves are replaced and copied under g_keyLock together, so no handshake offers the public
// half of one pair and unwraps with the private half of another.
std::string g_transportPrivate, g_transportPublic;

// Called before the channel is sealed, so the frame goes out in the clear. The client, sealed by
// then, fails to open it and reports no access; the status word itself does not reach its caller.
void SendRefusal(Channel &c, CVSTATUS status) {
    Message m;
    m.PutRaw("NO", 2);
    m.PutWord(status);
    SendFrame(c, m.bytes);
}

} // namespace

const char *FrameErrorText(FrameError e) {
    switch (e) {
    case FRAME_OK: return "no error";
    case FRAME_CLOSED: return "connection closed";
    case FRAME_TIMEOUT: return "no message in time";
    case FRAME_OVERSIZED: return "message longer than the largest allowed";
    default: return "malformed message";
    }
}


bool SendFrame(Channel &c, const std::string &plain) {
    std::string body;
    if (c.sealed) {
        BYTE nonce[12];
        FrameNonce(c.sent, nonce);
        if (SealWith(c.sendKey, nonce, plain, Sequence(c.sent), body)) return false;
        // Counted as soon as the frame is sealed, not once it is sent, so a send that fails does
        // not leave its nonce to be used again.
        c.sent++;
    }
    const std::string &out = c.sealed ? body : plain;
    if (out.size() > kMaxFrame) return false;
    // The length counts the body without its own 4 bytes: a body of 100 goes out as 104. Both
    // parts are put in one buffer so that they leave in one send.
    DWORD n = (DWORD)out.size();
    std::string frame((const char *)&n, 4);
    frame += out;
    return SendAll(c.socket, frame.data(), frame.size());
}

bool FrameWaiting(Channel &c, DWORD milliseconds) {
    // Bytes already taken by an earlier read no longer show on the socket, so select alone could
    // wait for a frame that is here. They may be just the start of one.
    if (!c.pending.empty()) return true;
    fd_set waiting;
    FD_ZERO(&waiting);
    FD_SET(c.socket, &waiting);
    // 2500 ms becomes 2 s and 500000 microseconds.
    timeval wait = {(long)(milliseconds / 1000), (long)(milliseconds % 1000) * 1000};
    // An error from select also counts as waiting, which leaves it to the read that follows to
    // report.
    return select(0, &waiting, nullptr, nullptr, &wait) != 0;
}

// False means that stop ended the wait; data, a closed connection and a failed read all give true,
// and ReceiveFrame then tells them apart. True does not promise a whole frame, as a single read is
// made.
bool AwaitFrame(Channel &c, HANDLE stop, HANDLE readable, DWORD idleMilliseconds, void (*idle)(void *),
                void *argument) {
    if (!c.pending.empty()) return true;
    // The wait is the read itself: under Wine a poll before each read costs
    // as many server requests as the read does.
    char buffer[65536];
    // This record and the buffer are on the stack and belong to the system while the read is
    // pending, so no path below may return before the read has completed.
    WSAOVERLAPPED o = {};
    o.hEvent = readable;
    WSABUF b = {sizeof buffer, buffer};
    DWORD got = 0, flags = 0;
    if (WSARecv(c.socket, &b, 1, &got, &flags, &o, nullptr) != 0) {
        // A broken connection is for the read that follows to report.
        if (WSAGetLastError() != WSA_IO_PENDING) return true;
        HANDLE waits[2] = {readable, stop};
        bool stopped = false;
        // The buffer is the read's until the read has ended, whatever a
        // wait says.
        while (!HasOverlappedIoCompleted(&o)) {
            // Once stopped, the stop event is left out: still signalled, it would end every wait
            // at once and make the loop spin. The wait is then for the cancelled read alone,
            // looked at again every 100 ms.
            DWORD w = WaitForMultipleObjects(stopped ? 1 : 2, waits, FALSE,
                                             stopped ? 100 : idle ? idleMilliseconds : INFINITE);
            if (w == WAIT_TIMEOUT && !stopped) {
                idle(argument);
                // Idle work is done once per call; without it the next wait has no time limit.
                idle = nullptr;
            } else if (w == WAIT_OBJECT_0) {
                // A signal left over is no answer: wait again.
                if (!HasOverlappedIoCompleted(&o)) ResetEvent(readable);
            } else if (!stopped) {
                stopped = true;
                CancelIoEx((HANDLE)c.socket, &o);
            }
        }
        if (stopped) return false;
        if (!WSAGetOverlappedResult(c.socket, &o, &got, FALSE, &flags)) return true;
    }
    // Nothing read: the peer closed, as the next read finds.
    c.pending.append(buffer, got);
    return true;
}

FrameError ReceiveFrame(Channel &c, std::string &plain) {
    plain.clear();
    DWORD n = 0;
    // A close between frames is an ordinary end, but after 1 to 3 bytes of a length it has cut a
    // frame short.
    if (FrameError e = Fill(c, 4)) return e == FRAME_CLOSED && !c.pending.empty() ? FRAME_MALFORMED : e;
    memcpy(&n, c.pending.data(), 4);
    // Checked before the body is read, so a length the peer made up cannot make pending grow to
    // match. Until the channel is sealed the peer has proved nothing, and the handshake's own
    // limit applies.
    if (n > (c.sealed ? kMaxFrame : kMaxHandshakeFrame)) return FRAME_OVERSIZED;
    // A frame cut short by the peer is no frame.
    if (FrameError e = Fill(c, 4 + (size_t)n)) return e == FRAME_CLOSED ? FRAME_MALFORMED : e;
    std::string body = c.pending.substr(4, n);
    c.pending.erase(0, 4 + (size_t)n);
    if (!c.sealed) {
        plain.swap(body);
        return FRAME_OK;
    }
    BYTE expected[12];
    // The nonce must be the one this side counts to, so a frame repeated, left out or moved is
    // refused: if frame 4 is due, frame 5 does not pass. The count moves on only after a frame has
    // opened.
    FrameNonce(c.received, expected);
    if (body.size() < 12 || memcmp(body.data(), expected, 12) != 0 ||
        OpenWith(c.receiveKey, body, Sequence(c.received), plain))
        return FRAME_MALFORMED;
    c.received++;
    return FRAME_OK;
}

void CloseChannel(Channel &c) {
    if (c.socket != INVALID_SOCKET) {
        shutdown(c.socket, SD_BOTH);
        closesocket(c.socket);
    }
    c.socket = INVALID_SOCKET;
    c.sealed = false;
    CloseGcmKey(c.sendKey);
    CloseGcmKey(c.receiveKey);
    c.sendKey = c.receiveKey = nullptr;
    // The counts may start again from zero because the keys they were used with are given up here
    // too.
    c.sent = c.received = 0;
    WipeString(c.pending);
}

// Winsock takes these times as a DWORD of milliseconds, and 0 means no limit. A receive that runs
// out becomes FRAME_TIMEOUT in Fill, while a send that does is just a failed SendFrame.
void SetChannelTimeout(Channel &c, DWORD milliseconds) {
    setsockopt(c.socket, SOL_SOCKET, SO_RCVTIMEO, (const char *)&milliseconds, sizeof milliseconds);
    setsockopt(c.socket, SOL_SOCKET, SO_SNDTIMEO, (const char *)&milliseconds, sizeof milliseconds);
}

CVSTATUS PrepareServerKeys() {
    std::string priv, pub;
    // Made before the lock is taken, so handshakes wait for the swap and not for the key's
    // creation. If it fails, the earlier pair stays in use.
    if (CVSTATUS s = CreateTransportKey(priv, pub)) return s;
    AcquireSRWLockExclusive(&g_keyLock);
    WipeString(g_transportPrivate);
    g_transportPrivate.swap(priv);
    g_transportPublic.swap(pub);
    ReleaseSRWLockExclusive(&g_keyLock);
    return 0;
}

// A handshake that has already copied the pair goes on with its copy.
void ForgetServerKeys() {
    AcquireSRWLockExclusive(&g_keyLock);
    WipeString(g_transportPrivate);
    g_transportPublic.clear();
    ReleaseSRWLockExclusive(&g_keyLock);
}

// Client: hello (name, key, nonce) -> the server's proof -> the wrapped
// secret and the client's proof -> the server's sealed acceptance.
CVSTATUS ClientHandshake(Channel &c, const std::string &server, const std::string &serverKey) {
    std::string me = ActiveIdentityName(), myKey;
    {
        BYTE probe[32] = {0};
        std::string ignored, owner;
        // Unlocks the identity (through the prompt hook) and gives its key.
        if (CVSTATUS s = ActiveSign(probe, ignored, owner, myKey)) return s;
    }
    Message hello;
    BYTE nonce[32];
    RandomBytes(nonce, sizeof nonce);
    hello.PutRaw(kMagic, 4);
    hello.PutText(me);
    hello.PutText(myKey);
    hello.PutRaw(nonce, 32);
    if (!SendFrame(c, hello.bytes)) return CVERR_SERVER_NOT_RESPONDING;
    Message proof;
    FrameError e = ReceiveFrame(c, proof.bytes);
    if (e) return CVERR_SERVER_NOT_RESPONDING;
    char magic[4];
    proof.Take(magic, 4);
    std::string name = proof.Text(), key = proof.Text();
    BYTE theirNonce[32];
    proof.Take(theirNonce, 32);
    std::string transport = proof.Text();
    // The server signed its message as it stood before the signature was added, so the place where
    // the signature starts is where the signed bytes end.
    size_t signedLength = proof.at;
    std::string signature = proof.Text();
    if (!proof.Done() || memcmp(magic, kMagic, 4) != 0) return CVERR_NETWORK;
    // The server must be the one asked for, with the key its server
    // document names, and must have signed this very exchange.
    std::string wanted = Abbreviated(server), got = Abbreviated(name);
    // A name asked for without a slash may match the common part of the server's name alone; one
    // with a slash must match as a whole.
    bool sameName = CompareNames(wanted.c_str(), got.c_str(), TRUE) == 0 ||
                    (wanted.find('/') == std::string::npos &&
                     CompareNames(wanted.c_str(), CommonName(got).c_str(), TRUE) == 0);
    BYTE transcript[32];
    // The digest covers the hello with this side's fresh nonce, so a proof signed for an earlier
    // connection does not verify here.
    Digest(hello.bytes + proof.bytes.substr(0, signedLength), transcript);
    if (!sameName || serverKey.empty() || CompareNames(KeyFingerprint(key).c_str(), serverKey.c_str(), TRUE) != 0 ||
        VerifySignature(key, transcript, signature))
        return CVERR_NETWORK;
    BYTE secret[32];
    RandomBytes(secret, sizeof secret);
    Message answer;
    std::string wrapped;
    if (CVSTATUS s = WrapSecret(transport, secret, wrapped)) return s;
    answer.PutText(wrapped);
    BYTE transcript2[32];
    // Built on the first digest, so the client's signature covers the whole exchange so far as
    // well as the wrapped secret.
    Digest(std::string((const char *)transcript, 32) + answer.bytes, transcript2);
    std::string mySignature, owner, ignoredKey;
    if (CVSTATUS s = ActiveSign(transcript2, mySignature, owner, ignoredKey)) return s;
    answer.PutText(mySignature);
    if (!SendFrame(c, answer.bytes)) return CVERR_NETWORK;
    bool keyed = DeriveKeys(secret, transcript2, c.sendKey, c.receiveKey);
    SecureZeroMemory(secret, sizeof secret);
    if (!keyed) return CVERR_CRYPTO;
    // Set after the answer, which still goes in the clear. The server's next frame must then open
    // under the new keys, which shows that it could unwrap the secret.
    c.sealed = true;
    Message accepted;
    if (ReceiveFrame(c, accepted.bytes) != FRAME_OK) {
        // A refusal comes in the clear, as the server could not agree keys.
        return CVERR_NO_ACCESS;
    }
    if (accepted.bytes != "OK") return CVERR_NETWORK;
    c.peer = got;
    return 0;
}

// The refusal text is for the server's side and is not sent. The client gets an answer to a
// failure only when its name, proof or secret is refused; the other failures just return.
CVSTATUS ServerHandshake(Channel &c, std::string &refusal) {
    Message hello;
    if (FrameError e = ReceiveFrame(c, hello.bytes)) {
        refusal = FrameErrorText(e);
        return CVERR_NETWORK;
    }
    char magic[4];
    hello.Take(magic, 4);
    std::string name = hello.Text(), key = hello.Text();
    BYTE nonce[32];
    hello.Take(nonce, 32);
    if (!hello.Done() || memcmp(magic, kMagic, 4) != 0 || name.empty() || name.size() > 255) {
        refusal = "malformed greeting";
        return CVERR_NETWORK;
    }
    std::string me, myKey, transportPublic, transportPrivate;
    {
        BYTE probe[32] = {0};
        std::string ignored;
        if (CVSTATUS s = ActiveSign(probe, ignored, me, myKey)) {
            refusal = "the server ID cannot sign";
            return s;
        }
    }
    // Copied so that the lock is not held while signing or waiting for the client; each way out
    // below wipes the private copy.
    AcquireSRWLockShared(&g_keyLock);
    transportPublic = g_transportPublic;
    transportPrivate = g_transportPrivate;
    ReleaseSRWLockShared(&g_keyLock);
    Message proof;
    BYTE myNonce[32];
    RandomBytes(myNonce, sizeof myNonce);
    proof.PutRaw(kMagic, 4);
    proof.PutText(Abbreviated(me));
    proof.PutText(myKey);
    proof.PutRaw(myNonce, 32);
    proof.PutText(transportPublic);
    BYTE transcript[32];
    // Taken before the signature is added: these are the bytes the client cuts out again with its
    // signedLength.
    Digest(hello.bytes + proof.bytes, transcript);
    std::string signature, owner, ignoredKey;
    if (CVSTATUS s = ActiveSign(transcript, signature, owner, ignoredKey)) {
        WipeString(transportPrivate);
        refusal = "the server ID cannot sign";
        return s;
    }
    proof.PutText(signature);
    if (!SendFrame(c, proof.bytes)) {
        WipeString(transportPrivate);
        refusal = "connection closed";
        return CVERR_NETWORK;
    }
    Message answer;
    FrameError e = ReceiveFrame(c, answer.bytes);
    // Taken before the error is looked at, which does no harm: a failed receive leaves the message
    // empty, and the result is tested before any field is used.
    std::string wrapped = answer.Text();
    size_t signedLength = answer.at;
    std::string theirSignature = answer.Text();
    if (e || !answer.Done()) {
        WipeString(transportPrivate);
        refusal = e ? FrameErrorText(e) : "malformed key exchange";
        return CVERR_NETWORK;
    }
    BYTE transcript2[32];
    Digest(std::string((const char *)transcript, 32) + answer.bytes.substr(0, signedLength), transcript2);
    BYTE secret[32];
    CVSTATUS s = 0;
    // The order matters: the private key is used on the secret only after the name and key are
    // known and the signature has verified. All three refusals send the same status, so the client
    // does not learn which check failed.
    if (!DirectoryKnowsKey(std::string(), name, KeyFingerprint(key))) {
        refusal = "unknown name or key: " + name;
        s = CVERR_NO_ACCESS;
    } else if (VerifySignature(key, transcript2, theirSignature)) {
        refusal = "the proof of " + name + " does not verify";
        s = CVERR_NO_ACCESS;
    } else if (UnwrapSecret(transportPrivate, wrapped, secret)) {
        refusal = "the secret from " + name + " cannot be unwrapped";
        s = CVERR_NO_ACCESS;
    }
    WipeString(transportPrivate);
    if (s) {
        SendRefusal(c, s);
        return s;
    }
    // The reverse of the client's order, so that one side's send key is the other's receive key.
    bool keyed = DeriveKeys(secret, transcript2, c.receiveKey, c.sendKey);
    SecureZeroMemory(secret, sizeof secret);
    if (!keyed) {
        refusal = "no keys for the connection";
        return CVERR_CRYPTO;
    }
    c.sealed = true;
    c.peer = Abbreviated(name);
    if (!SendFrame(c, "OK")) {
        refusal = "connection closed";
        return CVERR_NETWORK;
    }
    return 0;
}

// TakeDocument reads the fields in exactly this order, with each count ahead of what it counts, so
// a change here needs the same change there.
void PutDocument(Message &m, const Document &doc) {
    m.PutDword(doc.id);
    m.PutWord(doc.noteClass);
    m.PutDword((DWORD)doc.items.size());
    for (const Item &it : doc.items) {
        m.PutText(it.name);
        m.PutWord(it.type);
        m.PutWord(it.flags);
        m.PutDword((DWORD)it.values.size());
        for (const std::string &v : it.values) m.PutText(v);
    }
}

bool TakeDocument(Message &m, Document &doc) {
    doc.id = m.Dword();
    doc.noteClass = m.Word();
    DWORD count = m.Dword();
    doc.items.clear();
    // The counts come from the sender, so nothing is reserved by them and both loops end once the
    // message has gone bad. An item cut short may still be added, so the document is usable only
    // if the result is true. Bytes after the document are left for the caller to read.
    for (DWORD i = 0; i < count && !m.bad; i++) {
        Item it;
        it.name = m.Text();
        it.type = m.Word();
        it.flags = m.Word();
        DWORD values = m.Dword();
        for (DWORD v = 0; v < values && !m.bad; v++) it.values.push_back(m.Text());
        doc.items.push_back(std::move(it));
    }
    return !m.bad;
}
