// The contact handlers.
// Not served yet: each name answers like a name the shell does not know.

#include "bridge/bridge.h"

void Bridge::contactOne(const Arg& arg) { unsupported("contactOne", arg); }
void Bridge::contactAll(const Arg& arg) { unsupported("contactAll", arg); }
