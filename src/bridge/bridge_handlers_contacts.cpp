// The contact handlers.

#include "bridge/bridge.h"

#include "services/vq_contact.h"

void Bridge::contactOne(const Arg& arg) {
    ct_.reset();
    ct_ = VQContact::initWithVMRAResponseCallback(arg.callback());
    ct_->one(web_);
}

void Bridge::contactAll(const Arg& arg) {
    ct_.reset();
    // Its permission step and reading keep it alive; the bridge does not.
    VQContact::initWithVMRAResponseCallback(arg.callback())->all(web_);
}
