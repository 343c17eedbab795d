/* Control ids of the mail file name dialog (DLGMAILFILENAME), shared by its
 * template and its procedure. */
#ifndef DRAVU_RES_IDS_MAIL_FILE_NAME_H
#define DRAVU_RES_IDS_MAIL_FILE_NAME_H

#define IDC_MAILNAME_PROMPT 4193 /* static: "Enter a different mail file name for %s:" */
#define IDC_MAILNAME_EDIT 4194   /* edit: the new name */
#define IDC_MAILNAME_OK 4195
#define IDC_MAILNAME_CANCEL 4196

#endif
