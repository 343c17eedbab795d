/* Person, group and request documents of a test organisation, written and
 * read straight through the client library. */
#ifndef TESTS_SYNC_DIRECTORY_DOCUMENTS_H
#define TESTS_SYNC_DIRECTORY_DOCUMENTS_H

#include <corvel.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace sync_tests {

/* Item name -> values; one value is written as text, more as a text list. */
typedef std::map<std::string, std::vector<std::string>> Items;

inline CVNOTEID AddDocument(const char *database, const Items &items)
{
    CVDBHANDLE db = 0;
    CVNOTEHANDLE note = 0;
    EXPECT_EQ(0, OpenDatabase(database, &db));
    EXPECT_EQ(0, CreateDocument(db, &note));
    for (const auto &item : items) {
        std::string packed;
        for (const std::string &value : item.second)
            packed += value + '\0';
        WORD type = item.second.size() == 1 ? CV_TYPE_TEXT : CV_TYPE_TEXT_LIST;
        DWORD length = type == CV_TYPE_TEXT ? (DWORD)item.second[0].size() : (DWORD)packed.size();
        EXPECT_EQ(0, AppendItem(note, CV_ITEM_SUMMARY, item.first.c_str(), type, packed.data(), length))
            << item.first;
    }
    EXPECT_EQ(0, UpdateDocument(note, 0));
    CVNOTEID id = GetDocumentId(note);
    CloseDocument(note);
    CloseDatabase(db);
    return id;
}

inline CVNOTEID AddPerson(Items items)
{
    items["Form"] = {"Person"};
    items["Type"] = {"Person"};
    return AddDocument("names.vdb", items);
}

inline CVNOTEID AddGroup(const std::string &name, const std::vector<std::string> &members)
{
    Items items = {{"Form", {"Group"}}, {"Type", {"Group"}}, {"ListName", {name}}, {"GroupType", {"0"}}};
    if (!members.empty())
        items["Members"] = members;
    return AddDocument("names.vdb", items);
}

/* Every text item of a document, by name (a list's entries separately);
 * empty when the document is not there. */
inline Items ReadDocument(const char *database, CVNOTEID id)
{
    Items items;
    CVDBHANDLE db = 0;
    if (OpenDatabase(database, &db) != 0)
        return items;
    CVNOTEHANDLE note = 0;
    if (OpenDocument(db, id, 0, &note) == 0) {
        char name[256];
        for (WORD i = 0; GetItemName(note, i, name, sizeof name) == 0; ++i) {
            std::vector<std::string> &values = items[name];
            WORD count = GetTextListCount(note, name);
            for (WORD v = 0; v < count; ++v) {
                char value[1024] = "";
                GetTextListEntry(note, name, v, value, sizeof value);
                values.push_back(value);
            }
            if (count == 0)
                values.push_back("");
        }
        CloseDocument(note);
    }
    CloseDatabase(db);
    return items;
}

inline bool DocumentExists(const char *database, CVNOTEID id)
{
    return !ReadDocument(database, id).empty();
}

inline std::vector<CVNOTEID> DocumentIds(const char *database)
{
    std::vector<CVNOTEID> ids;
    CVDBHANDLE db = 0;
    if (OpenDatabase(database, &db) != 0)
        return ids;
    ForEachDocument(db, CV_NOTE_CLASS_DOCUMENT,
                    [](CVNOTEID id, WORD, void *argument) -> BOOL {
                        static_cast<std::vector<CVNOTEID> *>(argument)->push_back(id);
                        return TRUE;
                    },
                    &ids);
    CloseDatabase(db);
    return ids;
}

/* The administration requests filed, oldest first. */
inline std::vector<Items> Requests()
{
    std::vector<Items> requests;
    for (CVNOTEID id : DocumentIds("admin4.vdb"))
        requests.push_back(ReadDocument("admin4.vdb", id));
    return requests;
}

/* A request's text, "(absent)" when it has no such item. */
inline std::string Value(const Items &items, const std::string &name)
{
    auto found = items.find(name);
    return found == items.end() || found->second.empty() ? "(absent)" : found->second[0];
}

/* Whether the signed request verifies, and by whom it was signed. */
inline std::string RequestSigner(CVNOTEID id)
{
    CVDBHANDLE db = 0;
    CVNOTEHANDLE note = 0;
    std::string signer = "(none)";
    if (OpenDatabase("admin4.vdb", &db) == 0 && OpenDocument(db, id, 0, &note) == 0) {
        char name[256] = "";
        if (VerifyDocumentSignature(note, name, sizeof name) == 0)
            signer = name;
        CloseDocument(note);
    }
    if (db)
        CloseDatabase(db);
    return signer;
}

} // namespace sync_tests

#endif
