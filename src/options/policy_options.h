// The policy-based registration options dialog (menu command 8): server,
// administration ID, certifier name and explicit policy, and the policy
// check whose result gates policy-based registration.
#ifndef DRAVU_OPTIONS_POLICY_OPTIONS_H
#define DRAVU_OPTIONS_POLICY_OPTIONS_H

#include <windows.h>
#include <corvel.h>

// Runs "DlgPolicyRegOptions" over ownerWindow. OK commits the choices and
// policyBlockMessage; Cancel leaves the session as it was when the dialog
// opened: its lists, server, choices and policy check.
void ShowPolicyOptions();

// The lists read for the open dialog become the session's; the ones the
// session had when the dialog opened are kept for Cancel.
void TakeFetchedPolicyLists(CVHANDLE certifiers, CVHANDLE orgPolicies, CVHANDLE explicitPolicies);

// The policy check for the certifier and explicit policy selected in the
// dialog (boxes 4333 and 4337; a dialog without them counts as no
// certifier). Shows the organisational policy in 4335 and the result in
// 4338. Returns 13197, 13198, 13199 or 13200.
WORD EvaluatePolicy(HWND dialog, const char *server);

// The policies with registration settings on server into two new text lists
// (the caller frees them). When there are none, offers to create a default
// policy through the dialog's ListFetchAskDefaultPolicy. Failures are
// reported through the dialog. Returns the client status.
WORD FindRegistrationPolicies(HWND dialog, const char *server, CVHANDLE *orgList, CVHANDLE *explicitList);

#endif
