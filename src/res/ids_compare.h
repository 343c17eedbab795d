/* Control ids of the comparison dialog (DLGCOMPARE), shared by its template
 * and its procedure. */
#ifndef DRAVU_RES_IDS_COMPARE_H
#define DRAVU_RES_IDS_COMPARE_H

#ifndef IDC_DIALOG_OK
#define IDC_DIALOG_OK 4117
#define IDC_DIALOG_CANCEL 4118
#define IDC_DIALOG_HELP 4119
#endif

#define IDC_COMPARE_NOTICE 4400   /* static: only reads, changes nothing */
#define IDC_COMPARE_COUNTS 4401   /* static: totals, or the reading/stopped/failure text */
#define IDC_COMPARE_KINDS 4402    /* static: the count of each kind found */
#define IDC_COMPARE_LIST 4403     /* list view: kind, NT account, Corvel name, difference, action */
#define IDC_COMPARE_PROGRESS 4404 /* progress bar while reading */
#define IDC_COMPARE_STOP 4405
#define IDC_COMPARE_SAVE 4406     /* "Save...": the report as CSV */

#endif
