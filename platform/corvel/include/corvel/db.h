/* Corvel client library, databases, documents, items and text lists.
 *
 * A database is a .vdb (or template .vdt) file in the library's own format.
 * A path is relative to the data directory, absolute, or a network path
 * "Server!!file" (the local server's own name reaches the data directory).
 * Each database has an access control list; the identity in use (see id.h)
 * is matched by name, else the entry "-Default-", else it has no access.
 *
 * A document is read whole when it is opened and written whole, in one
 * transaction, by UpdateDocument: a failed update leaves the stored document
 * as it was, and readers never see half a document. */
#ifndef CORVEL_DB_H
#define CORVEL_DB_H

#include "corvel/core.h"
#include "corvel/dates.h"

typedef DWORD CVDBHANDLE;   /* an open database; 0 = none */
typedef DWORD CVNOTEHANDLE; /* an open document; 0 = none */
typedef DWORD CVNOTEID;     /* a document's note identifier within its database; 0 = none */

enum {
    CVERR_INVALID_HANDLE = 0x0410,  /* not an open database, document, list or context */
    CVERR_FILE_EXISTS = 0x0411,     /* the database to create exists already */
    CVERR_INVALID_PATH = 0x0412,    /* the path has characters a file name cannot hold */
    CVERR_NOTE_NOT_FOUND = 0x0413,  /* no document with this note identifier */
    CVERR_DATABASE_IO = 0x0414,     /* the database could not be read or written */
    CVERR_ITEM_TOO_LARGE = 0x0415,  /* an item value exceeds the largest item */
    CVERR_NO_SUCH_ITEM = 0x0416,    /* the document has no item of this name */
    CVERR_NO_MORE_ENTRIES = 0x0417, /* past the last entry of a list */
    CVERR_NOT_ENCRYPTABLE = 0x0418, /* sealed items need an identity with its keys */
    CVERR_RESERVED_NAME = 0x0419    /* a path step is a Windows device name (CON, NUL, COM1, LPT1 ...) */
};

/* Data types of items. */
#define CV_TYPE_RAW 0x0000       /* bytes */
#define CV_TYPE_NUMBER 0x0300    /* a double (8 bytes) */
#define CV_TYPE_TIME 0x0400      /* a CVTIMEDATE (8 bytes) */
#define CV_TYPE_TEXT 0x0500      /* text in the client character set */
#define CV_TYPE_TEXT_LIST 0x0501 /* text list; AppendItem value: entries each zero-terminated */
#define CV_TYPE_SEALED 0x7F00    /* an encrypted item as stored (read back through the text calls) */

/* Item flags (the others are kept as given). */
#define CV_ITEM_SIGN 0x0001    /* covered by the document's signature */
#define CV_ITEM_SEAL 0x0002    /* encrypted by EncryptDocument */
#define CV_ITEM_SUMMARY 0x0004 /* shown in views */

/* Document classes. */
#define CV_NOTE_CLASS_DOCUMENT 0x0001
#define CV_NOTE_CLASS_INFO 0x0002
#define CV_NOTE_CLASS_FORM 0x0004
#define CV_NOTE_CLASS_VIEW 0x0008
#define CV_NOTE_CLASS_ALL 0x7FFF

/* Access levels and flags of the access control list. */
#define CV_ACCESS_NONE 0
#define CV_ACCESS_DEPOSITOR 1 /* create documents, read none */
#define CV_ACCESS_READER 2
#define CV_ACCESS_AUTHOR 3   /* read, create documents */
#define CV_ACCESS_EDITOR 4   /* read, create and change any document */
#define CV_ACCESS_DESIGNER 5
#define CV_ACCESS_MANAGER 6  /* everything, and change the access list */
#define CV_ACL_DELETE 0x0001 /* may delete documents */
#define CV_ACL_DEFAULT_ENTRY "-Default-"

/* Database information: CV_DBINFO_SIZE bytes of text fields separated by
 * line feeds; field 0 is the title. */
#define CV_DBINFO_SIZE 128
#define CV_INFO_TITLE 0
#define CV_INFO_CATEGORIES 1
#define CV_INFO_CLASS 2
#define CV_INFO_DESIGN_CLASS 3

/* ---- Databases ----------------------------------------------------------- */

/* 259 when the file does not exist, 5975 when it is not a database (or is
 * damaged), 582 when the identity in use has no access, 6452 for a remote
 * server that does not answer, 6453 for a connection broken in the call,
 * CVERR_NOT_A_SERVER for a name that is no server this client knows,
 * CVERR_INVALID_PATH for characters a file name cannot hold,
 * CVERR_NOT_INITIALIZED before InitializeClient. */
