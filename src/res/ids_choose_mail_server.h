/* Control ids of the mail server chooser (DLGCHOOSEMAILSERVER). */
#ifndef DRAVU_RES_IDS_CHOOSE_MAIL_SERVER_H
#define DRAVU_RES_IDS_CHOOSE_MAIL_SERVER_H

#define IDC_MAIL_SERVER_COMBO 4123 /* editable drop-down: "Local" and the servers */
#define IDC_MAIL_SERVER_OK 4124    /* check the server and store it */
#define IDC_MAIL_SERVER_CANCEL 4125

#endif
