/* Corvel client library: the one header the extension and the tools include.
 * C linkage, undecorated cdecl exports from ncorvel.dll (and ncorvelws.dll
 * for the packed command helpers). Each family of operations has its own
 * header below; this file only gathers them. */
#ifndef CORVEL_H
#define CORVEL_H

#include "corvel/core.h"
#include "corvel/dates.h"
#include "corvel/db.h"
#include "corvel/lookup.h"
#include "corvel/id.h"
#include "corvel/server.h"
#include "corvel/org.h"
#include "corvel/registration.h"
#include "corvel/policy.h"

#endif
