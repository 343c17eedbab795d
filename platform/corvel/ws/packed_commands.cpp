// Packed WM_COMMAND parameters: bit 31 set, the control id (15 bits) in bits
// 16-30 and the notification code in bits 0-15.
#include "corvel/core.h"

namespace {
const WPARAM kPackedBit = 0x80000000u;
}

CVWSAPI WORD LookupCommandMsgID(WPARAM packed) {
    // A plain parameter carries the id in its low word.
    if (!(packed & kPackedBit)) return LOWORD(packed);
    return (WORD)((packed >> 16) & 0x7FFF);
}

CVWSAPI WORD LookupCommandMsgNotify(WPARAM packed) {
    if (!(packed & kPackedBit)) return HIWORD(packed);
    return (WORD)(packed & 0xFFFF);
}

CVWSAPI WPARAM PackCommandMsg(WORD controlId, WORD notifyCode) {
    return kPackedBit | ((WPARAM)(controlId & 0x7FFF) << 16) | notifyCode;
}
