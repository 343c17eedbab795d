// The file layer a lookup's own connections open the directory through.
#ifndef CORVEL_LOOKUP_VFS_H
#define CORVEL_LOOKUP_VFS_H

// The name to open a lookup's connection under (sqlite3_open_v2's zVfs);
// NULL, for SQLite's own, if it could not be set up.
const char *LookupVfsName();

// While one lives, the database file that a connection of the layer opens
// on this thread is opened without sharing if nobody else has it open, and
// else with SQLite's sharing. Opened(): whether the latest was unshared,
// which makes the connection the only one that can read or lock the file.
struct UnsharedOpening {
    explicit UnsharedOpening(bool wanted);
    ~UnsharedOpening();
    UnsharedOpening(const UnsharedOpening &) = delete;
    UnsharedOpening &operator=(const UnsharedOpening &) = delete;
    bool Opened() const;
};

#endif
