/*
 * Maps the gateway answer models to their wire keys: each mapFields names its fields to the
 * mapper, and the two typed answers map the shared "e" and "m" through VQRet before adding their
 * own "d".
 */
#include "config/vq_ret.h"

void VQRet::mapFields(VQModelMapper& mapper) {
    mapper.field("e", e);
    mapper.field("m", m);
}

void RdWxPay::mapFields(VQModelMapper& mapper) {
    mapper.field("appid", appid);
    mapper.field("noncestr", noncestr);
    mapper.field("package", package);
    mapper.field("partnerid", partnerid);
    mapper.field("prepayid", prepayid);
    mapper.field("sign", sign);
    mapper.field("timestamp", timestamp);
}

void RdAlipay::mapFields(VQModelMapper& mapper) { mapper.field("orderString", orderString); }

void VQRetWxPay::mapFields(VQModelMapper& mapper) {
    VQRet::mapFields(mapper);
    mapper.field("d", d);
}

void VQRetAlipay::mapFields(VQModelMapper& mapper) {
    VQRet::mapFields(mapper);
    mapper.field("d", d);
}
