#include "compare/report_csv.h"

#include "compare/report_texts.h"
#include "res/resource.h"

namespace {

/* A field quoted when it holds a separator, quote or line break; a leading
 * character a spreadsheet would take for a formula is kept as text. */
void AppendField(std::string &out, const std::string &field)
{
    bool formula = !field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@');
    bool quoted = formula || field.find_first_of(",\"\r\n") != std::string::npos;
    if (!quoted) {
        out += field;
        return;
    }
    out += '"';
    if (formula)
        out += '\'';
    for (char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void AppendRow(std::string &out, std::initializer_list<std::string> fields)
{
    bool first = true;
    for (const std::string &field : fields) {
        if (!first)
            out += ',';
        AppendField(out, field);
        first = false;
    }
    out += "\r\n";
}

} // namespace

bool WriteReportCsv(const CompareReport &report, const WCHAR *ntServer, const WCHAR *path)
{
    std::string out = "\xEF\xBB\xBF";
    AppendRow(out, {ReportString(IDS_COMPARE_NOTICE)});
    AppendRow(out, {SummaryText(report, ntServer)});
    AppendRow(out, {ReportString(IDS_COMPARE_COLUMN_FIRST), ReportString(IDS_COMPARE_COLUMN_FIRST + 1),
                    ReportString(IDS_COMPARE_COLUMN_FIRST + 2), ReportString(IDS_COMPARE_COLUMN_FIRST + 3),
                    ReportString(IDS_COMPARE_COLUMN_FIRST + 4)});
    for (const Difference &d : report.differences)
        AppendRow(out, {ColumnText(d, ColumnKind), ColumnText(d, ColumnNtAccount), ColumnText(d, ColumnCorvelName),
                        ColumnText(d, ColumnDifference), ColumnText(d, ColumnAction)});
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, out.data(), (DWORD)out.size(), &written, nullptr) && written == out.size();
    CloseHandle(file);
    if (!ok)
        DeleteFileW(path);
    return ok != FALSE;
}
