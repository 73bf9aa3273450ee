// The share handlers: a request of each kind, settled and answered by the share chooser.
// Not served yet: each name answers like a name the shell does not know.

#include "bridge/bridge.h"

void Bridge::share(const Arg& arg) { unsupported("share", arg); }
void Bridge::shareText(const Arg& arg) { unsupported("shareText", arg); }
void Bridge::shareImage(const Arg& arg) { unsupported("shareImage", arg); }
void Bridge::shareMusic(const Arg& arg) { unsupported("shareMusic", arg); }
void Bridge::shareVideo(const Arg& arg) { unsupported("shareVideo", arg); }

void Bridge::shareX__(const std::shared_ptr<VQShareOption>&, const BridgeCallback&) {}
