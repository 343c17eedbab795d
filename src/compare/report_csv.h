/* The comparison report as a CSV file for a spreadsheet: UTF-8 with a byte
 * order mark, the notice that nothing was changed and the totals first,
 * then a header row and one row per difference. */
#ifndef DRAVU_COMPARE_REPORT_CSV_H
#define DRAVU_COMPARE_REPORT_CSV_H

#include "compare/account_comparison.h"

/* Writes the whole file at path (replacing one that is there); false when
 * it cannot be written. */
bool WriteReportCsv(const CompareReport &report, const WCHAR *ntServer, const WCHAR *path);

#endif
