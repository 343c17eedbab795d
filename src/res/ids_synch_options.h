/* Control ids of the synchronisation options dialog (DLGCORVELSYNCHOPTIONS),
 * shared by its template and its procedure. */
#ifndef DRAVU_RES_IDS_SYNCH_OPTIONS_H
#define DRAVU_RES_IDS_SYNCH_OPTIONS_H

/* The button row every dialog of the extension shares. */
#ifndef IDC_DIALOG_OK
#define IDC_DIALOG_OK 4117
#define IDC_DIALOG_CANCEL 4118
#define IDC_DIALOG_HELP 4119
#endif

#define IDC_SYNCH_ALL_OPERATIONS 4247      /* radio: every operation acts */
#define IDC_SYNCH_SELECTED_OPERATIONS 4248 /* radio: only the boxes below */
#define IDC_SYNCH_REGISTRATION 4249        /* check: user/group registration */
#define IDC_SYNCH_DELETION 4250            /* check: user/group deletion */
#define IDC_SYNCH_SYNCHING 4252            /* check: user synching */
#define IDC_SYNCH_COMMON_PASSWORD 4253     /* check: common password on synching */
#define IDC_SYNCH_PROMPTING 4255           /* drop-down list: prompting 0..2 */
#define IDC_SYNCH_NAME_FORMAT 4256         /* drop-down list: name format 0..15 */
#define IDC_SYNCH_POLICY_MODE 4324         /* check: policy-based registration */

#endif
