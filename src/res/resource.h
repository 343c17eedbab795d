/* Ids shared by dravu.rc and the extension's code: only #defines, so that
   both windres and the C++ compiler can read this file. */
#ifndef DRAVU_RESOURCE_H
#define DRAVU_RESOURCE_H

/* The extension's pull-down menu. The host adds its menu delta to each
   command id before it puts the popup into its menu bar. */
#define IDR_CORVEL_MENU                  1000
#define IDM_SYNCH_OPTIONS                1
#define IDM_ADD_SELECTED                 2
#define IDM_SYNCH_USERS                  3
#define IDM_REGISTRATION_SETUP           4
#define IDM_MAIL_ID_OPTIONS              5
#define IDM_DELETE_SYNCH_OPTIONS         6
#define IDM_REGISTER_NOW                 7
#define IDM_POLICY_OPTIONS               8
#define IDM_COMPARE_ACCOUNTS             9  /* after the others, its own separator */

/* List bitmaps, 16x16. Pictures have a 256-colour palette; masks are
   monochrome, black where the picture shows and white where it is
   transparent (the pictures are black there). Draw the mask with SRCAND,
   then the picture with SRCPAINT; image lists take the same masks. */
#define IDB_USER                         4277
#define IDB_USER_MASK                    4278
#define IDB_GROUP                        4279
#define IDB_GROUP_MASK                   4280

/* Event identifiers of the message table. Each message is the single
   insertion %1 and a line break. */
#define MSG_EVENT_INFORMATION            0x40000000L
#define MSG_EVENT_WARNING                0x80000001L
#define MSG_EVENT_ERROR                  0xC0000002L

/* String table. The texts stand beside their ids; "\n" in a text is a line
   break, and "|" separates the segments of texts that are lists. */
