#include "Runtime/UserInput/NativeInputBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Foundation/Time/Clocks.h"
#include "Tools/TestSupport/NativeInputRecorder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::NativeInputRecorder;
using test::RecordedNativeEvent;

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> bytes;
    for (int value : values)
        bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// The little-endian bytes of a double, for the hand-written events.
std::vector<uint8_t> DoubleBytes(double value)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An event of the given size, type and payload filler, as SendInput would carry it.
std::vector<uint8_t> MakeEvent(uint32_t type, uint32_t size, int32_t deviceId, double time, uint8_t filler = 0)
{
    std::vector<uint8_t> event(size < kNativeInputHeaderSize ? kNativeInputHeaderSize : size, filler);
    WriteNativeInputHeader(event.data(), {type, size, deviceId, time});
    return event;
}

class NativeInputBufferTest : public testing::Test
{
protected:
    NativeInputRecorder recorder;
};

TEST(NativeInputEvents, FourCCHoldsTheFirstCharacterInTheMostSignificantByte)
{
    EXPECT_EQ(kNativeInputDeviceRemoved, 0x44444953u);
    EXPECT_EQ(kNativeInputControl, 0x47454E52u);
    EXPECT_EQ(kNativeInputPointerMove, 0x5054524Du);
    EXPECT_EQ(kNativeInputTracking, 0x5452434Bu);
}

// Every builder against its bytes written out by hand, in one block, main-thread order.
TEST_F(NativeInputBufferTest, BuildersWriteThePackedLittleEndianLayout)
{
    QueueNativeControlEvent(kNativeInputControl, 3, 4, -5, 1.5, 0.25);
    QueueNativeKeyEvent(kNativeInputKeyDown, 2, 97, 2.0);
    QueueNativeTextEvent(kNativeInputText, 2, 233, 2.5);
    QueueNativeClickEvent(kNativeInputClick, 1, 0, true, 2, 3.0);
    QueueNativePointerMoveEvent(kNativeInputPointerMove, 1, Vector2f(10.0f, 20.0f), Vector2f(1.0f, -1.0f), 2, 4.0);
    uint8_t record[kNativeInputTrackingRecordSize];
    for (uint32_t i = 0; i < sizeof(record); ++i)
        record[i] = static_cast<uint8_t>(i + 1);
    QueueNativeTrackingEvent(kNativeInputTracking, 9, 77, record, 5.0);
    DeliverNativeInputEvents();

    ASSERT_EQ(recorder.deliveries.size(), 1u);
    const auto& events = recorder.deliveries[0].events;
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].bytes, Concat({Bytes({'R', 'N', 'E', 'G', 36, 0, 0, 0, 3, 0, 0, 0}), DoubleBytes(1.5),
                                       Bytes({4, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF}), DoubleBytes(0.25)}));
    EXPECT_EQ(events[1].bytes, Concat({Bytes({'D', 'Y', 'E', 'K', 24, 0, 0, 0, 2, 0, 0, 0}), DoubleBytes(2.0), Bytes({97, 0, 0, 0})}));
    EXPECT_EQ(events[2].bytes, Concat({Bytes({'T', 'X', 'E', 'T', 24, 0, 0, 0, 2, 0, 0, 0}), DoubleBytes(2.5), Bytes({233, 0, 0, 0})}));
    EXPECT_EQ(events[3].bytes, Concat({Bytes({'K', 'I', 'L', 'C', 32, 0, 0, 0, 1, 0, 0, 0}), DoubleBytes(3.0),
                                       Bytes({1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0})}));
    std::vector<uint8_t> pointer = Concat({Bytes({'M', 'R', 'T', 'P', 80, 0, 0, 0, 1, 0, 0, 0}), DoubleBytes(4.0)});
    pointer.resize(80, 0);
    const float values[4] = {10.0f, 20.0f, 1.0f, -1.0f};
    std::memcpy(pointer.data() + 24, values, 8);
    std::memcpy(pointer.data() + 36, values + 2, 8);
    pointer[76] = 2;
    EXPECT_EQ(events[4].bytes, pointer);
    ASSERT_EQ(events[5].size, 104u);
    EXPECT_EQ(events[5].At<int32_t>(20), 77);
    EXPECT_EQ(std::memcmp(events[5].bytes.data() + 24, record, sizeof(record)), 0);
}

