/* Control ids of the deletion and synch options dialog (DLGOTHEROPTIONS). */
#ifndef DRAVU_RES_IDS_OTHER_OPTIONS_H
#define DRAVU_RES_IDS_OTHER_OPTIONS_H

#define IDC_OTHER_DELETION_SERVER 4149 /* editable drop-down: server for deletions */
#define IDC_OTHER_KEEP_MAIL_FILE 4150  /* radio: the mail file stays */
#define IDC_OTHER_DELETE_MAIL_FILE 4151 /* radio: DeleteMailFileOnly */
#define IDC_OTHER_DELETE_REPLICAS 4152 /* radio: DeleteMailFileAndReplicas */
#define IDC_OTHER_SYNCH_SERVER 4153    /* editable drop-down: server for renames */
#define IDC_OTHER_OK 4154
#define IDC_OTHER_CANCEL 4155
#define IDC_OTHER_HELP 4156

#endif
