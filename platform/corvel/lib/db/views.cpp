// The directory views: which keys a document contributes to which view.
#include "db/store.h"

namespace {

// One row ties a form to a view and names the items whose text becomes its keys. ViewKeysOf walks
// the rows to collect folded keys, CanonicalView turns a caller's spelling into the row's, and
// ViewMatches looks up notes by view and key.
struct ViewRule {
    const char *view;
    const char *form;
    const char *items[4];
    bool hierarchical[4]; // also keyed by abbreviated form and common name
};

// Rows with fewer than four items end in null pointers, which stop the item loop in ViewKeysOf. A
// flag belongs to the item at the same index.
const ViewRule kViews[] = {
    {"($Users)", "Person", {"FullName", "ShortName", "LastName", "InternetAddress"}, {true, false, false, false}},
    {"($RegisterGroups)", "Group", {"ListName"}, {false}},
    {"$Certifiers", "Certifier", {"IssuedTo"}, {false}},
    {"($Servers)", "Server", {"ServerName"}, {true}},
};

std::string FirstText(const Document &doc, const char *name) {
    for (const Item &it : doc.items)
        if (CompareNames(it.name.c_str(), name, TRUE) == 0 && !it.values.empty() &&
            (it.type == CV_TYPE_TEXT || it.type == CV_TYPE_TEXT_LIST))
            return it.values[0];
    return std::string();
}

} // namespace

std::string CanonicalView(const char *view) {
    if (!view) return std::string();
    std::string v = view;
    for (const ViewRule &r : kViews) {
        std::string bare = r.view;
        // "($Users)" has 8 characters, so substr(1, 6) leaves "$Users"; "$Certifiers" has no
        // bracket and stays as it is.
        if (bare.front() == '(') bare = bare.substr(1, bare.size() - 2);
        if (CompareNames(v.c_str(), r.view, TRUE) == 0 || CompareNames(v.c_str(), bare.c_str(), TRUE) == 0)
            return r.view;
    }
    return std::string();
}

void ViewKeysOf(const Document &doc, std::vector<std::pair<std::string, std::string>> &keys) {
    keys.clear();
    std::string form = FirstText(doc, "Form");
    if (form.empty()) form = FirstText(doc, "Type");
    for (const ViewRule &r : kViews) {
        if (CompareNames(form.c_str(), r.form, TRUE) != 0) continue;
        for (size_t i = 0; i < 4 && r.items[i]; i++) {
            for (const Item &it : doc.items) {
                if (CompareNames(it.name.c_str(), r.items[i], TRUE) != 0) continue;
                if (it.type != CV_TYPE_TEXT && it.type != CV_TYPE_TEXT_LIST) continue;
                for (const std::string &v : it.values) {
                    if (v.empty()) continue;
                    keys.push_back({r.view, FoldCase(v)});
                    // When abbreviation changes nothing and the name has no slash, the same key
                    // goes in three times; the list may hold duplicates.
                    if (r.hierarchical[i]) {
                        keys.push_back({r.view, FoldCase(Abbreviated(v))});
                        keys.push_back({r.view, FoldCase(CommonName(v))});
                    }
                }
            }
        }
    }
}

CVSTATUS ViewMatches(Database *db, const std::string &view, const std::string &key, std::vector<CVNOTEID> &notes) {
    notes.clear();
    Statement st(db->sql, "SELECT note FROM viewkeys WHERE view = ?1 AND key = ?2 ORDER BY note");
    if (!st.ok()) return SqlStatus(st.rc);
    st.bind(1, view);
    // Folded as ViewKeysOf folds its keys; changing one side alone would lose matches. The view is
    // bound as given, so pass CanonicalView's spelling.
    st.bind(2, FoldCase(key));
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) notes.push_back((CVNOTEID)st.number(0));
    // No match is success with an empty list; after an error, notes may hold the rows read so far.
    return rc == SQLITE_DONE ? 0 : SqlStatus(rc);
}