TEST_F(NativeInputBufferTest, DeviceIdsCountFromOneAndAreNeverReused)
{
    EXPECT_EQ(ReportNativeInputDevice(String("{\"a\":1}"), nullptr), 1);
    EXPECT_EQ(ReportNativeInputDevice(String(""), nullptr), 2);
    ReportNativeInputDeviceDisconnect(1, -1.0);
    EXPECT_EQ(ReportNativeInputDevice(String("third"), nullptr), 3);
    SendNativeInputEvents();
    ASSERT_EQ(recorder.devices.size(), 3u);
    EXPECT_EQ(recorder.devices[0].descriptor, "{\"a\":1}");
    EXPECT_EQ(recorder.devices[2].deviceId, 3);
}

TEST_F(NativeInputBufferTest, DisconnectsOutsideTheHandedOutIdsQueueNothing)
{
    ReportNativeInputDevice(String("pad"), nullptr);
    ReportNativeInputDevice(String("pad"), nullptr);
    for (int32_t id : {0, -1, 3})
    {
        ReportNativeInputDeviceDisconnect(id, 1.0);
        ReportNativeInputDeviceReconnect(id, 1.0);
    }
    EXPECT_EQ(GetNativeInputBufferState().eventCount, 0);

    const double before = SecondsSinceLaunch();
    ReportNativeInputDeviceDisconnect(2, -1.0);
    const double after = SecondsSinceLaunch();
    ReportNativeInputDeviceReconnect(2, 0.0);
    DeliverNativeInputEvents();
    const auto events = recorder.AllEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, kNativeInputDeviceRemoved);
    EXPECT_EQ(events[0].size, 20u);
    EXPECT_EQ(events[0].bytes, Concat({Bytes({'S', 'I', 'D', 'D', 20, 0, 0, 0, 2, 0, 0, 0}), DoubleBytes(events[0].time)}));
    EXPECT_GE(events[0].time, before);
    EXPECT_LE(events[0].time, after);
    EXPECT_EQ(events[1].type, kNativeInputDeviceReconnected);
    EXPECT_EQ(events[1].time, 0.0);
}

TEST_F(NativeInputBufferTest, AnEmptyDeliveryStillCallsWithZeroAndNull)
{
    DeliverNativeInputEvents();
    ASSERT_EQ(recorder.deliveries.size(), 1u);
    EXPECT_EQ(recorder.deliveries[0].count, 0);
    EXPECT_TRUE(recorder.deliveries[0].nullPointer);
}

TEST(NativeInputDevices, DevicesReportedBeforeTheFlagAreHandedOverLaterInOrder)
{
    NativeInputRecorder recorder(false);
    ReportNativeInputDevice(String("first"), nullptr);
    ReportNativeInputDevice(String("second"), nullptr);
    SendNativeInputEvents();
    EXPECT_TRUE(recorder.devices.empty());
    EXPECT_EQ(GetNativeInputBufferState().pendingDevices, 2);

    SetNativeInputHasDeviceDiscoveredCallback(true);
    SendNativeInputEvents();
    ASSERT_EQ(recorder.devices.size(), 2u);
    EXPECT_EQ(recorder.devices[0].deviceId, 1);
    EXPECT_EQ(recorder.devices[0].descriptor, "first");
    EXPECT_EQ(recorder.devices[1].deviceId, 2);
    EXPECT_EQ(GetNativeInputBufferState().pendingDevices, 0);
    SendNativeInputEvents();
    EXPECT_EQ(recorder.devices.size(), 2u);
}

// A handler that reports a further device from inside itself: under the device lock that
// would never return.
class ReportingHandler final : public NativeInputDeviceHandler
{
public:
    bool GetMapping(String&) override { return false; }
    bool SetMapping(const String&) override { return false; }
    bool GetControlConfiguration(int32_t control, String& text) override
    {
        if (control != 7)
            return false;
        text = String("seven");
        return true;
    }
    int64_t SendOutput(int32_t type, const void* data, int32_t size) override
    {
        reportedInside = ReportNativeInputDevice(String("inner"), nullptr);
        return int64_t(type) * 1000 + size + (data != nullptr ? 1 : 0);
    }
    int32_t reportedInside = 0;
};

TEST_F(NativeInputBufferTest, HandlersAnswerAtOnceAndRunWithoutTheLock)
{
    ReportingHandler handler;
    const int32_t plain = ReportNativeInputDevice(String("plain"), nullptr);
    const int32_t withHandler = ReportNativeInputDevice(String("pad"), &handler);
    const int payload = 1;
    EXPECT_EQ(NativeInputSendOutput(withHandler, 4, &payload, 9), 4010);
    EXPECT_EQ(handler.reportedInside, 3);
    EXPECT_EQ(NativeInputSendOutput(plain, 4, &payload, 9), 0);
    EXPECT_EQ(NativeInputSendOutput(99, 4, &payload, 9), 0);

    String text("untouched");
    EXPECT_FALSE(NativeInputGetControlConfiguration(plain, 7, text));
    EXPECT_EQ(text, String("untouched"));
    EXPECT_FALSE(NativeInputGetControlConfiguration(withHandler, 6, text));
    EXPECT_TRUE(NativeInputGetControlConfiguration(withHandler, 7, text));
    EXPECT_EQ(text, String("seven"));

    // The managed side may report devices while it receives one.
    recorder.onDevice = [](int32_t id) {
        if (id == 1)
            ReportNativeInputDevice(String("from managed"), nullptr);
    };
    SendNativeInputEvents();
    EXPECT_EQ(recorder.devices.size(), 3u);
    SendNativeInputEvents();
    ASSERT_EQ(recorder.devices.size(), 4u);
    EXPECT_EQ(recorder.devices[3].descriptor, "from managed");
}

