#pragma once
// Stand-ins for the two usage-statistics client libraries: Tencent's mobile
// analytics (MTA) and Baidu's mobile statistics. The shell only starts them
// with a key from the build settings; they remember that they were started
// and write one log line, and send nothing anywhere.

#include <string>
#include <vector>

class MTA {
public:
    static void startWithAppkey(const std::string& appkey);
    // The keys it was started with, oldest first.
    static const std::vector<std::string>& startedKeys();
    static void resetForTesting();
};

class BaiduMobStat {
public:
    static BaiduMobStat& defaultStat();
    void startWithAppId(const std::string& appId);
    // The ids it was started with, oldest first.
    const std::vector<std::string>& startedIds() const { return started_; }
    void resetForTesting() { started_.clear(); }

private:
    std::vector<std::string> started_;
};
