/* Control ids of the group member selection dialog (DLGGROUPMEMBERS). */
#ifndef DRAVU_RES_IDS_GROUP_MEMBERS_H
#define DRAVU_RES_IDS_GROUP_MEMBERS_H

#define IDC_MEMBERS_GROUP_NAME 4230     /* static: "Corvel Group Name:  " + name */
#define IDC_MEMBERS_DESCRIPTION 4231    /* static: "Description:  " + comment */
#define IDC_MEMBERS_SYNCH_GROUPS 4232   /* check: create member groups too */
#define IDC_MEMBERS_KEPT 4233           /* owner-drawn list: "Members" */
#define IDC_MEMBERS_EXCLUDED 4234       /* owner-drawn list: "Not Members" */
#define IDC_MEMBERS_ADD 4235
#define IDC_MEMBERS_REMOVE 4236
#define IDC_MEMBERS_OK 4237
#define IDC_MEMBERS_CANCEL 4238
#define IDC_MEMBERS_HELP 4239

#endif
