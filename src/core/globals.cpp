#include "core/records.h"

/* Zero at load, like every static; the entry points fill it. */
ExtensionGlobals extensionGlobals;
