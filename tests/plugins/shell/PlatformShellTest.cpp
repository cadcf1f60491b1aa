/*
 * Checks the online test, sharing and toasts against a fake of the system services, so the
 * machine's real network and clipboard play no part. The fake is installed before the scene
 * starts. It is withdrawn after each test together with the online override and the environment
 * variable, because all three are global and would carry over into the next test.
 */
#include "plugins/shell/PlatformShell.h"

#include "engine/platform/SystemServices.h"
#include "engine/scene/Scene.h"
#include "engine/ui/Toast.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using plugins::PlatformShell;

// An empty network state stands for a platform that cannot tell. With works set to false, a copy
// is refused and the clipboard keeps its old text.
struct FakeSystem : engine::SystemServices {
    bool openURL(const std::string&) override { return false; }
    bool setClipboardText(const std::string& text) override {
        if (!works) {
            return false;
        }
        clipboard = text;
        return true;
    }
    std::string getClipboardText() override { return clipboard; }
    std::optional<bool> getNetworkState() override { return network; }
    bool works = true;
    std::optional<bool> network;
    std::string clipboard;
};

class PlatformShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SystemServices::setInstance(&system);
        harness.run(engine::Scene::create());
        harness.stepFrames(1);
    }
    void TearDown() override {
        engine::SystemServices::setInstance(nullptr);
        PlatformShell::setOnlineOverride(std::nullopt);
        ::unsetenv(PlatformShell::onlineVariable);
    }
    testsupport::EngineHarness harness;
    FakeSystem system;
};

TEST_F(PlatformShellTest, OnlineIsWhatThePlatformSaysAndOfflineWhenItCannotTell) {
    // The fake starts without a network state, and not knowing counts as offline.
    EXPECT_FALSE(PlatformShell::isOnline());
    for (const bool state : {true, false}) {
        system.network = state;
        EXPECT_EQ(PlatformShell::isOnline(), state);
    }
}

// The override set in code wins over the variable, and the variable wins over the platform. A
// value such as "maybe" is ignored, so once the override is cleared the platform decides again.
TEST_F(PlatformShellTest, OnlineCheckCanBeOverridden) {
    const bool real = true;
    system.network = real;
    EXPECT_EQ(PlatformShell::isOnline(), real);
    ::setenv(PlatformShell::onlineVariable, real ? "0" : "1", 1);
    EXPECT_EQ(PlatformShell::isOnline(), !real);
    PlatformShell::setOnlineOverride(real);
    EXPECT_EQ(PlatformShell::isOnline(), real);
    ::setenv(PlatformShell::onlineVariable, "maybe", 1);
    PlatformShell::setOnlineOverride(std::nullopt);
    EXPECT_EQ(PlatformShell::isOnline(), real);
}

TEST_F(PlatformShellTest, ShareCopiesTheMessageAsItIsAndSaysSo) {
    // Quotes, a line break and shell syntax would come out changed if the text passed through a
    // shell or were escaped on the way.
    const std::string message = "Play it! $(rm -rf ~); `reboot` && echo \"hi\" | tee /tmp/x\n<b>";
    PlatformShell::setShareToasts("copied", "not copied");
    PlatformShell::share("subject", message, "Share");
    EXPECT_EQ(system.clipboard, message);
    EXPECT_EQ(engine::ui::Toast::currentText(), "copied");

    system.works = false;
    PlatformShell::share("subject", "other", "Share");
    // The refused copy leaves the first message in place; only the toast tells the user that it
    // failed.
    EXPECT_EQ(system.clipboard, message);
    EXPECT_EQ(engine::ui::Toast::currentText(), "not copied");
}

TEST_F(PlatformShellTest, ToastGoesOverTheRunningScene) {
    PlatformShell::showToast("you are offline");
    EXPECT_EQ(engine::ui::Toast::currentText(), "you are offline");
}

} // namespace
