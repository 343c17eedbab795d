/* Control ids of the name-components dialog (DLGDRAVUNAMECOMPONENTS),
 * shared by its template and its procedure. */
#ifndef DRAVU_RES_IDS_NAME_COMPONENTS_H
#define DRAVU_RES_IDS_NAME_COMPONENTS_H

/* The button row every dialog of the extension shares. */
#ifndef IDC_DIALOG_OK
#define IDC_DIALOG_OK 4117
#define IDC_DIALOG_CANCEL 4118
#define IDC_DIALOG_HELP 4119
#endif

#define IDC_NAME_COMPONENTS_MESSAGE 4319 /* static: why the split needs a look */
#define IDC_NAME_COMPONENTS_TITLE 4320   /* edit: title */
#define IDC_NAME_COMPONENTS_FIRST 4321   /* edit: first name */
#define IDC_NAME_COMPONENTS_MIDDLE 4322  /* edit: middle name */
#define IDC_NAME_COMPONENTS_LAST 4323    /* edit: last name */

#endif
