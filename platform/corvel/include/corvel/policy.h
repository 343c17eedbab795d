/* Corvel client library, policies in the directory.
 *
 * A policy document: "Form" "Policy", "FullName" the policy name,
 * "PolicyType" "Organizational" or "Explicit", "RegistrationSettings" the
 * name of its registration settings document. An organisational policy is
 * named by an asterisk, a slash and the abbreviated name of the certifier it
 * applies to (for "OU=Sales/O=Acme": asterisk, "/Sales/Acme"); a user under a
 * certifier without one of its own takes the nearest one above. Explicit
 * policies are named "/" + a name.
 *
 * A registration settings document: "Form" "PolicySettings", "Type"
 * "RegSets", "FullName" its name, and the settings: "CrtID" ("1" an ID is
 * created, "0" none), "IDStorage" ("File", "Directory" or "Both"),
 * "IDFileDirectory", "MailSystem" (a mail system code as text), "MailServer",
 * "MailTemplate", "MailFileDirectory", "InternetDomain", "CreateMailFile"
 * ("Now", "Later" or "None"). */
#ifndef CORVEL_POLICY_H
#define CORVEL_POLICY_H

#include "corvel/core.h"

/* The handle type of db.h (repeated so that this header stands alone). */
typedef DWORD CVNOTEHANDLE;

enum {
    CVERR_NO_SUCH_POLICY = 0x0460, /* no policy of this name in the directory */
    CVERR_POLICY_EXISTS = 0x0461   /* a policy or settings document of this name exists already */
};

#define CV_SETTINGS_REGISTRATION "RegSets"

/* The policies with registration settings on a server ("" = local): two
 * text lists (db.h layout, free with FreeMemory), explicit and
 * organisational. Both are made (possibly empty) on success. */
CVAPI CVSTATUS GetPolicyLists(const char *server, CVHANDLE *explicitList, CVHANDLE *orgList);

/* The organisational policy that applies to certifierName (any form:
 * "O=Acme", "Acme", "/Sales/Acme") among the entries of orgList, into out
 * (capacity 256). Nonzero when one was found. */
CVAPI WORD GetEffectivePolicyName(const char *certifierName, CVHANDLE orgList, char *out, WORD capacity);

/* The settings document of kind settingsKind ("RegSets") that applies to
 * userName: that of policyName when given and it has one, else that of the
 * user's organisational policy. *settings receives it open (the caller
 * closes it). 549 (CVERR_NO_POLICY_SETTINGS) when none applies. server and
 * view name the directory ("" = local; view "$Users"); the reserved
 * arguments are 0. */
CVAPI CVSTATUS GetEffectivePolicySettings(const char *server, const char *userName, const char *policyName,
                                          const char *server2, const char *view, DWORD reserved1,
                                          DWORD reserved2, const char *settingsKind, DWORD reserved3,
                                          DWORD reserved4, CVNOTEHANDLE *settings);

/* Creates an explicit policy policyName with a registration settings
 * document settingsName of sensible defaults (an ID in a file, a Corvel
 * mail file from "mail.vdt" on the local server, created now).
 * policyName2 is accepted for the caller's form and must equal policyName
 * or be NULL. CVERR_POLICY_EXISTS when either exists. */
CVAPI CVSTATUS CreateDefaultPolicy(const char *policyName, const char *server, const char *policyName2,
                                   const char *settingsName, DWORD reserved);

#endif
