// The login handlers.
// Not served yet: each name answers like a name the shell does not know.

#include "bridge/bridge.h"

void Bridge::qqLogin(const Arg& arg) { unsupported("qqLogin", arg); }
void Bridge::wxLogin(const Arg& arg) { unsupported("wxLogin", arg); }
void Bridge::wxAppInstalled(const Arg& arg) { unsupported("wxAppInstalled", arg); }
