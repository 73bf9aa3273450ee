#pragma once
// A shown root page with its web view and a Bridge on it, plus readers for
// the answers the bridge gives the page.

#include "bridge/bridge.h"
#include "page_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bridgetest {

using platform::Json;

// One answer as the page reads it: the outer JSON, and on failure the inner one.
struct Answer {
    bool success = false;
    std::string text;
    int errorCode = 0;
    std::string errorMessage;
};

inline Answer readAnswer(const std::optional<Json>& value) {
    Answer a;
    EXPECT_TRUE(value && value->is_string()) << "the page gets a JSON text";
    if (!value || !value->is_string()) return a;
    auto outer = platform::parseJson(value->get<std::string>());
    EXPECT_TRUE(outer && outer->is_object());
    if (!outer || !outer->is_object()) return a;
    a.success = outer->value("success", -1) == 1;
    a.text = outer->value("text", std::string("<missing>"));
    if (!a.success) {
        auto inner = platform::parseJson(a.text);
        EXPECT_TRUE(inner && inner->is_object()) << a.text;
        if (inner && inner->is_object()) {
            a.errorCode = inner->value("errorCode", -1);
            a.errorMessage = inner->value("errorMessage", std::string("<missing>"));
        }
    }
    return a;
}

class BridgeHandlersTest : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        launch(config());
        bridge = Bridge::initWithWeb(root->webView());
    }
    void TearDown() override {
        bridge.reset();
        PageTest::TearDown();
    }

    // A callback that keeps every answer it gets.
    BridgeCallback recorder() {
        auto sink = answers;
        return [sink](const std::optional<Json>& value) { sink->push_back(value); };
    }
    Arg call(Json data) { return Arg(std::move(data), recorder()); }
    std::size_t answerCount() const { return answers->size(); }
    Answer onlyAnswer() {
        EXPECT_EQ(answers->size(), 1u) << "the page is answered exactly once";
        return answers->empty() ? Answer{} : readAnswer(answers->front());
    }

    std::shared_ptr<Bridge> bridge;
    std::shared_ptr<std::vector<std::optional<Json>>> answers = std::make_shared<std::vector<std::optional<Json>>>();
};

}  // namespace bridgetest
