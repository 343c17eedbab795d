/* Control ids of the registration setup dialog (DLGREGOPTIONS), shared by
 * its template and its procedure. */
#ifndef DRAVU_RES_IDS_REGISTRATION_SETUP_H
#define DRAVU_RES_IDS_REGISTRATION_SETUP_H

#include "ids_synch_options.h" /* the shared OK, Cancel, Help row */

#define IDC_SETUP_SERVER_BUTTON 4097    /* button: ChooseRegistrationServer */
#define IDC_SETUP_SERVER 4098           /* label: the registration server */
#define IDC_SETUP_CERTIFIER_BUTTON 4099 /* button: ChooseCertifier */
#define IDC_SETUP_CERTIFIER_OWNER 4100  /* label: owner of the certifier ID */
#define IDC_SETUP_ADMIN_BUTTON 4101     /* button: ChooseAdminId */
#define IDC_SETUP_ADMIN_OWNER 4102      /* label: owner of the administration ID */
#define IDC_SETUP_SECURITY_TYPE 4103    /* list combo: North American, International */
#define IDC_SETUP_SECURITY_LABEL 4104
#define IDC_SETUP_PROFILE 4105          /* drop-down combo: registration profile */
#define IDC_SETUP_EXPIRATION 4106       /* edit: certificate expiration date */
#define IDC_SETUP_EXPIRATION_LABEL 4107
#define IDC_SETUP_COMMON_PASSWORD 4111  /* check: use common password */
#define IDC_SETUP_INTERNET_PASSWORD 4112 /* check: set internet password */
#define IDC_SETUP_INTERNET_ONLY 4113    /* check: internet registration only */
#define IDC_SETUP_ADDRESS_FORMAT 4114   /* list combo: address name format 0-8 */
#define IDC_SETUP_SEPARATOR 4115        /* list combo: separator 0-4 */
#define IDC_SETUP_DOMAIN 4116           /* edit: internet domain */
#define IDC_SETUP_SAMPLE_ADDRESS 4157   /* label: the sample address */
#define IDC_SETUP_CERTIFIER_HEADING 4202
#define IDC_SETUP_GROUP_LABEL 4244
#define IDC_SETUP_GROUP 4245            /* drop-down combo: group for new users */
#define IDC_SETUP_LANGUAGE 4300         /* list combo: alternate name language */
#define IDC_SETUP_ADDRESS_HEADING 4313  /* first control of the address section */
#define IDC_SETUP_SAMPLE_LABEL 4314
#define IDC_SETUP_ADDRESS_LINE 4315
#define IDC_SETUP_DOMAIN_LABEL 4316
#define IDC_SETUP_FORMAT_LABEL 4317
#define IDC_SETUP_SEPARATOR_LABEL 4318

#endif
