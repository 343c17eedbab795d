#include "compare/report_texts.h"

#include "dialogs/dialog_support.h"
#include "core/records.h"
#include "res/resource.h"
#include "session/report.h"

namespace {

std::string Number(DWORD value) { return std::to_string(value); }

std::string Formatted(WORD number, std::initializer_list<const char *> insertions)
{
    char text[REPORT_TEXT_CAPACITY] = {};
    FormatStatusText(number, extensionGlobals.resourceModule, text, sizeof text, insertions);
    return text;
}

} // namespace

std::string ReportString(WORD number)
{
    char text[REPORT_TEXT_CAPACITY] = {};
    LoadMessageText(extensionGlobals.resourceModule, number, text, sizeof text);
    return text;
}

std::string ColumnText(const Difference &difference, ReportColumn column)
{
    switch (column) {
    case ColumnKind:
        return ReportString((WORD)(IDS_COMPARE_KIND_FIRST + difference.kind));
    case ColumnNtAccount:
        return difference.ntAccount;
    case ColumnCorvelName:
        return difference.corvelName;
    case ColumnDifference:
        return difference.detail;
    default:
        return ReportString((WORD)(IDS_COMPARE_ACTION_FIRST + difference.kind));
    }
}

std::string SummaryText(const CompareReport &report, const WCHAR *ntServer)
{
    switch (report.status) {
    case CompareStopped:
        return ReportString(IDS_COMPARE_STOPPED);
    case CompareNtFailed: {
        char server[CLIENT_FIELD_BYTES(260)] = {};
        if (ntServer && ntServer[0])
            WideToClientText(ntServer, server, sizeof server);
        else
            CopyField(server, ReportString(IDS_LOCAL).c_str());
        return Formatted(IDS_COMPARE_NT_FAILED, {server, Number(report.ntError).c_str()});
    }
    case CompareDirectoryFailed: {
        char status[REPORT_TEXT_CAPACITY] = {};
        LoadMessageText(nullptr, report.clientStatus, status, sizeof status);
        return Formatted(IDS_COMPARE_DIRECTORY_FAILED, {status});
    }
    default:
        return Formatted(IDS_COMPARE_COUNTS,
                         {Number(report.ntUsers).c_str(), Number(report.ntGroups).c_str(),
                          Number(report.persons).c_str(), Number(report.corvelGroups).c_str(),
                          Number((DWORD)report.differences.size()).c_str()});
    }
}

std::string KindCountsText(const CompareReport &report)
{
    std::string text;
    for (WORD kind = 0; kind < DifferenceKindCount; ++kind)
        if (report.counts[kind])
            text += (text.empty() ? "" : "  ") + ReportString((WORD)(IDS_COMPARE_KIND_FIRST + kind)) + ": " +
                    Number(report.counts[kind]);
    return text;
}
