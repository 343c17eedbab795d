// The passwords of the test organisation, shared by the tests and the
// registering child process they start.
#ifndef REGISTRATION_PASSWORDS_H
#define REGISTRATION_PASSWORDS_H

const char kCertifierPassword[] = "Cert-Pw-8812", kAdminPassword[] = "Adm-Pw-2291", kUserPassword[] = "Usr-Pw-4471q";

#endif
