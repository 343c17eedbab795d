#include "register/internet_address.h"

#include <string.h>

#include <corvel.h>

static WORD TextLength(const char *text)
{
    return text ? static_cast<WORD>(strnlen(text, 0xFFFF)) : 0;
}

void BuildInternetAddress(const char *lastName, const char *firstName, const char *middleName,
                          const char *separator, WORD formatIndex, const char *domain, char *output)
{
    CVADDRESSPART names[CV_ADDRESS_SLOTS] = {};
    for (CVADDRESSPART &slot : names)
        slot.text = "";
    const struct {
        int slot;
        const char *text;
    } parts[] = {{CV_ADDRESS_LAST, lastName}, {CV_ADDRESS_FIRST, firstName},
                 {CV_ADDRESS_MIDDLE, middleName}, {CV_ADDRESS_DOMAIN, domain}};
    for (const auto &part : parts) {
        names[part.slot].text = part.text ? part.text : "";
        names[part.slot].length = TextLength(part.text);
    }
    CVADDRESSFORMAT format = {formatIndex, separator ? separator : "", TextLength(separator)};
    char composed[INTERNET_ADDRESS_BUFFER] = {};
    WORD capacity = sizeof composed;
    if (FormatInternetAddress(names, &format, 0, composed, &capacity) != 0)
        composed[0] = 0;
    composed[sizeof composed - 1] = 0;
    memcpy(output, composed, sizeof composed);
}
