// Text list appends: one document's list grown one AppendTextListEntry at
// a time (duplicates refused, as a group's members are added), at 1,000,
// 10,000 and 50,000 entries, each figure printed beside its floor:
//   floor: the same entries appended in the same process to a bare
//          std::vector<std::string> that refuses duplicates through a
//          std::unordered_set, the least an in-memory list of this kind costs.
// The growth line compares the largest list with the smallest; linear cost
// grows with the entry count.
#include "bench_organisation.h"
#include "bench_support.h"
#include "corvel.h"
#include <stdio.h>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Entry i: names in several scripts, short enough that 50,000 of them stay
// within the largest item.
std::string Entry(unsigned i) {
    static const char *const kFirst[] = {"\xC5\x81ukasz", "J\xC3\xBCrgen", "\xE5\xB1\xB1\xE7\x94\xB0",
                                         "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF"}; // Łukasz, Jürgen, 山田, محمد
    return std::string(kFirst[i % 4]) + " " + std::to_string(i);
}

struct Figures {
    unsigned entries = 0;
    double appendMs = 0, writeMs = 0, floorMs = 0;
};

bool Measure(CVDBHANDLE db, unsigned entries, Figures &f) {
    f.entries = entries;
    std::vector<std::string> texts;
    for (unsigned i = 0; i < entries; i++) texts.push_back(Entry(i));
    CVNOTEHANDLE note;
    if (CreateDocument(db, &note)) return false;
    SetTextItem(note, "Form", "Group", CV_TEXT_TERMINATED);
    double start = Seconds();
    bool ok = true;
    for (unsigned i = 0; ok && i < entries; i++)
        ok = AppendTextListEntry(note, "Members", texts[i].c_str(), CV_TEXT_TERMINATED, FALSE) == 0;
    f.appendMs = (Seconds() - start) * 1e3;
    ok = ok && GetTextListCount(note, "Members") == entries;
    start = Seconds();
    ok = ok && UpdateDocument(note, 0) == 0;
    f.writeMs = (Seconds() - start) * 1e3;
    CloseDocument(note);
    if (!ok) return false;

    start = Seconds();
    std::vector<std::string> list;
    std::unordered_set<std::string> seen;
    for (unsigned i = 0; i < entries; i++)
        if (seen.insert(texts[i]).second) list.push_back(texts[i]);
    f.floorMs = (Seconds() - start) * 1e3;
    return list.size() == entries;
}

} // namespace

int main() {
    WorkFolder folder("cvtextlistbench");
    std::string orgFolder = folder.path + "\\org";
    if (!StartBenchOrganisation(orgFolder)) return 1;
    CVDBHANDLE db;
    if (OpenDatabase("names.vdb", &db)) return fprintf(stderr, "open failed\n"), 1;

    std::vector<Figures> sizes;
    for (unsigned entries : {1000u, 10000u, 50000u}) {
        Figures f;
        if (!Measure(db, entries, f)) return fprintf(stderr, "text list of %u entries failed\n", entries), 1;
        printf("text list, %u entries appended one by one (duplicates refused): %.2f ms, %.2f us/entry; "
               "then written: %.2f ms\n",
               entries, f.appendMs, f.appendMs * 1e3 / entries, f.writeMs);
        printf("    floor (bare vector + hash set): %.2f ms -> product/floor %s\n", f.floorMs,
               Ratio(f.appendMs, f.floorMs).c_str());
        fflush(stdout);
        sizes.push_back(f);
    }
    const Figures &a = sizes.front(), &b = sizes.back();
    printf("growth: %u -> %u entries (x%.0f): appends x%.1f, floor x%.1f (linear would be x%.0f)\n", a.entries,
           b.entries, (double)b.entries / a.entries, b.appendMs / a.appendMs, b.floorMs / a.floorMs,
           (double)b.entries / a.entries);
    CloseDatabase(db);
    TerminateClient();
    return 0;
}
