/* The comparison dialog of the host's menu command. */
#ifndef DRAVU_COMPARE_COMPARE_DIALOG_H
#define DRAVU_COMPARE_COMPARE_DIALOG_H

#include "compare/account_comparison.h"

/* Compares the focused domain with the session's registration directory,
 * under the session's address and ID file settings, and shows the report. */
void CompareFocusedDomain();
/* Shows the dialog for request until the administrator closes it. */
void ShowCompareDialog(const CompareRequest &request);

#endif
