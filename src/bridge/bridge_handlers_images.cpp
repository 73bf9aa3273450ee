// The image share and image viewer handlers.
// Not served yet: each name answers like a name the shell does not know.

#include "bridge/bridge.h"

void Bridge::shareImages(const Arg& arg) { unsupported("shareImages", arg); }
void Bridge::showImages(const Arg& arg) { unsupported("showImages", arg); }