CVAPI CVSTATUS OpenDatabase(const char *path, CVDBHANDLE *db);
/* As OpenDatabase; options (e.g. 0x2000, shared directory use) are accepted
 * and need nothing more from this library. */
CVAPI CVSTATUS OpenDatabaseWithOptions(const char *path, WORD options, CVDBHANDLE *db);
CVAPI CVSTATUS CloseDatabase(CVDBHANDLE db);
/* Creates an empty database. The identity in use becomes its manager (with
 * delete); "-Default-" gets no access. CVERR_FILE_EXISTS when it exists. */
CVAPI CVSTATUS CreateDatabaseFile(const char *path, WORD databaseClass, DWORD flags);
/* A new database at to, local, holding the local database from as it is
 * committed now (the identity in use needs read access to it).
 * CVERR_FILE_EXISTS when to exists. */
CVAPI CVSTATUS CopyDatabaseFile(const char *from, const char *to);
/* Copies the documents of the classes in classMask, changed since *since (or
 * all when since is NULL or zero) from source into dest as new documents.
 * options are accepted. */
CVAPI CVSTATUS CopyDatabaseEntries(CVDBHANDLE source, CVDBHANDLE dest, WORD classMask, DWORD options,
                                   const CVTIMEDATE *since);
/* Gives dest the template's access control list (the entries of source that
 * dest does not have yet). reserved1 and reserved2 must be 0. */
CVAPI CVSTATUS CopyTemplateData(CVDBHANDLE source, CVDBHANDLE dest, DWORD reserved1, DWORD reserved2);
/* info receives CV_DBINFO_SIZE bytes. */
CVAPI CVSTATUS GetDatabaseInfo(CVDBHANDLE db, char *info);
CVAPI CVSTATUS SetDatabaseInfo(CVDBHANDLE db, const char *info);
/* Field `field` of an information buffer into out (capacity); returns its length. */
CVAPI WORD GetInfoField(const char *info, WORD field, char *out, WORD capacity);
/* Replaces field `field` of the buffer; CVERR_BUFFER_TOO_SMALL when the
 * result would not fit CV_DBINFO_SIZE bytes (the buffer is then unchanged). */
CVAPI CVSTATUS SetInfoField(char *info, WORD field, const char *value);
/* The identity in use's access to db. */
CVAPI CVSTATUS GetDatabaseAccess(CVDBHANDLE db, WORD *level, WORD *flags);
/* Sets (level CV_ACCESS_NONE and flags 0 included) the entry for name;
 * needs manager access (else 587). */
CVAPI CVSTATUS SetAccessEntry(CVDBHANDLE db, const char *name, WORD level, WORD flags);
/* Number of documents of the classes in classMask. */
CVAPI CVSTATUS CountDocuments(CVDBHANDLE db, WORD classMask, DWORD *count);
/* Calls visit for every document of the classes in classMask in note
 * identifier order; visit returns FALSE to stop. */
typedef BOOL (*CVNOTEVISITOR)(CVNOTEID id, WORD noteClass, void *argument);
CVAPI CVSTATUS ForEachDocument(CVDBHANDLE db, WORD classMask, CVNOTEVISITOR visit, void *argument);

/* ---- Documents ----------------------------------------------------------- */

/* A new document of class CV_NOTE_CLASS_DOCUMENT; it is stored at its first UpdateDocument. */
CVAPI CVSTATUS CreateDocument(CVDBHANDLE db, CVNOTEHANDLE *note);
/* flags: 0. CVERR_NOTE_NOT_FOUND for an unknown identifier. */
CVAPI CVSTATUS OpenDocument(CVDBHANDLE db, CVNOTEID id, WORD flags, CVNOTEHANDLE *note);
/* Writes the whole document in one transaction. 587 when the identity may
 * not create (new document) or change (existing one) documents. */
CVAPI CVSTATUS UpdateDocument(CVNOTEHANDLE note, WORD flags);
CVAPI CVSTATUS CloseDocument(CVNOTEHANDLE note);
/* 6424 when the identity may not delete documents. */
CVAPI CVSTATUS DeleteDocument(CVDBHANDLE db, CVNOTEID id, WORD flags);
/* The note identifier (0 until the document is first stored) and class. */
CVAPI CVNOTEID GetDocumentId(CVNOTEHANDLE note);
CVAPI CVSTATUS SetDocumentClass(CVNOTEHANDLE note, WORD noteClass);
/* An encrypted copy of note in a new document handle: every item flagged
 * CV_ITEM_SEAL is sealed with the keys of the identity in use (its password
 * is asked for through the prompt hook when needed). Only that identity can
 * read the sealed items back; for anyone else they read as absent. Saving
 * the copy stores it in place of the original. options: 1. */