#define IDS_MENU_NAME                    2000  /* "&Corvel" */
#define IDS_HELP_FILE                    2001  /* "dravu.hlp" */
#define IDS_LOADED                       2002  /* "Corvel User Manager extension dll successfully loaded from User Manager." */
#define IDS_INIT_FAILED                  2003  /* "Corvel initialization from User Manager failed.  Corvel users cannot be added or deleted from User Manager." */
#define IDS_ID_FILE_FILTER               2004  /* "ID Files|*.id|" */
#define IDS_ID_FILE_PATTERN              2005  /* "*.id" */
#define IDS_INIT_FAILED_CAPTION          2006  /* "Corvel initialization Failure" */
#define IDS_SETTINGS_NOT_READ            2008  /* "Corvel User Manager Extension settings could not be retrieved from the Windows NT registry." */
#define IDS_LANGUAGE_NOT_FOUND           2009  /* "User interface language not found; proceeding with the default language." */
#define IDS_DEFAULT_MAIL_DIRECTORY       13058 /* "mail\" */
#define IDS_NO_CERTIFIER_IN_INI          13059 /* "A certifier ID file could not be found in the corvel.ini file.  A valid certifier ID and password are required for user synchronization operations." */
#define IDS_LOCAL                        13060 /* "Local" */
#define IDS_ID_FILE_EXTENSION            13064 /* "id" */
#define IDS_SECURITY_NORTH_AMERICAN      13065 /* "North American" */
#define IDS_SECURITY_INTERNATIONAL       13066 /* "International" */
#define IDS_MAIL_TYPE_CORVEL             13067 /* "Corvel" */
#define IDS_MAIL_TYPE_OTHER_INTERNET     13068 /* "Other Internet Mail" */
#define IDS_MAIL_TYPE_POP                13069 /* "POP" */
#define IDS_MAIL_TYPE_IMAP               13070 /* "IMAP" */
#define IDS_MAIL_TYPE_OTHER              13071 /* "Other" */
#define IDS_MAIL_TYPE_NONE               13072 /* "None" */
#define IDS_SYNCH_SUMMARY                13073 /* "Synchronization of NT/Corvel user(s) complete.  %s user(s) synchronized successfully.  %s attempt(s) with errors.  See NT Event Log for details." */
#define IDS_NO_INTERNET_DOMAIN           13075 /* "You must supply an internet domain/address with the 'Internet' mail type or with 'Internet only' user registration." */
#define IDS_INTERNET_PASSWORD_LABEL      13076 /* "In&ternet password for %s:" */
#define IDS_BAD_DATE_TEXT                13077 /* "Unable to interpret time or date text.  Corvel returned this error:  %s.  See Corvel documentation on time/date formats." */
#define IDS_NO_DISKETTE                  13078 /* "User '%s' could not be registered in Corvel.  A diskette was not provided." */
#define IDS_SESSION_STARTED              13079 /* "Corvel successfully initialized from the Corvel User Manager extension dll" */
#define IDS_NO_INTERNET_PASSWORD         13080 /* "You must supply an internet password for '%s' in order to register this user for POP/IMAP or other internet mail." */
#define IDS_NO_PASSWORD_FOR_STORED_ID    13081 /* "You must supply a password for '%s' in order to store the ID file in the Keldan Directory." */
#define IDS_USER_REGISTERED              13083 /* "NT user '%s' registered successfully in Corvel!" */
#define IDS_NO_DIRECTORY_ACCESS          13085 /* "The current Corvel user does not have access to the Keldan Directory.  You can switch IDs to gain access in the 'Corvel Registration Setup' dialog." */
#define IDS_SYNCH_PERSON_NOT_FOUND       13088 /* "NT User '%s' could not be synched with Corvel; the user could not be found in the Keldan Directory." */
#define IDS_DELETE_PERSON_NOT_FOUND      13089 /* "User '%s' could not be deleted; the person document for this user could not be found in the Keldan Directory." */
#define IDS_TITLE_EXTENSION              13090 /* "Corvel User Manager Extension" */
#define IDS_TITLE_REGISTRATION           13091 /* "Corvel User Registration Error" */
#define IDS_TITLE_DELETION               13092 /* "Corvel User Deletion Error" */
#define IDS_TITLE_SYNCH                  13093 /* "Corvel User Synch Error" */
#define IDS_NO_ACCOUNT_NAME              13094 /* "No NT user name specified.  The Corvel user cannot be registered, deleted or synched." */
#define IDS_BAD_MAIL_PATH_CHARACTERS     13095 /* "The mail file path supplied contains invalid characters" */
#define IDS_NO_CERTIFIER_FILE            13096 /* "You specified no certifier ID file or one which does not exist." */
#define IDS_ALL_USERS_REGISTERED         13097 /* "All NT users registered successfully in Corvel!" */
#define IDS_PENDING_QUESTION             13098 /* "You have %s NT user(s) pending Corvel registration.  Register them in Corvel now?" */
#define IDS_PENDING_QUESTION_UNLOADING   13099 /* "Register %s NT user(s) in Corvel now?  Choosing 'Cancel' will disallow future registration." */
#define IDS_CORVEL_ERROR                 13100 /* "Error from Corvel: %s" */
#define IDS_CERTIFICATION_FAILED         13101 /* "Certification failed.  Corvel users cannot be registered or modified until a valid cert ID and password are supplied." */
#define IDS_NO_CERTAIN_MATCH             13102 /* "NT user '%s' could not be deleted or synchronized in Corvel.  A certain match could not be found in the Keldan Directory." */
#define IDS_CORVEL_PASSWORD_LABEL        13103 /* "Corvel &password for %s:" */
#define IDS_COMMON_PASSWORD_LABEL        13104 /* "Common &password for %s:" */
#define IDS_INSERT_DISKETTE              13105 /* "Insert a formatted diskette into the diskette drive for the new user ID." */
#define IDS_REGISTRATION_FAILED          13106 /* "Corvel registration failed for %s:  %s" */
#define IDS_CONFIRMATION_MISMATCH        13107 /* "The confirmation password you supplied did not match.  The password confirmation check is case sensitive." */
#define IDS_ID_DIRECTORY_MISSING         13108 /* "The directory you specified for the Corvel ID file does not exist." */
#define IDS_SERVER_LIST_FAILED           13109 /* "A list of Corvel servers could not be retrieved and Corvel returned this error: '%s.'  Corvel servers may still be available for Corvel/User Manager synchronization." */
#define IDS_SELECTION_UNKNOWN            13110 /* "The number of selected NT users/groups could not be determined or none were selected." */
#define IDS_NAME_INFO_UNAVAILABLE        13111 /* "Name information could not be retrieved for one of the NT users or groups selected." */
#define IDS_BROWSE_CERTIFIER_ID          13112 /* "Choose Corvel Certifier ID" */
#define IDS_BROWSE_USER_ID_PATH          13113 /* "Set Corvel User ID Path" */
#define IDS_ID_SUBDIRECTORY              13114 /* "\ids\people" */
#define IDS_MAIL_FILE_NAME_PROMPT        13115 /* "Enter a different mail file name for %s:" */
#define IDS_MAIL_FILE_EXISTS             13116 /* "The mail file '%s' already exists.  Do you want to specify a different name for this user's mail file?" */
#define IDS_MAIL_FILE_NOT_CREATABLE      13117 /* "The mail file for user '%s' cannot be created during Corvel registration.  Register this user anyway?" */
#define IDS_MAIL_FILE_NAME_INVALID       13118 /* "The mailfile name '%s' is invalid.  Specify a different mail file name." */
#define IDS_NONE                         13119 /* "None" */
#define IDS_NONE_AVAILABLE               13120 /* "None available" */
#define IDS_SERVER_UNAVAILABLE           13121 /* "The selected Corvel server is currently unavailable.  Corvel returned this error: %s" */
#define IDS_PROFILE_LIST_FAILED          13122 /* "A list of Corvel registration profiles could not be retrieved from the selected server" */
#define IDS_CONFIRM_REGISTER             13123 /* "Are you sure you want to register the currently selected NT user(s) or group in Corvel?" */
#define IDS_RUN_HALTED                   13124 /* "Registration halted.  %s user(s) registered successfully.  %s attempt(s) with errors.  %s left in queue." */
#define IDS_RUN_FINISHED                 13125 /* "Registration finished.  %s user(s) registered successfully.  %s attempt(s) with errors.  %s left in queue." */
#define IDS_RUN_STARTING                 13126 /* "Registration starting . . . " */
#define IDS_BROWSE_ADMIN_ID              13127 /* "Choose Corvel Administration ID" */
#define IDS_NO_ADMIN_ID_FILE             13128 /* "You specified no administration ID file or one which does not exist." */
#define IDS_NO_LAST_NAME                 13129 /* "No last name was provided for NT user '%s'.  This user cannot be registered in Corvel until a valid last name is provided." */
#define IDS_PASSWORD_TOO_SHORT           13130 /* "The password entered for user '%s' is too short.  The minimum NT password length is %s." */
#define IDS_PASSWORD_TOO_LONG            13131 /* "The password for user '%s' is invalid.  Common NT/Corvel passwords may not exceed 14 characters." */
#define IDS_NO_DOMAIN_CONTROLLER         13132 /* "The primary domain controller for the current NT domain could not be found.  Common NT/Corvel passwords cannot be set in NT." */
#define IDS_DELETION_REQUEST_FAILED      13133 /* "An administration process request for the deletion of Corvel user '%s' could not be created.  Error from Corvel: %s" */
#define IDS_ACCOUNT_ALREADY_LINKED       13134 /* "The NT user name '%s' already exists as a Network account name in a person document of the Keldan Directory.  Other changes may have been made." */
#define IDS_PERSON_FIELD_EMPTY           13135 /* "The person's User name, Mail file or Mail server field in the Keldan Directory is empty." */
#define IDS_PASSWORD_STORE_FAILED        13136 /* "The database used to store new generated Corvel passwords (ntsync45.vdb) could not be created, opened or updated.  Registration will be stopped." */
#define IDS_CANCEL_REMAINING             13137 /* "Do you also want to cancel Corvel registration for the %s remaining NT users currently selected?" */
#define IDS_GROUP_DELETED                13138 /* "Corvel Group '%s' successfully deleted from the Keldan Directory." */
#define IDS_GROUP_TYPE_MULTI_PURPOSE     13139 /* "Multi-purpose" */
#define IDS_GROUP_TYPE_ACL_ONLY          13140 /* "Access Control List only" */
#define IDS_GROUP_TYPE_MAIL_ONLY         13141 /* "Mail only" */
#define IDS_GROUP_TYPE_DENY_LIST_ONLY    13142 /* "Deny List only" */
#define IDS_NO_LOCAL_SERVER              13143 /* "Without a local Corvel server installed, you must specify remote Corvel servers for all NT/Corvel user synchronization operations." */
#define IDS_GROUP_EMPTY                  13144 /* "There are no group members in the group '%s'.  Do you want to continue?" */
#define IDS_GROUP_CREATED                13145 /* "The Corvel group '%s' was successfully created.  Group membership: %s user(s), %s group(s)." */
#define IDS_NO_ADMIN_PASSWORD            13146 /* "A password has not been set for the current Corvel admin ID;  Corvel/NT synchronization operations using remote Corvel servers will fail.  Set the password in the Corvel Registration Setup dialog." */
#define IDS_GROUP_SUMMARY                13147 /* "Addition of Corvel group(s) complete.  %s group(s) added successfully with %s total member(s) added.  %s attempt(s) with errors.  See NT Event Log for details." */
#define IDS_LOCAL_DOMAIN_SERVERS         13148 /* "LocalDomainServers" */
#define IDS_OTHER_DOMAIN_SERVERS         13149 /* "OtherDomainServers" */
#define IDS_SYNCH_GROUP_SELECTED         13150 /* "This synchronization operation is allow on selected NT users only and you have selected an NT group." */
#define IDS_USER_SYNCHED                 13151 /* "NT user '%s' successfully synchronized with Corvel.  Name information and/or Corvel internet password set." */
#define IDS_PROMPT_NEVER                 13153 /* "Do NOT prompt for any operations" */
#define IDS_PROMPT_ALL                   13154 /* "Prompt for all operations" */
#define IDS_PROMPT_DELETIONS             13155 /* "Prompt only for user/group deletions" */
#define IDS_CONFIRM_DELETE               13156 /* "Delete '%s' from the Keldan Directory?" */
#define IDS_CONFIRM_RENAME               13157 /* "Rename the Network account name of '%s' in the Keldan Directory?" */
#define IDS_SETTINGS_NOT_SAVED           13158 /* "Corvel User Manager Extension settings could not be saved to the Windows NT registry." */
#define IDS_GROUP_NOT_FOUND              13159 /* "Group '%s' could not be found in the Keldan Directory.  The NT Event Viewer application log may contain more details." */
#define IDS_CANCEL_PASSWORD_SYNCH        13160 /* "Do you want to cancel password synchronization for the remaining %s NT users selected (Corvel Network account name(s) will still be set)?" */
#define IDS_REGISTRATION_INCOMPLETE      13164 /* "Corvel registration incomplete or failed for user '%s'.  The Network account name (and possibly other information) was not added to the Corvel person document." */
#define IDS_NO_LOCAL_SERVER_NAME         13165 /* "A local server name for the mail server could not be retrieved from the corvel.ini file.  Add the ServerKeyFilename variable to the corvel.ini file if it doesn't exist." */
#define IDS_CONFIRM_SYNCH                13166 /* "You have asked to synchronize the selected NT user(s) with Corvel, which may result in changes to person documents in the Keldan Directory.  Continue?" */
#define IDS_FULL_NAME_TOO_LONG           13167 /* "The NT full name cannot exceed 100 characters for Corvel synchronization operations." */
#define IDS_GROUP_PROGRESS               13168 /* "Processing group member %s of %s in group '%s'" */
#define IDS_NAME_FORMAT_0                13169 /* "Firstname Lastname" */
#define IDS_NAME_FORMAT_1                13170 /* "Title Firstname Lastname" */
#define IDS_NAME_FORMAT_2                13171 /* "Firstname Middlename Lastname" */
#define IDS_NAME_FORMAT_3                13172 /* "Title Firstname Middlename Lastname" */
#define IDS_NAME_FORMAT_4                13173 /* "Firstname Lastname1 Lastname2" */
#define IDS_NAME_FORMAT_5                13174 /* "Title Firstname Lastname1 Lastname2" */
#define IDS_NAME_FORMAT_6                13175 /* "Title Lastname" */
#define IDS_NAME_FORMAT_7                13176 /* "Lastname Firstname" */
#define IDS_NAME_FORMAT_8                13177 /* "Title Lastname Firstname" */
#define IDS_NAME_FORMAT_9                13178 /* "Lastname Title Firstname" */
#define IDS_NAME_FORMAT_10               13179 /* "Lastname, Firstname" */
#define IDS_NAME_FORMAT_11               13180 /* "Lastname, Title Firstname" */
#define IDS_NAME_FORMAT_12               13181 /* "Lastname, Firstname Middlename" */
#define IDS_NAME_FORMAT_13               13182 /* "Lastname, Title Firstname Middlename" */
#define IDS_NAME_FORMAT_14               13183 /* "Lastname1 Lastname2, Firstname" */
#define IDS_NAME_FORMAT_15               13184 /* "Lastname1 Lastname2, Title Firstname" */
#define IDS_SAMPLE_NAME                  13185 /* "John|Q|User" */
#define IDS_ADDRESS_FORMATS_FIRST_NAME   13186 /* "FirstName LastName|FirstName MI LastName|FI LastName|FI MI LastName" */
#define IDS_ADDRESS_FORMATS_LAST_NAME    13187 /* "LastName FirstName|LastName FirstName MI|LastName FI|LastName FI MI" */
#define IDS_ADDRESS_FORMAT_FIRST_INITIAL 13188 /* "FirstName LI" */
#define IDS_ADDRESS_SEPARATORS           13189 /* "None|Underscore|Dot|Equal|Percent|_|.|=|%" */
#define IDS_SYNCH_FAILED                 13190 /* "NT user %s could not be synchronized with Corvel.  Corvel returned this error:  %s." */
#define IDS_FORWARDING_ADDRESS_LABEL     13191 /* "&Internet forwarding address:" */
#define IDS_TOO_FEW_NAME_PARTS           13192 /* "There were not enough name components in this person's name to accommodate the parsing format specified (%s).  Adjust the name components (last name is mandatory) and select 'OK'." */
#define IDS_TOO_MANY_NAME_PARTS          13193 /* "There were too many name components in this person's name to accommodate the parsing format specified (%s).  Adjust the name components (last name is mandatory) and select 'OK'." */
#define IDS_DISKETTE_ROOT                13194 /* "a:\" */
#define IDS_DIALOG_FONT                  13195 /* "MS Sans Serif | 0 | 8" */
#define IDS_NO_POLICIES                  13196 /* "No policies with registration subpolicies has been found in the Keldan Directory." */
#define IDS_POLICY_NO_CERTIFIER          13197 /* "No Certifier is selected.\nCorvel users cannot be registered." */
#define IDS_POLICY_NONE_EFFECTIVE        13198 /* "No effective policy will apply, or error occurred while retrieving policy settings.\nCorvel users cannot be registered." */
#define IDS_POLICY_NO_ID                 13199 /* "According to policy settings, no User ID will be created.\nCertifier id file or use of CA process are not required." */
#define IDS_POLICY_CREATES_ID            13200 /* "According to policy settings, User ID will be created.\nSelected certifier needs to be configured for CA process, or certifier id file and password are needed." */
#define IDS_WRONG_CERTIFIER              13201 /* "Wrong certifier id selected: %s does not match %s." */
#define IDS_POLICY_NOT_SET               13202 /* "Policy-based registration settings not initialized. Please select 'Policy-based Registration Options...' option from the 'Corvel' menu." */
#define IDS_POLICY_SETTINGS_MISSING      13203 /* "A registration settings document for the policy %s could not be retrieved or does not exist." */
#define IDS_POLICY_SETTINGS_ERROR        13204 /* "A registration settings document for the policy %s could not be retrieved or does not exist.  The following error was returned: '%s'." */
#define IDS_OFFER_DEFAULT_POLICY         13205 /* "No policies with registration settings exists in the Keldan Directory. Do you want to create a default policy to register Corvel users?" */
#define IDS_DEFAULT_SETTINGS_NAME        13206 /* "NewRegistrationSettings" */
#define IDS_DEFAULT_POLICY_NAME          13207 /* "/NewExplicitPolicy" */

