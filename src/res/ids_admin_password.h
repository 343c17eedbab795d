/* Control ids of the password prompt (DLGADMINPASSWORD), shared by its
 * template and its procedure. */
#ifndef DRAVU_RES_IDS_ADMIN_PASSWORD_H
#define DRAVU_RES_IDS_ADMIN_PASSWORD_H

#define IDC_ADMIN_PASSWORD_EDIT 4178   /* edit, password style: the password */
#define IDC_ADMIN_PASSWORD_LABEL 4179  /* label: whose password is asked for */
#define IDC_ADMIN_PASSWORD_OK 4180     /* default button: answer */
#define IDC_ADMIN_PASSWORD_CANCEL 4181 /* button: answer once and close */

#endif
