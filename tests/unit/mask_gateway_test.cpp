// The build tool that masks the gateway's base address: whatever ASCII
// address a build is given, the program unmasks it back exactly.

#include "config/net.h"
#include "platform/core/plist.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace {

// Single quotes for the shell: the addresses hold every ASCII character.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Masked {
    int status = -1;
    std::string value;  // the masked text of the written header
};

Masked runMask(const std::string& url, const std::string& header) {
    std::filesystem::remove(header);
    std::string command =
        std::string(VQ_TOOLS_DIR "/vq-mask-gateway ") + shellQuoted(url) + " " + header + " 2>/dev/null";
    int status = std::system(command.c_str());
    Masked out;
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (auto bytes = platform::readFileBytes(header)) {
        std::string text(bytes->begin(), bytes->end());
        const std::string mark = "#define VQ_GATEWAY_BASE_MASKED \"";
        if (auto at = text.find(mark); at != std::string::npos) {
            auto start = at + mark.size();
            out.value = text.substr(start, text.find('"', start) - start);
        }
    }
    return out;
}

std::string unmaskedByTheProgram(const std::string& masked) {
    Net::setGatewayBaseMaskedForTesting(masked);
    std::string url = Net::gatewayBaseUrl();
    Net::setGatewayBaseMaskedForTesting(std::nullopt);
    return url;
}

// Host names as a build may be given them, from a fixed seed so that a
// failure repeats.
std::vector<std::string> randomAddresses(std::size_t count) {
    std::mt19937 random(20261214);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789-";
    const char* schemes[] = {"http://", "https://"};
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) {
        std::string host;
        int labels = 1 + static_cast<int>(random() % 4);
        for (int l = 0; l < labels; ++l) {
            if (l) host += '.';
            int length = 1 + static_cast<int>(random() % 12);
            for (int k = 0; k < length; ++k) host += letters[random() % (l == 0 && k == 0 ? 26 : letters.size())];
        }
        std::string url = schemes[random() % 2] + host;
        if (random() % 3 == 0) url += ":" + std::to_string(1 + random() % 65535);
        url += "/";
        if (random() % 3 == 0) url += "api/v" + std::to_string(random() % 10) + "/";
        out.push_back(url);
    }
    return out;
}

class MaskGatewayTool : public ::testing::Test {
protected:
    testsupport::TestEnv env;
    std::string header() const { return env.home() + "/gateway_base.h"; }
};

TEST_F(MaskGatewayTool, EveryAsciiAddressUnmasksToItself) {
    std::vector<std::string> addresses = {
        "https://project.jojo.jp/",
        "https://jjj.example.com/",
        "http://127.0.0.1:18765/",
        "http://127.0.0.1:18802/",
        "https://gateway.example.com/",
        "http://a/",
        "h",
        "qqqq8888====",
        "https://x.example/path?x=1&y=%20z#frag",
    };
    // Every printable ASCII character but the backtick, at every place in
    // the Base64 groups.
    std::string printable;
    for (char c = ' '; c <= '~'; ++c)
        if (c != '`') printable += c;
    for (std::size_t shift = 0; shift < 3; ++shift)
        addresses.push_back(printable.substr(shift) + printable.substr(0, shift));
    for (const auto& url : randomAddresses(150)) addresses.push_back(url);

    for (const auto& url : addresses) {
        auto masked = runMask(url, header());
        ASSERT_EQ(masked.status, 0) << url;
        EXPECT_EQ(masked.value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
                  std::string::npos)
            << "the masked form is Base64 with \"8\" for padding: " << masked.value;
        EXPECT_EQ(unmaskedByTheProgram(masked.value), url) << masked.value;
    }
}

TEST_F(MaskGatewayTool, RefusesWhatCannotComeBackAndWritesNothing) {
    const std::string cases[] = {"", "http://tick`host/", std::string(3000, 'a')};
    for (const auto& url : cases) {
        auto masked = runMask(url, header());
        EXPECT_NE(masked.status, 0) << url;
        EXPECT_FALSE(std::filesystem::exists(header())) << url;
    }
}

}  // namespace

// Each unmasking step reads its bytes as UTF-8: a masked text that is not
// Base64, or whose bytes are not UTF-8, gives no address at all.
TEST(MaskedGatewayBase, AMaskThatDoesNotDecodeToUtf8GivesNoAddress) {
    EXPECT_EQ(unmaskedByTheProgram("YUhSMGNEb3ZMMkV2"), "http://a/");
    EXPECT_EQ(unmaskedByTheProgram("L3c9PQ88"), "") << "the inner bytes are 0xFF";
    EXPECT_EQ(unmaskedByTheProgram("YUhSMGNEb3ZMMkV2*"), "") << "not Base64";
    EXPECT_EQ(unmaskedByTheProgram("YUhSMGNEb3ZMMkV"), "") << "cut short";
}
