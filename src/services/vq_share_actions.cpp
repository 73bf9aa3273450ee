#include "services/vq_share_actions.h"

bool VQShareActions::shareTo(const std::shared_ptr<VQShareOption>&, const std::shared_ptr<VQWebView>&, Callback,
                             bool) {
    return false;
}
