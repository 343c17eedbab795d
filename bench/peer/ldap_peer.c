/* The peer reference of the store benchmark: a native client of an LDAP
 * server on loopback (started by scripts/bench-peer) doing what the store
 * benchmark does through the client library: an indexed lookup of one
 * person on a connection kept open and on a new connection each, durable
 * adds of person entries, and one modify that adds 1,000 group members.
 * Prints NAME=VALUE lines for the Windows benchmark to print beside its own.
 *   ldap_peer URI BASE PERSONS BINDDN PASSWORD-FILE */
#define LDAP_DEPRECATED 0
#include <ldap.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Monotonic time in seconds, so a change to the wall clock cannot distort an interval. Only
   differences between two calls mean anything. */
static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Ascending order for qsort. Comparing instead of subtracting matters because a difference such as
   0.3 would become 0 as an int. */
static int CompareDoubles(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

/* With NULL for dn and password this makes an anonymous bind with an empty credential. The caller
   owns the returned handle and releases it with ldap_unbind_ext_s. */
static LDAP *Connect(const char *uri, const char *dn, const char *password) {
    LDAP *ld = NULL;
    int version = LDAP_VERSION3;
    if (ldap_initialize(&ld, uri) != LDAP_SUCCESS) return NULL;
    /* Set before the bind, because the bind request carries the protocol version. */
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    struct berval cred = {password ? strlen(password) : 0, (char *)password};
    if (ldap_sasl_bind_s(ld, dn, LDAP_SASL_SIMPLE, &cred, NULL, NULL, NULL) != LDAP_SUCCESS) {
        /* A failed bind still leaves an allocated handle, which this call frees. */
        ldap_unbind_ext_s(ld, NULL, NULL);
        return NULL;
    }
    return ld;
}

/* One person by its uid (an equality index), three attributes. */
static int Lookup(LDAP *ld, const char *base, unsigned i) {
    char filter[64];
    snprintf(filter, sizeof filter, "(uid=p%u)", i);
    char *attrs[] = {"cn", "uid", "sn", NULL};
    LDAPMessage *result = NULL;
    int rc = ldap_search_ext_s(ld, base, LDAP_SCOPE_SUBTREE, filter, attrs, 0, NULL, NULL, NULL, 0, &result);
    int found = rc == LDAP_SUCCESS ? ldap_count_entries(ld, result) : -1;
    /* A failed search can also hand back a message, so it is freed whatever rc says. */
    if (result) ldap_msgfree(result);
    /* Exactly one entry counts as success; no match, several matches and a failed search (-1) all
       give 0. */
    return found == 1;
}

int main(int argc, char **argv) {
    if (argc != 6) return fprintf(stderr, "usage: ldap_peer URI BASE PERSONS BINDDN PASSWORD-FILE\n"), 2;
    const char *uri = argv[1], *base = argv[2], *bindDn = argv[4];
    unsigned persons = (unsigned)strtoul(argv[3], NULL, 10);
    char password[128] = "";
    FILE *pf = fopen(argv[5], "r");
    if (!pf || !fgets(password, sizeof password, pf)) return fprintf(stderr, "ldap_peer: no password file\n"), 1;
    fclose(pf);
    /* Cuts the line end off, as it would otherwise be sent as part of the password: "abc\r\n" is
       cut at index 3. */
    password[strcspn(password, "\r\n")] = 0;
    /* A fixed seed makes runs with the same C library and PERSONS look up the same people in the
       same order. */
    srand(12345);

    LDAP *ld = Connect(uri, NULL, NULL);
    if (!ld) return fprintf(stderr, "ldap_peer: cannot connect to %s\n", uri), 1;
    enum { kLookups = 20000, kOpens = 500, kAdds = 2000, kMembers = 1000 };
    static double times[kLookups];
    /* These results are ignored; the lookups only warm up the server and the connection before
       timing. */
    for (unsigned i = 0; i < 2000; i++) Lookup(ld, base, (unsigned)rand() % persons); /* warm */
    for (unsigned i = 0; i < kLookups; i++) {
        /* Picked before the clock starts, so the random number is not timed. Entries p0 to
           p(PERSONS-1) must exist, since one miss ends the run. */
        unsigned who = (unsigned)rand() % persons;
        double start = Now();
        if (!Lookup(ld, base, who)) return fprintf(stderr, "ldap_peer: p%u not found\n", who), 1;
        times[i] = (Now() - start) * 1e6;
    }
    qsort(times, kLookups, sizeof times[0], CompareDoubles);
    /* After the sort the median is times[10000] and the 99th percentile times[19800]. */
    printf("PEER_LOOKUP_US=%.1f\nPEER_LOOKUP_P99_US=%.1f\n", times[kLookups / 2], times[kLookups * 99 / 100]);

    for (unsigned i = 0; i < kOpens; i++) {
        /* The clock covers connecting, binding, the lookup and the unbind below. */
        double start = Now();
        LDAP *fresh = Connect(uri, NULL, NULL);
        if (!fresh || !Lookup(fresh, base, (unsigned)rand() % persons)) return fprintf(stderr, "ldap_peer: fresh lookup\n"), 1;
        ldap_unbind_ext_s(fresh, NULL, NULL);
        times[i] = (Now() - start) * 1e6;
    }
    /* Sorts only the 500 new samples; the slots after them still hold times of the first loop. */
    qsort(times, kOpens, sizeof times[0], CompareDoubles);
    printf("PEER_OPEN_LOOKUP_US=%.1f\n", times[kOpens / 2]);
    ldap_unbind_ext_s(ld, NULL, NULL);

    LDAP *admin = Connect(uri, bindDn, password);
    /* The password is needed only for the bind, so it is wiped before the result is checked and is
       gone on both paths. */
    memset(password, 0, sizeof password);
    if (!admin) return fprintf(stderr, "ldap_peer: cannot bind as %s\n", bindDn), 1;
    double start = Now();
    /* The names are the same in every run, so the directory must not yet hold added0 to added1999:
       adding an existing entry fails and ends the run. */
    for (unsigned i = 0; i < kAdds; i++) {
        char dn[128], uid[32], cn[64];
        snprintf(uid, sizeof uid, "added%u", i);
        snprintf(cn, sizeof cn, "Added %u Person", i);
        snprintf(dn, sizeof dn, "uid=%s,%s", uid, base);
        char *classes[] = {"inetOrgPerson", NULL}, *cns[] = {cn, NULL}, *sns[] = {"Person", NULL}, *uids[] = {uid, NULL};
        /* The inner braces fill the first member of the value union, the string list, which is the
           form read when LDAP_MOD_BVALUES is not set. */
        LDAPMod oc = {LDAP_MOD_ADD, "objectClass", {classes}}, c = {LDAP_MOD_ADD, "cn", {cns}},
                s = {LDAP_MOD_ADD, "sn", {sns}}, u = {LDAP_MOD_ADD, "uid", {uids}};
        LDAPMod *mods[] = {&oc, &c, &s, &u, NULL};
        if (ldap_add_ext_s(admin, dn, mods, NULL, NULL) != LDAP_SUCCESS) return fprintf(stderr, "ldap_peer: add %s\n", dn), 1;
    }
    printf("PEER_ADDS_PER_S=%.0f\n", kAdds / (Now() - start));

    static char memberText[kMembers][64];
    static char *members[kMembers + 1];
    /* Fills slots 0 to 999. Slot 1000 stays NULL because the array is static, and that ends the
       value list. */
    for (unsigned i = 0; i < kMembers; i++) {
        snprintf(memberText[i], sizeof memberText[i], "uid=p%u,%s", i, base);
        members[i] = memberText[i];
    }
    char groupDn[128];
    snprintf(groupDn, sizeof groupDn, "cn=bench-group,%s", base);
    /* One modification carries all 1,000 values. The group must exist and hold none of them, or
       the server refuses the whole request. */
    LDAPMod add = {LDAP_MOD_ADD, "member", {members}};
    LDAPMod *mods[] = {&add, NULL};
    start = Now();
    if (ldap_modify_ext_s(admin, groupDn, mods, NULL, NULL) != LDAP_SUCCESS) return fprintf(stderr, "ldap_peer: modify\n"), 1;
    printf("PEER_MODIFY_1000_MS=%.2f\n", (Now() - start) * 1e3);
    ldap_unbind_ext_s(admin, NULL, NULL);
    return 0;
}
