/* Dialogs and control ids of umhost.rc. */
#ifndef UMHOST_RES_H
#define UMHOST_RES_H

#define IDD_NEW_USER 100
#define IDD_NEW_GROUP 101
#define IDD_RENAME 102
#define IDD_SELECT_DOMAIN 103

#define IDC_NAME 1001
#define IDC_FULL_NAME 1002
#define IDC_COMMENT 1003
#define IDC_PASSWORD 1004
#define IDC_CONFIRM 1005
#define IDC_MEMBERS 1006
#define IDC_OLD_NAME 1007
#define IDC_DOMAIN 1008
#define IDC_CONTROLLER 1009

#endif
