// The file layer a lookup's own connections open the directory through.
#ifndef CORVEL_LOOKUP_VFS_H
#define CORVEL_LOOKUP_VFS_H

// The name to open a lookup's connection under (sqlite3_open_v2's zVfs);
// NULL, for SQLite's own, if it could not be set up.
const char *LookupVfsName();

#endif
