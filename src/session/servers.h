/* Servers named by the administrator: "Local", list entries and remote
 * names, resolved into network paths and checked. */
#ifndef DRAVU_SESSION_SERVERS_H
#define DRAVU_SESSION_SERVERS_H

#include <windows.h>

#define SERVER_NAME_SIZE 256
#define SERVER_PATH_SIZE 256

/* name (SERVER_NAME_SIZE bytes) in/out; path out (SERVER_PATH_SIZE bytes)
 * or null; isLocal out. An empty name or "Local" means the local server:
 * with noLocalName set its name stays empty (the path then addresses the
 * local databases), otherwise the detected local server is used and the
 * name reads "Local" again when a path was wanted. Returns 0, 13143 (no
 * server installed) or 13165 (local server name unknown). */
WORD ResolveServer(char *name, char *path, DWORD *isLocal, BOOL noLocalName);
/* Resolves and, for a remote server, asks it whether it answers (13121 with
 * the client's text when not). Returns 1 when the server can be used;
 * status (may be null) receives what made it fail. */
int CheckServerAvailable(HWND owner, char *name, char *path, DWORD *isLocal, BOOL noLocalName, WORD *status);
/* The abbreviated name of the server installed here into name (257 bytes),
 * or empty. Returns 0, or 1 when the identity found is not a server
 * (13165 reported). */
int DetectLocalServer(char *name);
/* 1 when name is "Local" (text 13060) by the client's comparison. */
int IsLocalServerName(const char *name);

/* True when corvel.ini says a Corvel server is installed on this computer. */
bool LocalServerInstalled();

#endif
