/* Control ids of the registration mode choice (DLGSELECTEDUSERS), shared by
 * its template and its procedure. */
#ifndef DRAVU_RES_IDS_SELECTED_USERS_H
#define DRAVU_RES_IDS_SELECTED_USERS_H

#define IDC_SELUSERS_AUTOMATIC 4206 /* radio: register at once, generated passwords */
#define IDC_SELUSERS_PROMPT 4207    /* radio: the new user dialog for each user */
#define IDC_SELUSERS_NOTE 4208      /* static: where generated passwords go */
#define IDC_SELUSERS_OK 4209
#define IDC_SELUSERS_CANCEL 4210
#define IDC_SELUSERS_HELP 4211

#endif
