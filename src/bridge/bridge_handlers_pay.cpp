// The payment handlers.
// Not served yet: each name answers like a name the shell does not know.

#include "bridge/bridge.h"

void Bridge::pay(const Arg& arg) { unsupported("pay", arg); }
void Bridge::aliPay(const Arg& arg) { unsupported("aliPay", arg); }
void Bridge::wxPay(const Arg& arg) { unsupported("wxPay", arg); }
