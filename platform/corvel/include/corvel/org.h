/* Corvel client library: building a new organisation in a folder, used by
 * "corvel init" and by the tests' fixtures.
 *
 * Creates in `folder` (made when missing):
 *   corvel.ini        Directory, KitType=2, KeyFileName (administrator),
 *                     ServerKeyFileName, CertifierIDFile, PasswordDigestKey
 *                     (and InternetDomain when given)
 *   data\             the data directory:
 *     cert.id server.id admin.id   the three IDs, with the passwords given
 *     names.vdb       directory: certifier, server and administrator documents
 *     admin4.vdb      administration requests
 *     adminp.vdb      the administration process's record of requests (no default access)
 *     certlog.vdb     certification log
 *     pubnames.vdt    directory template
 *     mail.vdt        mail file template
 *     NTSync45.vdt    password store template
 *     mail\  ids\people\            empty folders
 * Names: certifier "O=<organisation>", server "CN=<server>/O=<organisation>",
 * administrator "CN=<admin>/O=<organisation>" (short name `adminShortName`).
 * The administrator and server are managers (with delete) of every
 * database; "-Default-" reads the directory and templates.
 * Nothing is written over an existing corvel.ini (CVERR_FILE_EXISTS). */
#ifndef CORVEL_ORG_H
#define CORVEL_ORG_H

#include "corvel/core.h"

typedef struct CVORGOPTIONS {
    const char *folder;            /* absolute */
    const char *organisation;      /* e.g. "Acme" */
    const char *serverName;        /* common name, e.g. "Srv1" */
    const char *adminName;         /* common name, e.g. "Admin User" */
    const char *adminShortName;    /* e.g. "admin"; NULL: none */
    const char *certifierPassword; /* never NULL; may be empty */
    const char *serverPassword;
    const char *adminPassword;
    DWORD iterations;              /* key derivation of the IDs; 0: the library's default */
    const char *internetDomain;    /* e.g. "acme.example": "InternetDomain" of corvel.ini and the server document; NULL: none */
    DWORD minimumIterations;       /* floor of the key derivation of the organisation's IDs, kept as
                                      "IdMinimumIterations" in corvel.ini; 0: CV_ID_DEFAULT_FLOOR
                                      (never below CV_ID_LEAST_ITERATIONS) */
    WORD minimumPasswordLength;    /* characters of the certifier's and administrator's passwords, and of
                                      the server's unless it has none (a server that starts unattended);
                                      0: CV_ORG_DEFAULT_PASSWORD_LENGTH */
} CVORGOPTIONS;
#define CV_ORG_DEFAULT_PASSWORD_LENGTH 8

/* Works before InitializeClient; leaves the client's settings untouched.
 * CVERR_ID_PASSWORD_TOO_SHORT and CVERR_ID_ITERATIONS before anything is made. */
CVAPI CVSTATUS CreateOrganisation(const CVORGOPTIONS *options);

#endif
