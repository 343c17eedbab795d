/* Control ids of the policy-based registration options dialog
 * (DLGPOLICYREGOPTIONS), shared by its template and its procedure. */
#ifndef DRAVU_RES_IDS_POLICY_OPTIONS_H
#define DRAVU_RES_IDS_POLICY_OPTIONS_H

#include "ids_registration_setup.h" /* server, administration ID, password boxes */

#define IDC_POLICY_CERTIFIER_LABEL 4332
#define IDC_POLICY_CERTIFIER 4333     /* sorted drop-down list: certifier names */
#define IDC_POLICY_ORG_LABEL 4334
#define IDC_POLICY_ORG_POLICY 4335    /* label: organizational policy found */
#define IDC_POLICY_EXPLICIT_LABEL 4336
#define IDC_POLICY_EXPLICIT 4337      /* sorted drop-down list: explicit policies */
#define IDC_POLICY_RESULT 4338        /* label: result of the policy check */

#endif
