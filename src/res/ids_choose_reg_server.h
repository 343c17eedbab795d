/* Control ids of the registration server chooser (DLGCHOOSEREGSERVER). */
#ifndef DRAVU_RES_IDS_CHOOSE_REG_SERVER_H
#define DRAVU_RES_IDS_CHOOSE_REG_SERVER_H

#define IDC_REG_SERVER_COMBO 4120  /* editable drop-down: "Local" and the servers */
#define IDC_REG_SERVER_OK 4121     /* check the server and store it */
#define IDC_REG_SERVER_CANCEL 4122

#endif
