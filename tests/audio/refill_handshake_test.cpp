// The hand-shake between a clock that mixes on demand and the thread that
// refills on notifications: an answer comes only once that thread has
// handled everything set and posted before the ask.
#include "audio/refill_handshake.h"

#include "audio/audio_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// A thread that works as the sound thread does: notification events first,
// then the hand-shake's request, then its messages; with a request taken it
// looks without sleeping and answers when it finds nothing to do.
struct Handler {
    RefillHandshake handshake;
    HANDLE work = CreateEvent(false, false);
    HANDLE quit = CreateEvent(true, false);
    HANDLE ready = CreateEvent(true, false);
    std::atomic<int> events{0};
    std::atomic<int> messages{0};

    ~Handler()
    {
        CloseHandle(work);
        CloseHandle(quit);
        CloseHandle(ready);
    }

    static unsigned Run(void* argument)
    {
        auto* self = static_cast<Handler*>(argument);
        EnsureThreadMessageQueue();
        SetEvent(self->ready);
        HANDLE waits[3] = {self->quit, self->work, self->handshake.RequestEvent()};
        for (;;) {
            const DWORD woke = MsgWaitForMultipleObjects(3, waits, false, self->handshake.Pending() ? 0 : INFINITE,
                                                         QS_POSTMESSAGE);
            if (woke == WAIT_TIMEOUT) {
                self->handshake.Acknowledge();
            } else if (woke == WAIT_OBJECT_0) {
                self->handshake.Close();
                return 0;
            } else if (woke == WAIT_OBJECT_0 + 1) {
                // A refill takes a moment: an answer before it ends is wrong.
                std::this_thread::yield();
                self->events.fetch_add(1);
            } else if (woke == WAIT_OBJECT_0 + 2) {
                self->handshake.Take();
            } else {
                ThreadMessage m;
                while (PeekThreadMessage(&m, true)) {
                    self->messages.fetch_add(1);
                }
            }
        }
    }
};

TEST(RefillHandshakeTest, AnAnswerMeansEverySignalAndPostBeforeTheAskWasHandled)
{
    // Rounds of a notification, a posted message, both, and neither: each
    // answered ask must find the handler's counts already up to date.
    Handler handler;
    DWORD id = 0;
    HANDLE thread = BeginThread(&Handler::Run, &handler, false, &id);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(handler.ready, 10000), WAIT_OBJECT_0);
    int events = 0;
    int messages = 0;
    for (int round = 0; round < 3000; ++round) {
        if (round % 4 == 0 || round % 4 == 2) {
            SetEvent(handler.work);
            ++events;
        }
        if (round % 4 == 1 || round % 4 == 2) {
            ASSERT_TRUE(PostThreadMessage(id, 0x400, 0, 0));
            ++messages;
        }
        ASSERT_TRUE(handler.handshake.Ask(10000)) << "round " << round;
        ASSERT_EQ(handler.events.load(), events) << "round " << round;
        ASSERT_EQ(handler.messages.load(), messages) << "round " << round;
    }
    SetEvent(handler.quit);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

TEST(RefillHandshakeTest, AnAcknowledgementAnswersOnlyTheAsksTakenBeforeIt)
{
    RefillHandshake handshake;
    EXPECT_FALSE(handshake.Pending());
    auto first = std::async(std::launch::async, [&] { return handshake.Ask(10000); });
    ASSERT_EQ(WaitForSingleObject(handshake.RequestEvent(), 10000), WAIT_OBJECT_0);
    handshake.Take();
    EXPECT_TRUE(handshake.Pending());
    auto second = std::async(std::launch::async, [&] { return handshake.Ask(10000); });
    ASSERT_EQ(WaitForSingleObject(handshake.RequestEvent(), 10000), WAIT_OBJECT_0) << "the second ask";
    handshake.Acknowledge();
    EXPECT_TRUE(first.get());
    EXPECT_FALSE(handshake.Pending()) << "the second ask is not taken yet";
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
        << "answered by an acknowledgement made before it was taken";
    handshake.Take();
    handshake.Acknowledge();
    EXPECT_TRUE(second.get());
    EXPECT_FALSE(handshake.Pending());
}

