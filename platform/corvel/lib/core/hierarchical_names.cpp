// Hierarchical names: the canonical form labels every component
// ("CN=Anna Berg/OU=Sales/O=Acme/C=DE"), the abbreviated form drops the
// labels of the common name, units, organisation and country
// ("Anna Berg/Sales/Acme/DE"). Other labels are kept, since without them
// the component would read as an organisational unit.
#include "core/internal.h"

#include <string.h>

namespace {

// One component of a name, blanks around it and around its parts removed.
struct Component {
    const char *label, *labelEnd;  // empty when the component has no label
    const char *value, *valueEnd;
};

// Reads the component at *cursor and moves *cursor behind its "/"; FALSE
// when the name has no more components.
bool NextComponent(const char **cursor, const char *end, Component *component) {
    if (!*cursor) return false;
    const char *start = *cursor;
    const char *slash = (const char *)memchr(start, '/', (size_t)(end - start));
    const char *stop = slash ? slash : end;
    *cursor = slash ? slash + 1 : NULL;
    TrimBlanks(&start, &stop);
    // A label is letters only, at least one, followed by "=".
    const char *p = start;
    while (p < stop && ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'))) ++p;
    const char *equals = p;
    while (equals < stop && IsBlankByte(*equals)) ++equals;
    if (p != start && equals < stop && *equals == '=') {
        component->label = start;
        component->labelEnd = p;
        component->value = equals + 1;
    } else {
        component->label = component->labelEnd = start;
        component->value = start;
    }
    component->valueEnd = stop;
    TrimBlanks(&component->value, &component->valueEnd);
    return true;
}

bool IsDroppedLabel(const Component &component) {
    static const char *const kLabels[] = {"CN", "OU", "O", "C"};
    size_t length = (size_t)(component.labelEnd - component.label);
    for (const char *known : kLabels) {
        if (strlen(known) == length && _strnicmp(known, component.label, length) == 0) return true;
    }
    return false;
}

bool IsCanonical(const char *name, size_t length) {
    const char *cursor = name;
    Component component;
    while (NextComponent(&cursor, name + length, &component)) {
        if (component.label == component.labelEnd) return false;
    }
    return true;
}

// Appends to a terminated, bounded output; remembers when something did not fit.
struct Output {
    char *text;
    WORD capacity;
    WORD used;
    bool cut;
    void Append(const char *piece, size_t length) {
        if (cut) return;
        WORD copied = CopyTextBounded(text + used, (WORD)(capacity - used), piece, length);
        used = (WORD)(used + copied);
        if (copied < length) cut = true;
    }
};

}  // namespace

CVAPI CVSTATUS AbbreviateName(DWORD flags, const char *templateName, const char *name, char *out, WORD capacity,
                              WORD *outLength) {
    if (outLength) *outLength = 0;
    if (!out || capacity == 0 || !name) {
        if (out && capacity) out[0] = 0;
        return CVERR_INVALID_ARGUMENT;
    }
    // The name may be the output buffer itself: work on a copy.
    size_t length = strlen(name);
    char local[512];
    char *copy = length < sizeof local ? local : (char *)HeapAlloc(GetProcessHeap(), 0, length + 1);
    if (!copy) {
        out[0] = 0;
        return CVERR_NO_MEMORY;
    }
    memcpy(copy, name, length + 1);

    Output result = {out, capacity, 0, false};
    out[0] = 0;
    if (length == 0 || !IsCanonical(copy, length)) {
        result.Append(copy, length);
    } else {
        const char *cursor = copy;
        Component component;
        for (bool first = true; NextComponent(&cursor, copy + length, &component); first = false) {
            if (!first) result.Append("/", 1);
            if (!IsDroppedLabel(component)) {
                result.Append(component.label, (size_t)(component.labelEnd - component.label));
                result.Append("=", 1);
            }
            result.Append(component.value, (size_t)(component.valueEnd - component.value));
        }
    }
    if (copy != local) HeapFree(GetProcessHeap(), 0, copy);
    if (outLength) *outLength = result.used;
    return result.cut ? CVERR_BUFFER_TOO_SMALL : CVERR_NOERROR;
}