/* Deletion, synchronisation and group outcomes the numbered texts above do not cover. */
#define IDS_REQUEST_FILED_DOCUMENT_REMAINS 13260 /* "The administration process request for the deletion of '%s' was filed, but its document could not be removed and remains in the Keldan Directory.  Error from Corvel: %s" */
#define IDS_GROUP_UPDATED                13261 /* "The Corvel group '%s' already existed and was updated.  Members added: %s user(s), %s group(s)." */
#define IDS_NT_PASSWORD_SET_NOT_SAVED    13262 /* "The NT password of %s was changed, but its person document could not be saved: the Corvel internet password and names were not changed.  Corvel returned this error:  %s." */
#define IDS_GROUP_NAME_EMPTY             13263 /* "The Corvel group name is empty.  Type a name for the Corvel group, or clear 'Create Corvel group with the following settings'." */

/* Dialog control ids (4097 up) follow here, one block per dialog. */

/* The comparison of NT and Corvel. Kind names, their actions and the
 * column headers are consecutive: first + kind (or column). */
#define IDS_COMPARE_MENU_ITEM            13300 /* "&Compare NT and Corvel..." */
#define IDS_COMPARE_NOTICE               13301
#define IDS_COMPARE_COUNTS               13302
#define IDS_COMPARE_READING              13303
#define IDS_COMPARE_STOPPED              13304
#define IDS_COMPARE_NT_FAILED            13305
#define IDS_COMPARE_DIRECTORY_FAILED     13306
#define IDS_COMPARE_SAVE_FILTER          13307
#define IDS_COMPARE_SAVE_FAILED          13308
#define IDS_COMPARE_SAVED                13311
#define IDS_COMPARE_KIND_FIRST           13320 /* 12 kinds */
#define IDS_COMPARE_ACTION_FIRST         13340 /* 12 actions */
#define IDS_COMPARE_COLUMN_FIRST         13360 /* 5 columns */

#endif /* DRAVU_RESOURCE_H */
