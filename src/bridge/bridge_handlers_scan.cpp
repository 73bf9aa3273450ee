// The QR scanning handlers and the scan answer.
// Not served yet: each name answers like a name the shell does not know.

#include "bridge/bridge.h"

void Bridge::scan(const Arg& arg) { unsupported("scan", arg); }
void Bridge::scanFromAlbum(const Arg& arg) { unsupported("scanFromAlbum", arg); }
void Bridge::scanFromUrl(const Arg& arg) { unsupported("scanFromUrl", arg); }

void Bridge::scanDone(const std::optional<std::string>&) {}
