/* Corvel client library, servers and file paths.
 *
 * A network path is "server!!file", or "port!!server!!file" with a network
 * port; a server reference is "server" or "port!!server". A server document
 * (Form "Server", "ServerName" canonical, "NetAddress") in the local
 * directory makes a name a server. The local server is the owner of the ID
 * "ServerKeyFileName" when "KitType" is 2; its databases are the data
 * directory. Another server is reached over TCP at the address of the
 * client setting [Servers] NAME=host:port [key fingerprint] in corvel.ini,
 * else of its server document; both ends prove who they are with their ID
 * keys and everything after that is encrypted. An unreachable server gives
 * 6452, a connection broken in a call 6453, a name that is neither
 * CVERR_NOT_A_SERVER. */
#ifndef CORVEL_SERVER_H
#define CORVEL_SERVER_H

#include "corvel/core.h"

enum {
    CVERR_NOT_A_SERVER = 0x0440,  /* the name is not a server of the directory */
    CVERR_NO_LOCAL_SERVER = 0x0441 /* no server is installed on this computer */
};

/* Splits "port!!server" (port 32 bytes, server 260 bytes by the callers);
 * a name without "!!" gives an empty port and the whole name. */
CVAPI CVSTATUS SplitNetName(const char *name, char *port, WORD portCapacity, char *server, WORD serverCapacity);
/* "first!!second"; either part empty gives the other alone. */
CVAPI CVSTATUS BuildNetPath(const char *first, const char *second, char *out, WORD capacity);
/* directory + "\" + name; an absolute name is copied. */
CVAPI CVSTATUS BuildFullPath(const char *directory, const char *name, char *out, WORD capacity);
/* Tidies a network path before it is opened (blanks around the parts,
 * canonical server names abbreviated); checks its characters. */
CVAPI CVSTATUS PrepareNetworkPath(char *path, WORD capacity);
/* TRUE for a non-empty name that can name a server (no path characters). */
CVAPI BOOL IsNetworkServerName(const char *name);
/* TRUE when name (any form) is the local server. */
CVAPI BOOL IsLocalServer(const char *name);
/* The local server's canonical name; CVERR_NO_LOCAL_SERVER without one. */
CVAPI CVSTATUS GetLocalServerName(char *out, WORD capacity);
/* 0 when the server (or "port!!server") answers: the local server does; a
 * remote one gives 6452 or 6453, a name LookupServer does not know its
 * CVERR_NOT_A_SERVER. */
CVAPI CVSTATUS ProbeServer(const char *server);
/* 0 when name is the local server, a server of the client's [Servers]
 * setting or of the local directory, else CVERR_NOT_A_SERVER. */
CVAPI CVSTATUS LookupServer(const char *name);
/* The servers of the local directory, canonical, as a text list block
 * (db.h layout: count, lengths, names without terminators). port: NULL. */
CVAPI CVSTATUS GetServerList(const char *port, CVHANDLE *list);
/* Path of the local directory "names.vdb". */
CVAPI CVSTATUS GetLocalDirectoryPath(char *out, WORD capacity);
/* 0 when the file exists (relative paths: the data directory), else 259. */
CVAPI CVSTATUS FindFile(const char *path);
/* 0, or CVERR_INVALID_PATH for control characters, <>"|?* and misplaced ":",
 * or CVERR_RESERVED_NAME for a step that is a Windows device name ("nul",
 * "COM1.vdb", "aux\\x"). */
CVAPI CVSTATUS CheckPathCharacters(const char *path);

/* ---- Serving this computer's databases (corvel.exe serve) ---------------- */

#define CV_SERVE_DEFAULT_PORT 13520
typedef void (*CVSERVELOG)(const char *line, void *argument);
typedef struct {
    const char *listen;    /* "127.0.0.1:PORT" (port 0: any free one); NULL: the default port on loopback */
    HANDLE stop;           /* set to stop serving */
    CVSERVELOG log;        /* each connection, refusal and error, one line (may be NULL) */
    void *argument;
    DWORD adminInterval;   /* milliseconds between runs of the administration requests; 0: never */
    char *address;         /* receives "host:port" served, once listening (may be NULL) */
    WORD addressCapacity;
    HANDLE ready;          /* set once listening (may be NULL) */
} CVSERVEOPTIONS;
/* Serves the databases of the data directory as the identity in use (the
 * server ID) until options->stop is set; returns with every connection and
 * database closed. */
CVAPI CVSTATUS ServeDatabases(const CVSERVEOPTIONS *options);

#endif
