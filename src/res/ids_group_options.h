/* Control ids of the group registration options dialog (DLGNEWGROUPOPTIONS). */
#ifndef DRAVU_RES_IDS_GROUP_OPTIONS_H
#define DRAVU_RES_IDS_GROUP_OPTIONS_H

#define IDC_GROUP_CREATE 4216           /* check: create the Corvel group */
#define IDC_GROUP_REGISTER_USERS 4217   /* check: register the group's users */
#define IDC_GROUP_NAME_LABEL 4218
#define IDC_GROUP_NAME 4219             /* edit: group name, at most 256 characters */
#define IDC_GROUP_TYPE_LABEL 4220
#define IDC_GROUP_TYPE 4221             /* drop-down list: the four group types */
#define IDC_GROUP_DESCRIPTION_LABEL 4222
#define IDC_GROUP_DESCRIPTION 4223      /* edit: description, at most 256 characters */
#define IDC_GROUP_OPTIONS_OK 4224
#define IDC_GROUP_OPTIONS_CANCEL 4225
#define IDC_GROUP_OPTIONS_HELP 4226
#define IDC_GROUP_OPTIONS_MEMBERS 4227  /* push button: the member selection */

#endif