TEST_F(NativeInputBufferTest, CheckedQueueTakesSizesEightTo256)
{
    struct Case
    {
        uint32_t size;
        bool queued;
    };
    for (const Case& c : {Case{7, false}, Case{8, true}, Case{20, true}, Case{256, true}, Case{257, false}, Case{0, false}})
    {
        std::vector<uint8_t> event = MakeEvent(MakeFourCC('T', 'E', 'S', 'T'), c.size, 1, 1.0, 0xAB);
        if (c.size == 8)
            event.resize(8);
        event.resize(300, 0xAB);
        const int32_t before = GetNativeInputBufferState().eventCount;
        QueueNativeInputEventChecked(event.data());
        EXPECT_EQ(GetNativeInputBufferState().eventCount - before, c.queued ? 1 : 0) << c.size;
    }
    DeliverNativeInputEvents();
    const auto events = recorder.AllEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].size, 256u);
    EXPECT_EQ(events[2].bytes.back(), 0xAB);
}

TEST_F(NativeInputBufferTest, OtherThreadsEventsFollowTheMainThreadsInOneHandOver)
{
    std::thread([] { QueueNativeKeyEvent(kNativeInputKeyDown, 1, 1, 1.0); }).join();
    EXPECT_EQ(GetNativeInputBufferState().pendingRingEvents, 1);
    QueueNativeKeyEvent(kNativeInputKeyDown, 1, 2, 2.0);
    DeliverNativeInputEvents();
    const auto events = recorder.AllEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].At<int32_t>(20), 2);
    EXPECT_EQ(events[1].At<int32_t>(20), 1);
    // The times keep the true order.
    EXPECT_LT(events[1].time, events[0].time);
    EXPECT_EQ(GetNativeInputBufferState().pendingRingEvents, 0);
}

// Eight producers and the main thread at once, the main thread delivering all along: every
// event arrives once, in its thread's order, whole.
TEST_F(NativeInputBufferTest, EightProducersAndTheMainThreadKeepTheirOrder)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 2000;
    std::atomic<int> finished{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t)
    {
        producers.emplace_back([t, &finished] {
            for (int i = 0; i < kPerThread; ++i)
            {
                // Sizes vary per event so that records wrap the ring at every offset.
                const uint32_t size = 24 + 4 * static_cast<uint32_t>((t + i) % 8);
                std::vector<uint8_t> event = MakeEvent(MakeFourCC('T', 'H', 'R', static_cast<char>('0' + t)), size, t + 1, i);
                std::memcpy(event.data() + 20, &i, 4);
                QueueNativeInputEvent(event.data());
            }
            finished.fetch_add(1);
        });
    }
    int mainQueued = 0;
    while (finished.load() < kThreads)
    {
        QueueNativeControlEvent(kNativeInputControl, 100, mainQueued, 0, mainQueued, 0.0);
        ++mainQueued;
        DeliverNativeInputEvents();
    }
    for (std::thread& producer : producers)
        producer.join();
    DeliverNativeInputEvents();

    std::vector<int> next(kThreads, 0);
    int nextMain = 0;
    for (const RecordedNativeEvent& event : recorder.AllEvents())
    {
        if (event.deviceId == 100)
        {
            EXPECT_EQ(event.At<int32_t>(20), nextMain++);
            continue;
        }
        const int t = event.deviceId - 1;
        ASSERT_TRUE(t >= 0 && t < kThreads);
        const int i = event.At<int32_t>(20);
        ASSERT_EQ(i, next[t]) << "thread " << t;
        EXPECT_EQ(event.time, static_cast<double>(i));
        EXPECT_EQ(event.size, 24 + 4 * static_cast<uint32_t>((t + i) % 8));
        EXPECT_EQ(event.bytes[0], '0' + t);
        EXPECT_EQ(event.bytes[3], 'T');
        next[t] = i + 1;
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kPerThread);
    EXPECT_EQ(nextMain, mainQueued);
}

