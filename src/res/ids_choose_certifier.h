/* Control ids of the certifier dialogs (DLGCHOOSECERTIFIER and
 * DLGCHOOSECERTIFIERFORPOLICYREG), shared by the templates and the code. */
#ifndef DRAVU_RES_IDS_CHOOSE_CERTIFIER_H
#define DRAVU_RES_IDS_CHOOSE_CERTIFIER_H

#define IDC_CERTIFIER_ID 4143          /* edit: certifier ID file path */
#define IDC_CERTIFIER_PASSWORD 4144    /* edit, password style: certifier password */
#define IDC_CERTIFIER_OK 4145          /* default button: verify and close */
#define IDC_CERTIFIER_CANCEL 4146      /* button: close */
#define IDC_CERTIFIER_BROWSE 4147      /* button: browse for the ID file */
#define IDC_CERTIFIER_USE_CA 4329      /* check box: CA process instead of the ID file */
#define IDC_CERTIFIER_NAME_LABEL 4332  /* label "Certifier Name:" */
#define IDC_CERTIFIER_POLICY_NAME 4339 /* label: the policy's certifier */
#define IDC_CERTIFIER_ID_LABEL 4340    /* label of 4143 (policy dialog) */
#define IDC_CERTIFIER_PASSWORD_LABEL 4341 /* label of 4144 (policy dialog) */

#endif
