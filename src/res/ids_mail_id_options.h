/* Control ids of the mail/ID registration options dialog (DLGMAILOPTIONS),
 * shared by its template and its procedure. */
#ifndef DRAVU_RES_IDS_MAIL_ID_OPTIONS_H
#define DRAVU_RES_IDS_MAIL_ID_OPTIONS_H

#define IDC_MAIL_SERVER_BUTTON 4126   /* button: ChooseMailServer */
#define IDC_MAIL_SERVER 4127          /* label: the mail server */
#define IDC_MAIL_TYPE 4128            /* list combo: mail types */
#define IDC_MAIL_DIRECTORY_LABEL 4129
#define IDC_MAIL_DIRECTORY 4130       /* edit: mail file directory */
#define IDC_MAIL_CREATE_NOW 4131      /* radio: create mail files now */
#define IDC_MAIL_CREATE_LATER 4132    /* radio: create them in the background */
#define IDC_MAIL_ID_IN_DIRECTORY 4136 /* check: store the ID in the address book */
#define IDC_MAIL_ID_IN_FILE 4137      /* check: store the ID in a file */
#define IDC_MAIL_ID_PATH 4138         /* label: the ID path */
#define IDC_MAIL_ID_PATH_BUTTON 4139  /* button: BrowseIdFile */
#define IDC_MAIL_OK 4140
#define IDC_MAIL_CANCEL 4141
#define IDC_MAIL_HELP 4142
#define IDC_MAIL_QUOTA_ON 4303        /* check: set a quota */
#define IDC_MAIL_QUOTA 4304           /* edit: quota in megabytes */
#define IDC_MAIL_QUOTA_UNIT 4305
#define IDC_MAIL_WARNING_ON 4306      /* check: set a warning threshold */
#define IDC_MAIL_WARNING_UNIT 4307
#define IDC_MAIL_WARNING 4308         /* edit: threshold in megabytes */
#define IDC_MAIL_FULL_TEXT_INDEX 4310 /* check: create a full text index */
#define IDC_MAIL_ADVANCED_HEADING 4311
#define IDC_MAIL_ADVANCED_LINE 4312

#endif
