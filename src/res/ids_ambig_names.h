/* Control ids of the dialog in which the administrator picks the person
 * document of an NT account (DLGAMBIGNAMES). */
#ifndef DRAVU_RES_IDS_AMBIG_NAMES_H
#define DRAVU_RES_IDS_AMBIG_NAMES_H

#ifndef IDC_DIALOG_OK
#define IDC_DIALOG_OK 4117
#define IDC_DIALOG_CANCEL 4118
#define IDC_DIALOG_HELP 4119
#endif

#define IDC_AMBIG_ACCOUNT 4291    /* static: the NT user's full name or account name */
#define IDC_AMBIG_CANDIDATES 4292 /* list box: the candidates, in candidate order */

#endif
