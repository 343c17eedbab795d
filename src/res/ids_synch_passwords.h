/* Control ids of the common password dialog (DLGSYNCHPASSWORDS), shared by
 * its template and its procedure. */
#ifndef DRAVU_RES_IDS_SYNCH_PASSWORDS_H
#define DRAVU_RES_IDS_SYNCH_PASSWORDS_H

#ifndef IDC_DIALOG_OK
#define IDC_DIALOG_OK 4117
#define IDC_DIALOG_CANCEL 4118
#define IDC_DIALOG_HELP 4119
#endif

#define IDC_SYNCH_PASSWORD_LABEL 4267 /* static: "Common &password for <account>:" */
#define IDC_SYNCH_PASSWORD 4268       /* password edit, at most 14 characters */
#define IDC_SYNCH_CONFIRMATION 4269   /* password edit, at most 14 characters */

#endif
