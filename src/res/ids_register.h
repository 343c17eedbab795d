/* Control ids of the registration run dialog (DLGREGISTER), shared by its
 * template and its procedure. */
#ifndef DRAVU_RES_IDS_REGISTER_H
#define DRAVU_RES_IDS_REGISTER_H

#define IDC_REGISTER_STATUS 4187 /* centred text: question, progress, result */
#define IDC_REGISTER_ERROR 4188  /* centred text: the last error */
#define IDC_REGISTER_BEGIN 4189  /* button: start the run */
#define IDC_REGISTER_CANCEL 4190 /* button: close without registering */
#define IDC_REGISTER_STOP 4191   /* button: stop after the user in hand */
#define IDC_REGISTER_OK 4192     /* default button: close after the run */

#endif
