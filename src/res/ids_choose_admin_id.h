/* Control ids of the administration ID chooser (DLGCHOOSEADMINID). */
#ifndef DRAVU_RES_IDS_CHOOSE_ADMIN_ID_H
#define DRAVU_RES_IDS_CHOOSE_ADMIN_ID_H

#define IDC_ADMIN_ID_PATH 4197     /* edit: path of the ID file */
#define IDC_ADMIN_ID_PASSWORD 4198 /* password edit */
#define IDC_ADMIN_ID_OK 4199       /* switch to the ID */
#define IDC_ADMIN_ID_CANCEL 4200
#define IDC_ADMIN_ID_BROWSE 4201   /* choose the file in the open dialog */

#endif
