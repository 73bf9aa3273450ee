#include "ui/vq_long_click.h"

#include "config/vq_model.h"
#include "web/vq_web_view.h"

std::shared_ptr<VQLongClick> VQLongClick::prepare(const std::shared_ptr<VQWebView>& web,
                                                  const std::shared_ptr<VQModel>& vq) {
    auto click = std::make_shared<VQLongClick>();
    click->web_ = web;
    click->vq_ = vq;
    return click;
}
