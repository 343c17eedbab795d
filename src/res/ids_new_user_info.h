/* Control ids of the new user information dialog (DLGNEWUSERINFO), shared
 * by its template and its procedure. */
#ifndef DRAVU_RES_IDS_NEW_USER_INFO_H
#define DRAVU_RES_IDS_NEW_USER_INFO_H

#define IDC_NEWUSER_ORG_UNIT 4109             /* edit: orgUnit */
#define IDC_NEWUSER_ORG_UNIT_LABEL 4110
#define IDC_NEWUSER_FIRST_NAME 4158           /* edit: firstName */
#define IDC_NEWUSER_MIDDLE_NAME 4159          /* edit: middleName */
#define IDC_NEWUSER_LAST_NAME 4160            /* edit: lastName */
#define IDC_NEWUSER_PASSWORD_LABEL 4161       /* label set at run time */
#define IDC_NEWUSER_PASSWORD 4162             /* password edit: userPassword */
#define IDC_NEWUSER_CONFIRMATION 4163         /* password edit: passwordConfirmation */
#define IDC_NEWUSER_INTERNET_ONLY_NOTE 4164   /* static: internet-only notice */
#define IDC_NEWUSER_COMMON_PASSWORD 4165      /* check: userFlags 0x8 */
#define IDC_NEWUSER_ADDRESS_LABEL 4166
#define IDC_NEWUSER_ADDRESS 4167              /* edit: internetAddress */
#define IDC_NEWUSER_SET_INTERNET_PASSWORD 4168 /* check: userFlags 0x4 */
#define IDC_NEWUSER_INTERNET_MAIL_NOTE 4169   /* static: "Other Internet Mail" notice */
#define IDC_NEWUSER_INTERNET_PASSWORD_NOTE 4170 /* static: internet password notice */
#define IDC_NEWUSER_INTERNET_PASSWORD_LABEL 4171 /* label set at run time */
#define IDC_NEWUSER_INTERNET_PASSWORD 4172    /* password edit: internetPassword */
#define IDC_NEWUSER_INTERNET_CONFIRMATION_LABEL 4173
#define IDC_NEWUSER_INTERNET_CONFIRMATION 4174 /* password edit: internetPasswordConfirmation */
#define IDC_NEWUSER_OK 4175
#define IDC_NEWUSER_CANCEL 4176
#define IDC_NEWUSER_HELP 4177
#define IDC_NEWUSER_ALTERNATE_NAME 4296       /* edit: alternateName */
#define IDC_NEWUSER_ALTERNATE_NAME_LABEL 4297
#define IDC_NEWUSER_ALTERNATE_ORG_UNIT 4298   /* edit: alternateOrgUnit */
#define IDC_NEWUSER_ALTERNATE_ORG_UNIT_LABEL 4299
#define IDC_NEWUSER_FORWARDING_LABEL 4301
#define IDC_NEWUSER_FORWARDING 4302           /* edit: forwardingAddress */
#define IDC_NEWUSER_CERTIFIER_NAME 4342       /* static: policyCertifierName */
#define IDC_NEWUSER_CERTIFIER_NAME_LABEL 4343
#define IDC_NEWUSER_EXPLICIT_POLICY_LABEL 4344
#define IDC_NEWUSER_EXPLICIT_POLICY 4345      /* static: explicitPolicy */

#endif