TEST(RefillHandshakeTest, NoAnswerInTimeOrAfterTheHandlerLeft)
{
    struct Case {
        const char* what;
        bool closeWhileWaiting;
        DWORD timeoutMs;
    } cases[] = {
        {"nobody takes the request", false, 30},
        {"the handler closes it while the clock waits for ever", true, INFINITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefillHandshake handshake;
        auto ask = std::async(std::launch::async, [&] { return handshake.Ask(c.timeoutMs); });
        if (c.closeWhileWaiting) {
            ASSERT_EQ(WaitForSingleObject(handshake.RequestEvent(), 10000), WAIT_OBJECT_0);
            handshake.Take();
            handshake.Close();
        }
        EXPECT_FALSE(ask.get());
        handshake.Close();
        EXPECT_FALSE(handshake.Ask(INFINITE)) << "a closed hand-shake answers nothing, at once";
    }
}

// Sets a notification event in the steps whose index is listed, as the
// mixer does when a play cursor passes a notification offset.
class NotifyingRenderer final : public AudioRenderer {
public:
    explicit NotifyingRenderer(std::set<int> steps) : steps_(std::move(steps)) {}
    ~NotifyingRenderer() override { CloseHandle(event_); }
    void Render(std::int16_t* samples, std::size_t frames, std::vector<HANDLE>* signalled) override
    {
        std::fill(samples, samples + frames * 2, std::int16_t{0});
        if (steps_.count(step_++) != 0) {
            SetEvent(event_);
            if (signalled != nullptr) {
                signalled->push_back(event_);
            }
        }
    }

private:
    std::set<int> steps_;
    int step_ = 0;
    HANDLE event_ = CreateEvent(false, false);
};

// Answers every ask at once and counts them.
struct Answerer {
    std::shared_ptr<RefillHandshake> handshake = std::make_shared<RefillHandshake>();
    std::atomic<int> asks{0};
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
        while (!stop) {
            if (WaitForSingleObject(handshake->RequestEvent(), 5) == WAIT_OBJECT_0) {
                handshake->Take();
                asks.fetch_add(1);
                handshake->Acknowledge();
            }
        }
    }};
    ~Answerer()
    {
        stop = true;
        thread.join();
    }
};

TEST(RefillHandshakeTest, TheCaptureAsksAfterEachStepThatNotifiedWhileOpen)
{
    struct Case {
        const char* what;
        std::set<int> notifyingSteps;
        bool waitForHandlers;
        int asks;
    } cases[] = {
        {"no notification, no ask", {}, true, 0},
        {"one ask per notifying step", {0, 3, 4}, true, 3},
        {"a capture told not to wait never asks", {0, 3, 4}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureOptions options;
        options.waitForHandlers = c.waitForHandlers;
        options.stepFrames = 100;
        CaptureOutput capture(options);
        NotifyingRenderer renderer(c.notifyingSteps);
        Answerer answerer;
        capture.SetRefillHandshake(answerer.handshake);
        ASSERT_EQ(capture.Open(&renderer), S_OK);
        capture.SetRefillHandshake(answerer.handshake);
        EXPECT_EQ(capture.Advance(600), 600u);
        EXPECT_EQ(answerer.asks.load(), c.asks);
        // Closing forgets the hand-shake, and one set while closed is ignored.
        capture.Close();
        capture.SetRefillHandshake(answerer.handshake);
        NotifyingRenderer again({0, 1});
        ASSERT_EQ(capture.Open(&again), S_OK);
        EXPECT_EQ(capture.Advance(200), 200u);
        EXPECT_EQ(answerer.asks.load(), c.asks) << "asked a hand-shake of an earlier opening";
        capture.Close();
    }
}

TEST(RefillHandshakeTest, AClosedHandshakeLetsTheCaptureMixOn)
{
    // The sound thread closes it first thing as it ends: a clock waiting for
    // its refills must not wait out its whole time-out at every step.
    CaptureOptions options;
    options.stepFrames = 100;
    options.handlerTimeoutMs = 20000;
    CaptureOutput capture(options);
    NotifyingRenderer renderer({0, 1, 2, 3});
    auto handshake = std::make_shared<RefillHandshake>();
    ASSERT_EQ(capture.Open(&renderer), S_OK);
    capture.SetRefillHandshake(handshake);
    auto mixed = std::async(std::launch::async, [&] { return capture.Advance(400); });
    ASSERT_EQ(WaitForSingleObject(handshake->RequestEvent(), 10000), WAIT_OBJECT_0);
    handshake->Close();
    ASSERT_EQ(mixed.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "waited out its time-out";
    EXPECT_EQ(mixed.get(), 400u);
    capture.Close();
}

} // namespace
