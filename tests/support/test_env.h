#pragma once
// A clean world for one test: a fresh temporary home (XDG caches, config,
// data and pictures folders inside it), a virtual main run loop, and a main bundle.

#include "platform/core/run_loop.h"

#include <memory>
#include <string>

namespace testsupport {

class TestEnv {
public:
    // bundlePath empty: an empty package.
    explicit TestEnv(const std::string& bundlePath = "");
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    platform::VirtualRunLoop& loop() { return *loop_; }
    const std::string& home() const { return home_; }
    // Switch the main bundle (and forget loaded user defaults).
    void useBundle(const std::string& bundlePath);
    // A copy of a package folder in the temporary home, to be changed by the test.
    std::string copyBundle(const std::string& from, const std::string& name = "app.bundle");

private:
    std::shared_ptr<platform::VirtualRunLoop> loop_;
    std::string home_;
};

// Writes a text file, creating folders.
void writeTextFile(const std::string& path, const std::string& text);

}  // namespace testsupport
