/* A user's internet address composed from the name parts, the address
 * format and separator, and the internet domain of the registration setup. */
#ifndef DRAVU_REGISTER_INTERNET_ADDRESS_H
#define DRAVU_REGISTER_INTERNET_ADDRESS_H

#include <windows.h>

#define INTERNET_ADDRESS_BUFFER 256

/* Composes the address into output (INTERNET_ADDRESS_BUFFER bytes, always
 * terminated); a failure of the client leaves output empty. */
void BuildInternetAddress(const char *lastName, const char *firstName, const char *middleName,
                          const char *separator, WORD formatIndex, const char *domain, char *output);

#endif
