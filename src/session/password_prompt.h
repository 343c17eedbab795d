/* How the client library gets the password of the identity in use: the
 * prompt hooks and the dialog "Enter Corvel Password". */
#ifndef DRAVU_SESSION_PASSWORD_PROMPT_H
#define DRAVU_SESSION_PASSWORD_PROMPT_H

#include <corvel.h>

/* Answers with the known administration password when the client accepts
 * it; otherwise asks the administrator in the dialog. Returns the record's
 * status word (0 = accepted). */
CVSTATUS PasswordPromptHook(CVPROMPTRECORD *record);
/* Answers with adminPassword only; a refused password is forgotten. */
CVSTATUS StoredPasswordHook(CVPROMPTRECORD *record);

/* Makes hook answer this thread's password prompts for the life of the
 * scope; the hook in place before is back once the last scope of any thread
 * has ended, on every path. Scopes nest and may run on several threads. */
struct PromptHookScope {
    explicit PromptHookScope(CVPROMPTHOOK hook);
    ~PromptHookScope();
    PromptHookScope(const PromptHookScope &) = delete;
    PromptHookScope &operator=(const PromptHookScope &) = delete;

private:
    CVPROMPTHOOK previous = nullptr; /* this thread's hook before the scope */
    bool installed = false;
};

#endif
