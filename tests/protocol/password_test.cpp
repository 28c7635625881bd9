/*
 * Checks that a full-screen run switches the system screensaver off and back on once each, and
 * that the password verifier is asked only when mode, platform flag and pointer all allow it. The
 * screensaver tests put a recorder in place of the current switch, so the order of calls can be
 * read from g_switchCalls afterwards. The verifier tests steer a plain callback through file-level
 * globals, which have to be set again before each call to VerifyPassword.
 */
#include "protocol/password.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<bool> g_switchCalls;
void RecordSwitch(bool active) { g_switchCalls.push_back(active); }

class SystemScreensaver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list outlives a test, so it is emptied before the recorder goes in; otherwise calls
        // from an earlier test would be counted here.
        g_switchCalls.clear();
        previous_ = SetScreensaverSwitch(RecordSwitch);
    }
    void TearDown() override { SetScreensaverSwitch(previous_); }

private:
    ScreensaverSwitch previous_ = nullptr;
};

TEST_F(SystemScreensaver, FullScreenRunHoldsItOffAndGivesItBack)
{
    SaverInfo info;
    info.mode = SaverMode::Run;
    // A non-zero start value, so that reading 0 afterwards shows that DisableSystemScreensaver
    // wrote the field.
    info.reserved = 77;
    DisableSystemScreensaver(info);
    EXPECT_TRUE(info.screensaverDisabled);
    EXPECT_EQ(info.reserved, 0u);
    RestoreSystemScreensaver(info);
    EXPECT_FALSE(info.screensaverDisabled);
    // The argument is the wanted state: false switches the screensaver off, true gives it back.
    EXPECT_EQ(g_switchCalls, (std::vector<bool>{false, true}));
}

TEST_F(SystemScreensaver, OtherModesOnlyKeepTheFlag)
{
    for (SaverMode mode : {SaverMode::Preview, SaverMode::Configure, SaverMode::ChangePassword}) {
        SaverInfo info;
        info.mode = mode;
        DisableSystemScreensaver(info);
        EXPECT_TRUE(info.screensaverDisabled);
        RestoreSystemScreensaver(info);
        EXPECT_FALSE(info.screensaverDisabled);
    }
    EXPECT_TRUE(g_switchCalls.empty());
}

TEST_F(SystemScreensaver, NotSwitchedOnWhenItWasNeverSwitchedOff)
{
    // Device creation failed before the assets loaded: nothing to give back.
    SaverInfo info;
    info.mode = SaverMode::Run;
    RestoreSystemScreensaver(info);
    EXPECT_TRUE(g_switchCalls.empty());
}

TEST(PasswordCheck, StaysInactiveOnThisPlatform)
{
    SaverInfo info;
    info.mode = SaverMode::Run;
    info.isWindows9x = TRUE; // whatever was there before
    PreparePasswordCheck(info);
    EXPECT_FALSE(info.isWindows9x);
    EXPECT_EQ(info.passwordLibrary, nullptr);
    EXPECT_EQ(info.verifyPassword, nullptr);
    EXPECT_TRUE(VerifyPassword(info));
}

int g_verifierCalls = 0;
BOOL g_verifierAnswer = TRUE;
SaverInfo* g_reentrantInfo = nullptr;
bool g_reentrantAnswer = false;

BOOL FakeVerifier(HWND owner)
{
    ++g_verifierCalls;
    EXPECT_EQ(owner, nullptr);
    // Calls back into VerifyPassword while the outer call is still waiting for this answer.
    // Without a guard this would recurse without end.
    if (g_reentrantInfo != nullptr) {
        g_reentrantAnswer = VerifyPassword(*g_reentrantInfo);
    }
    return g_verifierAnswer;
}

TEST(PasswordCheck, VerifierIsAskedOnlyInAFullScreenRunAndNeverReentered)
{
    struct Case {
        const char* name;
        SaverMode mode;
        BOOL isWindows9x;
        bool withVerifier;
        BOOL answer;
        int wantCalls;
        bool wantResult;
    };
    // Rows with a refusing verifier but an expected true show that its answer was never used: the
    // check passes when there is nobody to ask.
    const Case cases[] = {
        {"run, accepted", SaverMode::Run, TRUE, true, TRUE, 1, true},
        {"run, refused", SaverMode::Run, TRUE, true, FALSE, 1, false},
        {"run without a verifier", SaverMode::Run, TRUE, false, FALSE, 0, true},
        {"not 9x", SaverMode::Run, FALSE, true, FALSE, 0, true},
        {"preview", SaverMode::Preview, TRUE, true, FALSE, 0, true},
    };
    for (const Case& c : cases) {
        SaverInfo info;
        info.mode = c.mode;
        info.isWindows9x = c.isWindows9x;
        info.verifyPassword = c.withVerifier ? FakeVerifier : nullptr;
        g_verifierCalls = 0;
        g_verifierAnswer = c.answer;
        g_reentrantInfo = &info;
        // Starts as false, so a true seen later can only come from the nested call.
        g_reentrantAnswer = false;
        EXPECT_EQ(VerifyPassword(info), c.wantResult) << c.name;
        EXPECT_EQ(g_verifierCalls, c.wantCalls) << c.name;
        if (c.wantCalls > 0) {
            // The nested call found the guard set and did not ask again.
            EXPECT_TRUE(g_reentrantAnswer) << c.name;
        }
        EXPECT_FALSE(info.verifying) << c.name;
    }
    // The pointer refers to a local of the loop above and must not outlive it.
    g_reentrantInfo = nullptr;
}

} // namespace
