/* Control ids of the group progress window (DLGGROUPPROGRESS). */
#ifndef DRAVU_RES_IDS_GROUP_PROGRESS_H
#define DRAVU_RES_IDS_GROUP_PROGRESS_H

#define IDC_GROUP_PROGRESS_TEXT 4294 /* static: which member of which group */

#endif
