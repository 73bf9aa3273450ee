#pragma once
// The gateway's answers to order requests: "e" 0 when the order was made,
// "m" its message, "d" the order fields of the payment channel.

#include "config/vq_model.h"

class VQRet : public VQModelBase {
public:
    std::int32_t e = 0;
    std::optional<std::string> m;

    void mapFields(VQModelMapper& mapper) override;
};

// A WeChat Pay order.
class RdWxPay : public VQModelBase {
public:
    std::optional<std::string> appid;
    std::optional<std::string> noncestr;
    std::optional<std::string> package;
    std::optional<std::string> partnerid;
    std::optional<std::string> prepayid;
    std::optional<std::string> sign;
    std::optional<std::string> timestamp;  // decimal digits

    void mapFields(VQModelMapper& mapper) override;
};

// An Alipay order.
class RdAlipay : public VQModelBase {
public:
    std::optional<std::string> orderString;

    void mapFields(VQModelMapper& mapper) override;
};

class VQRetWxPay : public VQRet {
public:
    std::shared_ptr<RdWxPay> d;

    void mapFields(VQModelMapper& mapper) override;
};

class VQRetAlipay : public VQRet {
public:
    std::shared_ptr<RdAlipay> d;

    void mapFields(VQModelMapper& mapper) override;
};
