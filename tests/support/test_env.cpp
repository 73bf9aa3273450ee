/*
 * Gives each test a fresh temporary home, points the XDG cache, config, data and pictures
 * variables into it, makes a virtual loop the main run loop and sets the main bundle. The
 * destructor drains that loop, forgets user defaults and the bundle, and deletes the home folder.
 */
#include "support/test_env.h"

#include "config/vq_config.h"
#include "platform/core/bundle.h"
#include "platform/core/user_defaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace testsupport {

TestEnv::TestEnv(const std::string& bundlePath) : loop_(std::make_shared<platform::VirtualRunLoop>()) {
    // mkdtemp fills in the six X's in place, so the template must be a writable array, not a
    // string literal.
    char tmpl[] = "/tmp/vqtest-XXXXXX";
    home_ = mkdtemp(tmpl);
    setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
    // Saved pictures too stay inside the test's home.
    setenv("XDG_PICTURES_DIR", (home_ + "/pictures").c_str(), 1);
    // loop_ holds a share of the loop, so the main loop stays alive at least as long as this
    // environment.
    platform::RunLoop::setMain(loop_);
    useBundle(bundlePath);
}

TestEnv::~TestEnv() {
    // Let background work finish before its loop and folders go away.
    loop_->runUntilIdle(5);
    platform::UserDefaults::resetStandard();
    platform::Bundle::setMain("");
    // The error_code overload keeps a failed deletion from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(home_, ec);
}

void TestEnv::useBundle(const std::string& bundlePath) {
    platform::Bundle::setMain(bundlePath);
    // Both resets come after the bundle switch, so the next reads of user defaults and
    // configuration start from the new bundle.
    platform::UserDefaults::resetStandard();
    VQConfig::resetForTesting();
}

std::string TestEnv::copyBundle(const std::string& from, const std::string& name) {
    std::string to = home_ + "/" + name;
    // Copying twice under one name overwrites the first copy's files but keeps files that only the
    // first copy had.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return to;
}

void writeTextFile(const std::string& path, const std::string& text) {
    // Parent folders are made first, since ofstream does not create them; binary mode writes the
    // text byte for byte.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace testsupport
