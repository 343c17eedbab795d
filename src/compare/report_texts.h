/* The texts of a comparison report as the dialog and the CSV file show them:
 * the five columns of a difference, and the summary lines. */
#ifndef DRAVU_COMPARE_REPORT_TEXTS_H
#define DRAVU_COMPARE_REPORT_TEXTS_H

#include "compare/account_comparison.h"

enum ReportColumn : WORD { ColumnKind, ColumnNtAccount, ColumnCorvelName, ColumnDifference, ColumnAction, ColumnCount };

/* A string of the extension's string table (UTF-8). */
std::string ReportString(WORD number);
/* The text of a difference's column. */
std::string ColumnText(const Difference &difference, ReportColumn column);
/* The totals line, or the text of a stopped or failed comparison; ntServer
 * names the NT side for its failure text. */
std::string SummaryText(const CompareReport &report, const WCHAR *ntServer);
/* "kind: count" of every kind found, two blanks apart. */
std::string KindCountsText(const CompareReport &report);

#endif
