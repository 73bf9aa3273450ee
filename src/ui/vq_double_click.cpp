#include "ui/vq_double_click.h"

#include "web/vq_web_view.h"

std::shared_ptr<VQDoubleClick> VQDoubleClick::prepare(const std::shared_ptr<VQWebView>& web) {
    auto click = std::make_shared<VQDoubleClick>();
    click->web_ = web;
    return click;
}
