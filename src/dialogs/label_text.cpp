// Names shown inside labels that mark a mnemonic.
#include "dialogs/dialog_support.h"

WORD DoubleAmpersands(const char *text, char *dest, WORD capacity) {
    if (capacity == 0)
        return 0;
    WORD length = 0, whole = 0; // whole: the length up to the last full character
    for (; text != NULL && *text != '\0'; ++text) {
        const unsigned char byte = static_cast<unsigned char>(*text);
        if ((byte & 0xC0) != 0x80)
            whole = length; // a new character starts here
        WORD need = byte == '&' ? 2 : 1;
        if (length + need >= capacity) {
            length = whole; // no character is cut in two
            break;
        }
        if (byte == '&')
            dest[length++] = '&';
        dest[length++] = static_cast<char>(byte);
    }
    dest[length] = '\0';
    return length;
}
