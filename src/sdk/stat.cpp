#include "platform/core/diagnostics.h"
#include "sdk/stat.h"

#include <iostream>

namespace {
std::vector<std::string>& mtaKeys() {
    static std::vector<std::string> keys;
    return keys;
}
}  // namespace

void MTA::startWithAppkey(const std::string& appkey) {
    mtaKeys().push_back(appkey);
    platform::errorLine() << "[MTA] started with app key " << appkey << "\n";
}

const std::vector<std::string>& MTA::startedKeys() { return mtaKeys(); }

void MTA::resetForTesting() { mtaKeys().clear(); }

BaiduMobStat& BaiduMobStat::defaultStat() {
    static BaiduMobStat stat;
    return stat;
}

void BaiduMobStat::startWithAppId(const std::string& appId) {
    started_.push_back(appId);
    platform::errorLine() << "[BaiduMobStat] started with app id " << appId << "\n";
}
