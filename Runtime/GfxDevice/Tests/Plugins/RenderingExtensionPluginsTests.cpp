/*
 * Checks the list that passes queries and events on to rendering extension plug-ins. A query asks
 * the registered query callbacks and folds their answers by mode, while an event runs the event
 * callbacks in registration order. The callbacks share file-level variables with the tests, which
 * reset them before each run. The last test puts a threaded client before a null device, so there
 * the callbacks run on another thread, and the log is locked and keeps thread ids for that reason.
 */
#include "Runtime/GfxDevice/Plugins/RenderingExtensionPlugins.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
uint32_t s_Answers[2] = {};
// Both callbacks OR their query into this, so it tells whether at least one of them was asked, not
// how many.
uint32_t s_AskedQueries = 0;
uint32_t AnswerFirst(uint32_t query)
{
    s_AskedQueries |= query;
    return s_Answers[0];
}
uint32_t AnswerSecond(uint32_t query)
{
    s_AskedQueries |= query;
    return s_Answers[1];
}

TEST(RenderingExtensionList, QueriesCombineTheAnswersByMode)
{
    RenderingExtensionList list;
    EXPECT_EQ(list.Query(kRenderingExtQueryStereoTargetRect, kRenderingExtQueryModeOr), 0u) << "no plug-in";
    // An empty list gives 0 in the inverted mode too, unlike two plug-ins that both answer 0,
    // which give 1 in the table below.
    EXPECT_EQ(list.Query(kRenderingExtQueryStereoTargetRect, kRenderingExtQueryModeInvertedOr), 0u) << "no plug-in";
    list.Register(nullptr, nullptr, nullptr);
    EXPECT_EQ(list.GetCount(), 0u) << "an entry needs a callback";
    list.Register(nullptr, nullptr, &AnswerFirst);
    list.Register(nullptr, nullptr, &AnswerSecond);

    struct Case
    {
        uint32_t first, second;
        int32_t mode;  // values outside the enum too
        uint32_t expected;
    };
    // The inverted mode ORs the answers and then flips bit 0: 0 | 1 is 1 and becomes 0, 0 | 0
    // becomes 1, and 2 | 4 is 6 and becomes 7. The ask-all mode calls the plug-ins but drops what
    // they say.
    const Case cases[] = {
        {0, 1, kRenderingExtQueryModeOr, 1},          {0, 0, kRenderingExtQueryModeOr, 0},
        {2, 4, kRenderingExtQueryModeOr, 6},          {0, 1, kRenderingExtQueryModeInvertedOr, 0},
        {0, 0, kRenderingExtQueryModeInvertedOr, 1},  {2, 4, kRenderingExtQueryModeInvertedOr, 7},
        {0, 1, kRenderingExtQueryModeAskAll, 0},      {1, 1, 3, 0},
        {1, 1, -1, 0},
    };
    for (const Case& c : cases)
    {
        s_Answers[0] = c.first;
        s_Answers[1] = c.second;
        s_AskedQueries = 0;
        EXPECT_EQ(list.Query(kRenderingExtQueryStereoTargetRect, static_cast<RenderingExtQueryMode>(c.mode)), c.expected) << c.first << " " << c.second << " mode " << c.mode;
        // A mode outside 0 to 2 has to return 0 without calling anyone, so the recorded query bits
        // must stay empty for 3 and -1.
        const bool asks = c.mode >= 0 && c.mode <= 2;
        EXPECT_EQ(s_AskedQueries, asks ? uint32_t(kRenderingExtQueryStereoTargetRect) : 0u) << "mode " << c.mode;
    }
}

std::mutex s_LogMutex;
std::vector<std::pair<std::string, ThreadId>> s_Log;
void Note(std::string what)
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    s_Log.emplace_back(std::move(what), Thread::CurrentId());
}
// The data pointer carries a plain number and is printed, not dereferenced.
void FirstExtensionEvent(int32_t code, void* data) { Note("first " + std::to_string(code) + " " + std::to_string(reinterpret_cast<intptr_t>(data))); }
void SecondExtensionEvent(int32_t code, void* data) { Note("second " + std::to_string(code) + " " + std::to_string(reinterpret_cast<intptr_t>(data))); }
void RecordedRenderEvent(int eventId) { Note("render " + std::to_string(eventId)); }

TEST(RenderingExtensionList, EventsRunInListOrderOnTheCallingThread)
{
    s_Log.clear();
    RenderingExtensionList list;
    list.Register(nullptr, &FirstExtensionEvent, nullptr);
    // This entry has a query callback but no event callback; the event must pass over it, so three
    // entries lead to two log lines.
    list.Register(nullptr, nullptr, &AnswerFirst);
    list.Register(nullptr, &SecondExtensionEvent, &AnswerSecond);
    list.SendEvent(1, reinterpret_cast<void*>(intptr_t(1)));
    ASSERT_EQ(s_Log.size(), 2u);
    EXPECT_EQ(s_Log[0].first, "first 1 1");
    EXPECT_EQ(s_Log[1].first, "second 1 1");
    EXPECT_EQ(s_Log[0].second, Thread::CurrentId());
}

// Behind a threaded client the device event is a recorded command: it runs on the render
// thread, between the plug-in render events recorded around it.
TEST(RenderingExtensionList, TheDeviceEventRunsOnTheRenderThreadInCommandOrder)
{
    s_Log.clear();
    RenderingExtensionList list;
    list.Register(nullptr, &FirstExtensionEvent, nullptr);
    list.Register(nullptr, &SecondExtensionEvent, nullptr);

    // The back-end owner thread is global and a threaded client can change it, so it is saved here
    // and put back at the end.
    const ThreadId previousOwner = GetBackendGfxDeviceOwnerThread();
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    // Declared outside the inner scope so that the back end outlives the client attached to it.
    NullGfxDevice backend;
    {
        GfxDeviceClient client(kMemGfxDevice, kGfxDeviceClientPrimary, 1u << 20);
        client.AttachBackend(&backend);
        client.StartRenderThread();
        client.IssuePluginEventWithCallback(&RecordedRenderEvent, 1);
        // The code is chosen by the list itself: the caller passes just the data 9, and the
        // plug-ins see event 6.
        list.IssueEventOnDevice(client, reinterpret_cast<void*>(intptr_t(9)));
        client.IssuePluginEventWithCallback(&RecordedRenderEvent, 2);
        client.FinishRendering();
    }
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    SetBackendGfxDeviceOwnerThread(previousOwner);

    std::vector<std::string> names;
    // The client has been destroyed by now, so the log is read here without taking the lock.
    for (const auto& [name, thread] : s_Log)
    {
        names.push_back(name);
        EXPECT_NE(thread, Thread::CurrentId()) << name;
    }
    // Both extension callbacks stand between the two render events, which proves that the list's
    // event went through the same command stream instead of being called at once.
    EXPECT_EQ(names, (std::vector<std::string>{"render 1", "first 6 9", "second 6 9", "render 2"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
