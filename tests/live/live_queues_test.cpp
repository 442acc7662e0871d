// The server's two queues without sockets: what waits for a page (frames
// coalesced, values replaced, the byte limit) and the panel thread's work
// (pages served in turn, steps sliced, limits refused).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/live/send_queue.h"
#include "host/live/work_queue.h"

namespace drennomar::host::live {
namespace {

using Kind = PageMessage::Kind;

// Window -1 stands for messages tied to no window; the flag after the data is set for every kind
// except kOther.
PageMessage Msg(Kind kind, const std::string& data, int window = -1) {
    return {std::make_shared<const std::string>(data), kind != Kind::kOther, kind, window};
}

/// What the queue would write, in order, without anything in flight.
std::vector<std::string> Contents(SendQueue& q) {
    std::vector<std::string> all;
    // Each message taken is marked written before the next is looked at, as a page's writer would
    // after a completed send.
    while (q.Ready()) {
        all.push_back(*q.TakeFront().data);
        q.Written();
    }
    return all;
}

TEST(SendQueueTest, WhatWaitsForAPageIsCoalescedByKind) {
    struct Case {
        const char* label;
        std::vector<PageMessage> pushed;
        std::vector<std::string> written;
        // One bit per window index, e.g. 1u << 1 for window 1.
        std::uint32_t stale;  // windows to ask a whole picture for, once caught up
    };
    const Case cases[] = {
        {"answers and patches wait in order",
         {Msg(Kind::kOther, "a"), Msg(Kind::kPatches, "p1", 0), Msg(Kind::kOther, "b")},
         {"a", "p1", "b"},
         0},
        {"newer values replace unsent ones, where the newest came",
         {Msg(Kind::kValues, "v1"), Msg(Kind::kOther, "a"), Msg(Kind::kValues, "v2")},
         {"a", "v2"},
         0},
        {"a window's patches piling up are dropped and the window marked",
         {Msg(Kind::kPatches, "p1", 1), Msg(Kind::kPatches, "p2", 1), Msg(Kind::kPatches, "q1", 0),
          Msg(Kind::kPatches, "p3", 1), Msg(Kind::kPatches, "p4", 1), Msg(Kind::kPatches, "p5", 1),
          Msg(Kind::kPatches, "p6", 1), Msg(Kind::kOther, "a")},
         {"q1", "a"},
         1u << 1},
        {"a whole picture stands for every unsent picture of its window",
         {Msg(Kind::kPatches, "p1", 2), Msg(Kind::kPatches, "q1", 0),
          Msg(Kind::kWholeFrame, "W", 2), Msg(Kind::kPatches, "p2", 2)},
         {"q1", "W", "p2"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A 1 MiB limit, far above these few bytes, so no push here is refused for size.
        SendQueue q(1 << 20);
        for (const PageMessage& m : c.pushed) EXPECT_TRUE(q.Push(m));
        EXPECT_EQ(Contents(q), c.written);
        EXPECT_EQ(q.TakeStale(), c.stale);
        EXPECT_EQ(q.TakeStale(), 0u);  // asked for once
        // Once everything is written, no bytes are left counted.
        EXPECT_EQ(q.Bytes(), 0u);
    }
}

// The message taken for writing is outside coalescing: when window 0's unsent patches pass
// kMaxUnsentFrames and are dropped, "first" still goes out, and the window stays stale until a
// whole picture of it arrives.
TEST(SendQueueTest, AStaleWindowDropsPatchesUntilItsWholePictureAndTheMessageInFlightStays) {
    SendQueue q(1 << 20);
    q.Push(Msg(Kind::kPatches, "first", 0));
    EXPECT_EQ(*q.TakeFront().data, "first");  // being written: untouched from here
    for (int i = 0; i < SendQueue::kMaxUnsentFrames + 1; ++i)
        q.Push(Msg(Kind::kPatches, "p" + std::to_string(i), 0));
    q.Push(Msg(Kind::kValues, "v1"));
    EXPECT_EQ(q.TakeStale(), 0u);            // not caught up yet
    q.Push(Msg(Kind::kPatches, "late", 0));  // dropped: the window is stale
    EXPECT_EQ(q.Size(), 2u);                 // "first" in flight, "v1"
    // Only after the in-flight message is written and the rest drained does TakeStale report
    // window 0 (bit 0, value 1).
    q.Written();
    EXPECT_EQ(Contents(q), std::vector<std::string>{"v1"});
    EXPECT_EQ(q.TakeStale(), 1u);
    q.Push(Msg(Kind::kPatches, "still late", 0));
    q.Push(Msg(Kind::kWholeFrame, "W", 0));
    q.Push(Msg(Kind::kPatches, "after", 0));
    // Patches pushed before the whole picture are still dropped; the picture and what follows it
    // go out.
    EXPECT_EQ(Contents(q), (std::vector<std::string>{"W", "after"}));
}

// A 10-byte limit: "12345" and "67890" fill it exactly, and the next byte goes over.
TEST(SendQueueTest, BytesOverTheLimitAreReported) {
    SendQueue q(10);
    EXPECT_TRUE(q.Push(Msg(Kind::kOther, "12345")));
    EXPECT_TRUE(q.Push(Msg(Kind::kOther, "67890")));
    EXPECT_FALSE(q.Push(Msg(Kind::kOther, "x")));
    // The refused push is still counted, one byte past the limit; the false return is what reports
    // it.
    EXPECT_EQ(q.Bytes(), 11u);
}

Work MessageOf(int client, MessageKind kind, std::int64_t count = 0) {
    Work w;
    w.kind          = Work::kMessage;
    w.client        = client;
    w.message.kind  = kind;
    w.message.count = count;
    return w;
}

// A step of 1200 is cut into slices of 512, 512 and 176 (1200 - 2 * 512), with page 2's messages
// taken in between; page 1's ping waits until its own step is done.
TEST(WorkQueueTest, PagesAreServedInTurnAndStepsInSlices) {
    WorkQueue q;
    std::string why;
    ASSERT_TRUE(q.Push(MessageOf(1, MessageKind::kStep, 1200), &why));
    ASSERT_TRUE(q.Push(MessageOf(1, MessageKind::kPing), &why));
    ASSERT_TRUE(q.Push(MessageOf(2, MessageKind::kPause), &why));
    ASSERT_TRUE(q.Push(MessageOf(2, MessageKind::kPlay), &why));
    struct Taken {
        int client;
        MessageKind kind;
        std::int64_t count;
    };
    std::vector<Taken> order;
    while (auto w = q.Take(true)) order.push_back({w->client, w->message.kind, w->message.count});
    const Taken expected[] = {
        {1, MessageKind::kStep, 512}, {2, MessageKind::kPause, 0},  {1, MessageKind::kStep, 512},
        {2, MessageKind::kPlay, 0},   {1, MessageKind::kStep, 176}, {1, MessageKind::kPing, 0},
    };
    ASSERT_EQ(order.size(), std::size(expected));
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(order[i].client, expected[i].client);
        EXPECT_EQ(order[i].kind, expected[i].kind);
        EXPECT_EQ(order[i].count, expected[i].count);
    }
    EXPECT_TRUE(q.Empty());
}

TEST(WorkQueueTest, StepsWaitWhileTheirTimeIsSpentAndLimitsRefuse) {
    WorkQueue q;
    std::string why;
    ASSERT_TRUE(q.Push(MessageOf(1, MessageKind::kStep, 10), &why));
    ASSERT_TRUE(q.Push(MessageOf(2, MessageKind::kPing), &why));
    // Take(false) passes over the step and hands out the ping; only Take(true) hands out the step.
    auto w = q.Take(false);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->client, 2);
    EXPECT_FALSE(q.Take(false));  // only a step is left
    EXPECT_TRUE(q.Take(true));

    // Fills page 3 to kMaxPerPage, which the refusal text below shows to be 64.
    for (std::size_t i = 0; i < WorkQueue::kMaxPerPage; ++i)
        ASSERT_TRUE(q.Push(MessageOf(3, MessageKind::kPing), &why));
    EXPECT_FALSE(q.Push(MessageOf(3, MessageKind::kPing), &why));
    EXPECT_EQ(why, "busy: 64 messages of this page wait for the panel");
    Work welcome;
    welcome.kind   = Work::kWelcome;
    welcome.client = 3;
    // A welcome goes past the page's limit, and Drop then removes all of page 3's work, the
    // welcome included.
    EXPECT_TRUE(q.Push(welcome, &why));  // the server's own work is always taken
    q.Drop(3);
    EXPECT_TRUE(q.Empty());
    // Sixteen pages of 64 messages each make 1024, the total the next push is refused at.
    for (int page = 10; page < 10 + 16; ++page) {
        for (std::size_t i = 0; i < WorkQueue::kMaxPerPage; ++i)
            ASSERT_TRUE(q.Push(MessageOf(page, MessageKind::kPing), &why));
    }
    // Page 99 has nothing queued, so this refusal comes from the total rather than a page's limit.
    EXPECT_FALSE(q.Push(MessageOf(99, MessageKind::kPing), &why));
    EXPECT_EQ(why, "busy: 1024 messages wait for the panel");
    EXPECT_EQ(q.TakeAll().size(), 1024u);
}

}  // namespace
}  // namespace drennomar::host::live
