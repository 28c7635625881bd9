// CDx6App::Run end to end on the fake driver and the offscreen window
// system: the hooks in order, the loop, the clock across restores and
// deactivation, and the ends of a run.
#include "test_app.h"

#include <gtest/gtest.h>

using framework_test::TestApp;

namespace {

// Positions in the log, for order checks.
long At(const TestApp& app, const std::string& prefix, std::size_t from = 0)
{
    // The tests read -1 as not found. Since -1 sorts before any position, an order check needs its
    // first position asserted to be 0 or more.
    return app.driver.IndexOf(prefix, from);
}

TEST(ApplicationRun, HooksRunInOrderAndEverythingIsReleased)
{
    TestApp app;
    app.onFrame = [&](int frame) {
        app.clock.Advance(16);
        if (frame == 3) {
            // Posted, not sent: the message waits in the queue until the loop looks there, so the
            // third pass still flips.
            PostMessageA(app.window, WM_CLOSE, 0, 0);
        }
        return 0;
    };
    app.Run(nullptr);
    SCOPED_TRACE(app.driver.Log());
    EXPECT_FALSE(app.stopped);
    EXPECT_TRUE(app.quitRequested);
    EXPECT_EQ(app.frames, 3) << "WM_CLOSE ends the loop after the current pass";
    EXPECT_EQ(app.presentCount, 3u);
    EXPECT_EQ(app.driver.flips, 3);
    const long create = At(app, "DirectDrawCreate default");
    const long query = At(app, "QueryInterface IDirectDraw4");
    const long init = At(app, "OnInit");
    const long objects = At(app, "OnCreateDeviceObjects");
    const long firstFrame = At(app, "OnFrame");
    // The log writes message numbers in decimal: WM_CLOSE is 16, WM_ACTIVATEAPP 28 and WM_USER
    // 1024.
    const long close = At(app, "message 16");
    const long release = At(app, "OnReleaseDeviceObjects");
    const long exit = At(app, "OnExit");
    const long normal = At(app, "SetCooperativeLevel 0x8");
    const long dd4 = At(app, "DirectDraw4::Release");
    const long dd = At(app, "DirectDraw::Release");
    // This one assertion anchors the chain below. Each later position must exceed the one before
    // it, so none of them can be -1 either.
    ASSERT_GE(create, 0);
    EXPECT_LT(create, query);
    EXPECT_LT(query, init);
    EXPECT_LT(init, objects);
    EXPECT_LT(objects, firstFrame);
    EXPECT_LT(firstFrame, close);
    EXPECT_LT(close, release);
    EXPECT_LT(release, normal);
    EXPECT_LT(normal, exit);
    EXPECT_LT(exit, dd4);
    EXPECT_LT(dd4, dd);
    EXPECT_EQ(At(app, "OnFrame", static_cast<std::size_t>(close)), -1) << "no frame after WM_CLOSE";
    EXPECT_FALSE(IsWindow(app.window));
    EXPECT_EQ(app.window, nullptr);
    EXPECT_FALSE(app.deviceReady);
    EXPECT_EQ(app.directDraw, nullptr);
    EXPECT_EQ(app.directDraw4, nullptr);
    EXPECT_TRUE(app.driver.LiveObjects().empty()) << ::testing::PrintToString(app.driver.LiveObjects());
    // The class went with the run, so a later run registers it again.
    EXPECT_EQ(UnregisterClassA(CDx6App::kWindowClass, nullptr), FALSE);
}

// The clock advances at the end of a frame, so the next frame is the one that sees the time.
// Frames 1, 3 and 5 follow the start, a restore and a reactivation and must get 0; frames 2, 4 and
// 6 get the usual 20.
TEST(ApplicationRun, FirstFrameAfterStartRestoreAndReactivationTakesZero)
{
    TestApp app;
    app.onFrame = [&](int frame) -> HRESULT {
        app.clock.Advance(20);
        switch (frame) {
        case 2:
            return E_FAIL; // a failed frame restores the surfaces
        case 4:
            // Away for a long time: the pause must not reach the scene.
            PostMessageA(app.window, WM_ACTIVATEAPP, FALSE, 0);
            // The two WM_USER messages are markers between going inactive and coming back; their
            // wParam, 1 or 2, tells them apart in the log.
            PostMessageA(app.window, WM_USER, 1, 0);
            PostMessageA(app.window, WM_USER, 2, 0);
            PostMessageA(app.window, WM_ACTIVATEAPP, TRUE, 0);
            // Without a fresh start of the clock on reactivation, frame 5 would be handed 60020
            // instead of 0.
            app.clock.Advance(60000);
            return 0;
        case 6:
            PostMessageA(app.window, WM_CLOSE, 0, 0);
            return 0;
        default:
            return 0;
        }
    };
    app.Run(nullptr);
    SCOPED_TRACE(app.driver.Log());
    ASSERT_EQ(app.frameTimes.size(), 6u);
    EXPECT_EQ(app.frameTimes[0], 0.0) << "after start";
    EXPECT_EQ(app.frameTimes[1], 20.0);
    EXPECT_EQ(app.frameTimes[2], 0.0) << "after the restore of a failed frame";
    EXPECT_EQ(app.frameTimes[3], 20.0);
    EXPECT_EQ(app.frameTimes[4], 0.0) << "after reactivation";
    EXPECT_EQ(app.frameTimes[5], 20.0);
    EXPECT_EQ(app.restoreCalls, 1);
    // While inactive, messages were handled and no frame was drawn.
    const long off = At(app, "message 28 0");
    // Searched from the deactivation on, so that an activation logged earlier, when the window
    // came up, is not mistaken for this one.
    const long on = At(app, "message 28 1", static_cast<std::size_t>(off));
    ASSERT_GE(off, 0);
    ASSERT_GT(on, off);
    EXPECT_GT(At(app, "message 1024 1", static_cast<std::size_t>(off)), off);
    EXPECT_LT(At(app, "message 1024 2", static_cast<std::size_t>(off)), on);
    // The first frame logged after the deactivation. Being later than the activation, it shows
    // that there was none in between.
    const long frameWhileOff = At(app, "OnFrame", static_cast<std::size_t>(off));
    EXPECT_GT(frameWhileOff, on);
}

TEST(ApplicationRun, FailedFlipRestoresAndTheLoopGoesOn)
{
    TestApp app;
    // The last two arguments are how often to fail and how many calls succeed first: here the
    // second flip fails, once. A count of -1 sets no limit.
    app.driver.Fail("Flip", DDERR_SURFACELOST, 1, 1);
    app.onFrame = [&](int frame) {
        app.clock.Advance(10);
        if (frame == 4) {
            // The pass that asks to quit is still finished and presented, so flips 1, 3 and 4 make
            // up the presentCount of 3.
            app.quitRequested = true;
        }
        return 0;
    };
    app.Run(nullptr);
    EXPECT_FALSE(app.stopped);
    EXPECT_EQ(app.frames, 4);
    EXPECT_EQ(app.restoreCalls, 1);
    EXPECT_EQ(app.presentCount, 3u) << "a failed flip is not counted";
    ASSERT_EQ(app.frameTimes.size(), 4u);
    EXPECT_EQ(app.frameTimes[2], 0.0) << "the frame after the failed flip";
}

// OnInit runs when the DirectDraw interfaces exist but no device does. A failure there leaves
// those interfaces to be released and no surface to make, and the release hook has no device
// objects to free.
TEST(ApplicationRun, FailedInitSkipsTheDeviceButStillExits)
{
    TestApp app;
    app.initResult = E_FAIL;
    app.Run(nullptr);
    EXPECT_TRUE(app.stopped);
    EXPECT_EQ(app.driver.IndexOf("OnCreateDeviceObjects"), -1);
    EXPECT_EQ(app.driver.IndexOf("OnReleaseDeviceObjects"), -1);
    EXPECT_EQ(app.driver.IndexOf("CreateSurface"), -1);
    EXPECT_GE(app.driver.IndexOf("OnExit"), 0);
    EXPECT_TRUE(app.driver.LiveObjects().empty()) << ::testing::PrintToString(app.driver.LiveObjects());
}

// Two runs, each failing one step later than the other. In both OnExit is called although OnInit
// was not, so an OnExit hook must not count on what OnInit sets up. The second run already holds
// the first DirectDraw interface, which must be released too.
TEST(ApplicationRun, NoDirectDrawMeansNoQueryNoInitButExit)
{
    TestApp app;
    app.driver.Fail("DirectDrawCreate", DDERR_GENERIC);
    app.Run(nullptr);
    EXPECT_TRUE(app.stopped);
    EXPECT_EQ(app.driver.IndexOf("QueryInterface"), -1);
    EXPECT_EQ(app.driver.IndexOf("OnInit"), -1);
    EXPECT_GE(app.driver.IndexOf("OnExit"), 0);

    TestApp noFour;
    noFour.driver.Fail("QueryInterface", E_NOINTERFACE);
    noFour.Run(nullptr);
    EXPECT_TRUE(noFour.stopped);
    EXPECT_EQ(noFour.driver.IndexOf("OnInit"), -1);
    EXPECT_GE(noFour.driver.IndexOf("OnExit"), 0);
    EXPECT_TRUE(noFour.driver.LiveObjects().empty()) << ::testing::PrintToString(noFour.driver.LiveObjects());
}

TEST(ApplicationRun, FailedDeviceCreationStopsAndTearsDownWhatExists)
{
    TestApp app;
    app.driver.Fail("CreateDevice", D3DERR_INITFAILED);
    app.Run(nullptr);
    SCOPED_TRACE(app.driver.Log());
    EXPECT_TRUE(app.stopped);
    EXPECT_EQ(app.frames, 0);
    EXPECT_EQ(app.driver.IndexOf("OnReleaseDeviceObjects"), -1) << "the device never became ready";
    // Exclusive mode was taken before the failing step, so it has to be given back even though no
    // frame was drawn.
    EXPECT_GE(app.driver.IndexOf("SetCooperativeLevel 0x8"), 0);
    EXPECT_GE(app.driver.IndexOf("OnExit"), 0);
    EXPECT_TRUE(app.driver.LiveObjects().empty()) << ::testing::PrintToString(app.driver.LiveObjects());
}

// The opposite of a failed CreateDevice call: the device is marked ready before the hook runs, so
// the release hook follows even a failed create hook. It must cope with objects that were never
// made.
TEST(ApplicationRun, FailingCreateDeviceObjectsHookStopsAfterTheDeviceIsReady)
{
    TestApp app;
    app.createResult = E_FAIL;
    app.Run(nullptr);
    EXPECT_TRUE(app.stopped);
    EXPECT_EQ(app.frames, 0);
    EXPECT_GE(app.driver.IndexOf("OnReleaseDeviceObjects"), 0);
    EXPECT_TRUE(app.driver.LiveObjects().empty()) << ::testing::PrintToString(app.driver.LiveObjects());
}

// Here the flag for a failed run is raised by the hook itself. No third frame follows, and the run
// still ends through OnExit.
TEST(ApplicationRun, StoppedFromAFrameEndsTheLoop)
{
    TestApp app;
    app.onFrame = [&](int frame) {
        if (frame == 2) {
            app.stopped = true;
        }
        return 0;
    };
    app.Run(nullptr);
    EXPECT_EQ(app.frames, 2);
    EXPECT_GE(app.driver.IndexOf("OnExit"), 0);
}

TEST(ApplicationRun, WindowProcedureRoutesThroughTheProperty)
{
    TestApp app;
    // Both are captured during the frame, because the window is gone and app.window is null once
    // Run has returned.
    HWND seen = nullptr;
    void* property = nullptr;
    app.onFrame = [&](int) {
        seen = app.window;
        property = GetPropA(app.window, CDx6App::kWindowProperty);
        // Messages reach the application through the class procedure.
        SendMessageA(app.window, WM_MOUSEMOVE, 0, MAKELPARAM(640, 480));
        // SendMessageA returns after the window procedure has handled the message, so the values
        // are in place before the loop ends. A window of 640 by 480 moved to (100, 50) reaches to
        // 740 and 530.
        SendMessageA(app.window, WM_MOVE, 0, MAKELPARAM(100, 50));
        app.quitRequested = true;
        return 0;
    };
    app.displayWidth = 640;
    app.displayHeight = 480;
    app.Run(nullptr);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(property, static_cast<void*>(&app));
    EXPECT_EQ(app.mouseX, 640);
    EXPECT_EQ(app.mouseY, 480);
    EXPECT_EQ(app.windowRect.left, 100);
    EXPECT_EQ(app.windowRect.top, 50);
    EXPECT_EQ(app.windowRect.right, 740);
    EXPECT_EQ(app.windowRect.bottom, 530);
}

TEST(ApplicationRun, WindowKeptByARefusedReturnToNormalDiesWithTheApplication)
{
    // Declared outside the block, so that the handle can still be tested after the application has
    // been destroyed.
    HWND kept = nullptr;
    {
        TestApp app;
        // The exclusive request succeeds; the return to normal cooperation fails.
        app.driver.Fail("SetCooperativeLevel", DDERR_NOEXCLUSIVEMODE, -1, 1);
        app.onFrame = [&](int) {
            app.quitRequested = true;
            return 0;
        };
        app.Run(nullptr);
        kept = app.window;
        ASSERT_TRUE(IsWindow(kept)) << "the window stays when normal cooperation is refused";
        EXPECT_GE(app.driver.IndexOf("OnExit"), 0);
        // The window still points to the application, which is alive here. That is why the window
        // may not outlive it: a late message would go through this pointer.
        EXPECT_EQ(GetPropA(kept, CDx6App::kWindowProperty), static_cast<void*>(&app));
    }
    EXPECT_FALSE(IsWindow(kept));
    // Messages for it go nowhere instead of reaching the freed application.
    EXPECT_EQ(SendMessageA(kept, WM_CLOSE, 0, 0), 0);
}

TEST(ApplicationRun, QuitMessageAndALostWindowEndTheLoopInsteadOfWaitingForEver)
{
    TestApp quit;
    quit.onFrame = [&](int frame) {
        if (frame == 2) {
            // WM_QUIT counts as an orderly end: quitRequested is set and stopped is not. The lost
            // window below is the other case, an end with stopped set.
            PostQuitMessage(0);
        }
        return 0;
    };
    quit.Run(nullptr);
    EXPECT_EQ(quit.frames, 2);
    EXPECT_TRUE(quit.quitRequested);
    EXPECT_FALSE(quit.stopped);

    // The window destroyed behind the application's back: it deactivates,
    // and waiting for its messages would never end.
    TestApp lost;
    lost.onFrame = [&](int frame) {
        if (frame == 2) {
            DestroyWindow(lost.window);
        }
        return 0;
    };
    lost.Run(nullptr);
    EXPECT_EQ(lost.frames, 2);
    EXPECT_TRUE(lost.stopped);
    EXPECT_GE(lost.driver.IndexOf("OnExit"), 0);
    EXPECT_TRUE(lost.driver.LiveObjects().empty()) << ::testing::PrintToString(lost.driver.LiveObjects());
}

} // namespace