TEST_F(NativeInputBufferTest, EventsQueuedWhileManagedCodeReadsGoToTheNextHandOver)
{
    QueueNativeKeyEvent(kNativeInputKeyDown, 1, 1, 1.0);
    int nested = 0;
    recorder.onEvents = [&nested] {
        if (nested++ > 0)
            return;
        QueueNativeKeyEvent(kNativeInputKeyUp, 1, 2, 2.0);
        // A delivery asked for from inside the call hands over the new event alone.
        DeliverNativeInputEvents();
        QueueNativeKeyEvent(kNativeInputKeyUp, 1, 3, 3.0);
    };
    DeliverNativeInputEvents();
    recorder.onEvents = nullptr;
    DeliverNativeInputEvents();
    ASSERT_EQ(recorder.deliveries.size(), 3u);
    ASSERT_EQ(recorder.deliveries[0].events.size(), 1u);
    EXPECT_EQ(recorder.deliveries[0].events[0].At<int32_t>(20), 1);
    ASSERT_EQ(recorder.deliveries[1].events.size(), 1u);
    EXPECT_EQ(recorder.deliveries[1].events[0].At<int32_t>(20), 2);
    ASSERT_EQ(recorder.deliveries[2].events.size(), 1u);
    EXPECT_EQ(recorder.deliveries[2].events[0].At<int32_t>(20), 3);
}

TEST_F(NativeInputBufferTest, TheEventBytesGrowPastTheirFirstBlock)
{
    for (int i = 0; i < 1000; ++i)
        QueueNativeControlEvent(kNativeInputControl, 1, i, i, 0.0, i);
    EXPECT_EQ(GetNativeInputBufferState().usedBytes, 36000);
    DeliverNativeInputEvents();
    const auto events = recorder.AllEvents();
    ASSERT_EQ(events.size(), 1000u);
    EXPECT_EQ(events[999].At<int32_t>(24), 999);
}

TEST_F(NativeInputBufferTest, WithoutNotifyEventsNothingMovesAndNewEventsAreDropped)
{
    QueueNativeKeyEvent(kNativeInputKeyDown, 1, 1, 1.0);
    recorder.hasNotifyEvents = false;
    DeliverNativeInputEvents();
    EXPECT_TRUE(recorder.deliveries.empty());
    NativeInputBufferState state = GetNativeInputBufferState();
    EXPECT_EQ(state.eventCount, 1);
    EXPECT_TRUE(state.droppingEvents);

    // Nobody could receive them: main-thread events are dropped, and a producer facing a full
    // ring returns instead of waiting for a delivery that never comes.
    QueueNativeKeyEvent(kNativeInputKeyDown, 1, 2, 2.0);
    EXPECT_EQ(GetNativeInputBufferState().eventCount, 1);
    std::thread([] {
        for (int i = 0; i < 500; ++i)
            QueueNativeControlEvent(kNativeInputControl, 1, i, 0, 0.0, 0.0);
    }).join();
    EXPECT_LT(GetNativeInputBufferState().pendingRingEvents, 500);

    // A later lookup that finds the method takes events again; what was kept is delivered.
    recorder.hasNotifyEvents = true;
    DeliverNativeInputEvents();
    ASSERT_EQ(recorder.deliveries.size(), 1u);
    EXPECT_EQ(recorder.deliveries[0].events[0].At<int32_t>(20), 1);
    EXPECT_FALSE(GetNativeInputBufferState().droppingEvents);
}

TEST_F(NativeInputBufferTest, StoppingReleasesAProducerWaitingOnAFullRing)
{
    std::atomic<int> queued{0};
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i)
        {
            QueueNativeControlEvent(kNativeInputControl, 1, i, 0, 0.0, 0.0);
            queued.fetch_add(1);
        }
        done = true;
    });
    // 4,096 bytes hold about a hundred records of 40: the producer then waits, with nobody
    // delivering.
    int64_t held = 0;
    int64_t previous = -1;
    while (held == 0 || held != previous)
    {
        previous = held;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        held = GetNativeInputBufferState().pendingRingEvents;
    }
    EXPECT_GE(held, 100);
    EXPECT_FALSE(done.load());
    StopNativeInputProducers();
    producer.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(GetNativeInputBufferState().pendingRingEvents, held);
}

TEST_F(NativeInputBufferTest, UpdatesReachTheManagedSideOnlyWhenItHasTheMethod)
{
    NotifyNativeInputUpdate(2);
    recorder.hasNotifyUpdate = false;
    NotifyNativeInputUpdate(3);
    EXPECT_EQ(recorder.updates, std::vector<int32_t>{2});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