CVAPI CVSTATUS EncryptDocument(CVNOTEHANDLE note, WORD options, CVNOTEHANDLE *encrypted);
/* Our documents are always held whole; these only check the handle. */
CVAPI CVSTATUS ExpandDocument(CVNOTEHANDLE note);
CVAPI CVSTATUS ContractDocument(CVNOTEHANDLE note);
/* Signs the items flagged CV_ITEM_SIGN (all items when itemCount is 0xFFFF)
 * with the identity in use: items "$Signer" and "$Signature". Each signing
 * first gives the document a new signed identity (CV_SIGNED_ID_ITEM, 32 hex
 * digits) and signing time (CV_SIGNED_TIME_ITEM, as text). Item names
 * compare without regard to case, as everywhere. */
#define CV_SIGNED_ID_ITEM "$SignedId"
#define CV_SIGNED_TIME_ITEM "$SignedTime"
CVAPI CVSTATUS SignDocument(CVNOTEHANDLE note, DWORD reserved1, DWORD reserved2, WORD itemCount, DWORD reserved3);
/* 0 when the signature is intact; signer (may be NULL) gets the signer's name. */
CVAPI CVSTATUS VerifyDocumentSignature(CVNOTEHANDLE note, char *signer, WORD capacity);

/* ---- Items ---------------------------------------------------------------- */

/* Replaces the item with one text value of length bytes (CV_TEXT_TERMINATED:
 * up to the terminator). */
CVAPI CVSTATUS SetTextItem(CVNOTEHANDLE note, const char *name, const char *text, WORD length);
/* Replaces the item with a text list of one entry. */
CVAPI CVSTATUS SetTextListItem(CVNOTEHANDLE note, const char *name, const char *text, WORD length);
/* Adds (or replaces) an item with the given flags and data type; for
 * CV_TYPE_TEXT_LIST value holds the entries each zero-terminated. */
CVAPI CVSTATUS AppendItem(CVNOTEHANDLE note, WORD flags, const char *name, WORD type, const void *value,
                          DWORD length);
/* Adds an entry to a text item (creating it). Without allowDuplicates an
 * entry already there (letter case counts) is not added again. */
CVAPI CVSTATUS AppendTextListEntry(CVNOTEHANDLE note, const char *name, const char *text, WORD length,
                                   BOOL allowDuplicates);
/* The item as text: a list's entries are joined with ";". Returns the
 * length written (0 when absent); out is always terminated. */
CVAPI WORD GetTextItem(CVNOTEHANDLE note, const char *name, char *out, WORD capacity);
/* Entry `index` (from 0) of a text item; returns its length, 0 when absent. */
CVAPI WORD GetTextListEntry(CVNOTEHANDLE note, const char *name, WORD index, char *out, WORD capacity);
CVAPI WORD GetTextListCount(CVNOTEHANDLE note, const char *name);
CVAPI BOOL HasItem(CVNOTEHANDLE note, const char *name);
CVAPI CVSTATUS GetItemInfo(CVNOTEHANDLE note, const char *name, WORD *type, WORD *flags);
CVAPI CVSTATUS DeleteItem(CVNOTEHANDLE note, const char *name);
/* The i-th item's name (from 0); CVERR_NO_MORE_ENTRIES past the last. */
CVAPI CVSTATUS GetItemName(CVNOTEHANDLE note, WORD index, char *out, WORD capacity);

/* ---- Text lists (movable memory blocks) -----------------------------------
 * Layout: 16-bit entry count, one 16-bit length per entry, then the entries
 * one after another without terminators. Free with FreeMemory. */

CVAPI CVSTATUS CreateTextList(CVHANDLE *list);
/* Adds `count` entries packed each zero-terminated in `entries`. The block
 * may move: *list is replaced (and the old one freed) on success, and left
 * as it was on failure. */
CVAPI CVSTATUS AddTextListEntries(CVHANDLE *list, const char *entries, WORD count);
CVAPI WORD CountListEntries(CVHANDLE list);
/* Returns the entry's length; 0 and an empty out past the last. */
CVAPI WORD GetListEntry(CVHANDLE list, WORD index, char *out, WORD capacity);

#endif
