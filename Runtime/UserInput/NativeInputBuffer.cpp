/*
 * Collects input events and device reports from several threads and hands them to managed code
 * from the main thread. The Queue functions build an event on the stack and pass it on; the main
 * thread appends it to the current block, while other threads write it to the ring, which
 * DeliverNativeInputEvents drains into that same block before handing it out. Device reports take
 * a separate path, a list under the device lock that DeliverNativeInputDevices empties. One stop
 * word turns new events away, and a producer count lets the destruction wait until the other
 * threads have left the buffer.
 */
#include "Runtime/UserInput/NativeInputBuffer.h"

#include <atomic>
#include <cstring>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/LockFree/LockFreeMessageRing.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/ReadWriteLock.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Time/Clocks.h"

namespace morix
{
namespace
{
// One hand-over's events, back to back.
struct EventBlock
{
    uint8_t* bytes = nullptr;
    uint32_t capacity = 0;
    int32_t usedBytes = 0;
    int32_t eventCount = 0;

    // Resets the block to its empty state as well, so Append can start again from a null pointer
    // and capacity 0.
    void Free()
    {
        MORIX_FREE(kMemInput, bytes);
        *this = EventBlock();
    }
    // Grows by at least 1,024 bytes at a time and never shrinks, so a steady rate of events
    // stops allocating.
    void Append(const void* event, uint32_t size)
    {
        // With 8,180 of 8,192 bytes used, a 24-byte event needs 8,204, so the block grows to
        // 9,216. An empty block without memory gets 1,024 bytes for the same event.
        const uint32_t needed = static_cast<uint32_t>(usedBytes) + size;
        if (needed > capacity)
        {
            const uint32_t grown = capacity + (size > 1024 ? size : 1024);
            const uint32_t newCapacity = grown > needed ? grown : needed;
            auto* fresh = static_cast<uint8_t*>(MORIX_MALLOC(kMemInput, newCapacity));
            if (usedBytes > 0)
                std::memcpy(fresh, bytes, static_cast<size_t>(usedBytes));
            MORIX_FREE(kMemInput, bytes);
            bytes = fresh;
            capacity = newCapacity;
        }
        std::memcpy(bytes + usedBytes, event, size);
        usedBytes += static_cast<int32_t>(size);
        ++eventCount;
    }
};

struct NativeInputDeviceRecord
{
    static constexpr bool kTriviallyRelocatable = true;
    int32_t deviceId;
    String descriptor;
    NativeInputDeviceHandler* handler;
};

// Kept apart from the pending devices because that list is emptied at a hand-over, while output
// and configuration requests need the handler afterwards too.
struct DeviceHandlerEntry
{
    int32_t deviceId;
    NativeInputDeviceHandler* handler;
};

// The fields producers change on every event sit on cache lines of their own.
struct NativeInputBuffer
{
    LockFreeMessageRing ring;
    // Entries committed to the ring and not yet read: producers raise it, the main thread lowers
    // it.
    alignas(64) std::atomic<int64_t> pendingCount{0};
    // Touched by the main thread alone, so appending needs no lock.
    alignas(64) EventBlock current;
    // The block the last hand-over returned, kept for the next one.
    EventBlock spare;
    // Guards the two device lists below. New ids are also handed out under it, although
    // lastDeviceId can be read without it.
    ReadWriteLock deviceLock;
    std::atomic<int32_t> lastDeviceId{0};
    bool hasDeviceDiscoveredCallback = false;
    dynamic_array<NativeInputDeviceRecord> pendingDevices{kMemDynamicArray};
    dynamic_array<DeviceHandlerEntry> deviceHandlers{kMemDynamicArray};
};

// The stop word and the count of producers inside the buffer live outside it, so that the
// destruction can stop producers and wait for them before the record goes.
enum StopBits : uint64_t
{
    // Once set, this bit stays until CreateNativeInputBuffer resets the whole word. The other bit
    // comes and goes with the managed receiver, so finding a receiver again never lifts a
    // shutdown.
    kStopShutdown = 1,
    kStopNoReceiver = 2,
};
// Read by every producer, written rarely; the producers' count on a line of its own.
alignas(64) std::atomic<uint64_t> s_Stop{0};
std::atomic<NativeInputBuffer*> s_Buffer{nullptr};
alignas(64) std::atomic<int32_t> s_ActiveProducers{0};
alignas(64) std::atomic<float> s_PollingFrequency{30.0f};
constinit UpCallSlot<const NativeInputManagedCalls*> s_ManagedCalls;

// Without a record (or its function) nothing can be called yet.
NativeInputMethodState FindManagedMethod(NativeInputMethod method)
{
    const NativeInputManagedCalls* calls = s_ManagedCalls.Get();
    return calls != nullptr && calls->findMethod != nullptr ? calls->findMethod(method) : NativeInputMethodState::kUnavailable;
}
// Treats a missing method and an unavailable one alike. DeliverNativeInputEvents needs the
// difference and therefore asks FindManagedMethod itself.
bool HasManagedMethod(NativeInputMethod method) { return FindManagedMethod(method) == NativeInputMethodState::kPresent; }

// The main thread does not count itself as a producer: the buffer is created and destroyed on that
// same thread, so it cannot vanish in the middle of a call.
NativeInputBuffer* MainThreadBuffer() { return s_Buffer.load(std::memory_order_acquire); }

void CreateNativeInputBuffer(void*)
{
    auto* buffer = MORIX_NEW(NativeInputBuffer, kMemInput);
    buffer->ring.Init(kNativeInputRingSize);
    buffer->current.bytes = static_cast<uint8_t*>(MORIX_MALLOC(kMemInput, kNativeInputInitialEventBytes));
    buffer->current.capacity = kNativeInputInitialEventBytes;
    // An earlier destruction leaves the shutdown bit set. It is cleared before the pointer is
    // published, so a producer that sees the new buffer does not drop its event because of the old
    // bit.
    s_Stop.store(0);
    s_Buffer.store(buffer, std::memory_order_release);
}

void DestroyNativeInputBuffer(void*)
{
    NativeInputBuffer* buffer = s_Buffer.load(std::memory_order_acquire);
    if (buffer == nullptr)
        return;
    // Producers on other threads see the stop word or are counted: wait for the counted.
    s_Stop.fetch_or(kStopShutdown);
    // This store, the producers' increment and their load of the pointer all use the default
    // sequentially consistent order. Either a producer reads null here or the wait below sees its
    // count; with weaker orders both could miss each other and the buffer would be deleted under a
    // running producer.
    s_Buffer.store(nullptr);
    // The wait ends only because the stop word is already set: a producer sleeping on a full ring
    // checks it each round, and nobody drains the ring any more.
    while (s_ActiveProducers.load() != 0)
        Thread::SleepSeconds(0.001);
    // EventBlock has no destructor, so deleting the record would leak the memory of both blocks.
    buffer->current.Free();
    buffer->spare.Free();
    MORIX_DELETE(buffer, kMemInput);
}

RegisterRuntimeInitializeAndCleanup s_BufferLife(&CreateNativeInputBuffer, &DestroyNativeInputBuffer, kRuntimeInitializeOrderDefault);

// The size field lies at offset 4, so at least 8 bytes must be readable. It is copied out because
// the event may have any alignment.
uint32_t EventSize(const void* event)
{
    uint32_t size;
    std::memcpy(&size, static_cast<const uint8_t*>(event) + 4, sizeof(size));
    return size;
}

// A thread inside the buffer, counted so that the destruction waits for it. The count goes up
// before the buffer is read: the destruction clears the pointer before it waits.
class ProducerScope
{
public:
    ProducerScope()
    {
        s_ActiveProducers.fetch_add(1);
        m_Buffer = s_Buffer.load();
    }
    ~ProducerScope() { s_ActiveProducers.fetch_sub(1); }
    ProducerScope(const ProducerScope&) = delete;
    ProducerScope& operator=(const ProducerScope&) = delete;
    NativeInputBuffer* Buffer() const { return m_Buffer; }

private:
    NativeInputBuffer* m_Buffer;
};

// Returns once the event is in the ring. If the buffer is gone or a stop bit is set, the event is
// dropped without notice to the caller. Holding the scope through the sleeps keeps the buffer
// alive for the next try.
void QueueOnOtherThread(const void* event, uint32_t size)
{
    ProducerScope scope;
    NativeInputBuffer* buffer = scope.Buffer();
    while (buffer != nullptr && s_Stop.load() == 0)
    {
        if (buffer->ring.Write(event, size))
        {
            // After the commit, so that the reader never counts an unpublished entry.
            buffer->pendingCount.fetch_add(1);
            return;
        }
        Thread::SleepSeconds(0.001);
    }
}

// The type of the argument decides how many bytes are written, 4 for an int32_t and 8 for a
// double, so changing a parameter's type in a builder below changes the event's layout.
template<class T>
void Put(uint8_t* event, uint32_t offset, T value)
{
    std::memcpy(event + offset, &value, sizeof(T));
}

// Off the main thread, queueing opens a second ProducerScope inside this one. The count then
// stands at 2 for this thread and falls back to 0 as both close.
void QueueDeviceEvent(uint32_t type, int32_t deviceId, double time)
{
    ProducerScope scope;
    // The last id is read without the device lock: one 32-bit load.
    const int32_t lastId = scope.Buffer() != nullptr ? scope.Buffer()->lastDeviceId.load(std::memory_order_relaxed) : 0;
    // Without a buffer the last id counts as 0, so every id is turned away here.
    if (deviceId < 1 || deviceId > lastId)
        return;
    uint8_t event[kNativeInputDeviceEventSize];
    WriteNativeInputHeader(event, {type, kNativeInputDeviceEventSize, deviceId, time < 0.0 ? SecondsSinceLaunch() : time});
    QueueNativeInputEventChecked(event);
}
} // namespace

// Fills exactly 20 bytes: three 4-byte fields, then the 8-byte time from offset 12.
void WriteNativeInputHeader(uint8_t* event, const NativeInputEventHeader& header)
{
    Put(event, 0, header.type);
    Put(event, 4, header.size);
    Put(event, 8, header.deviceId);
    Put(event, 12, header.time);
}

// Copies field by field because the struct may have padding before the double, which the packed
// event does not; one copy of the whole struct could misplace the time.
NativeInputEventHeader ReadNativeInputHeader(const uint8_t* event)
{
    NativeInputEventHeader header;
    std::memcpy(&header.type, event, 4);
    std::memcpy(&header.size, event + 4, 4);
    std::memcpy(&header.deviceId, event + 8, 4);
    std::memcpy(&header.time, event + 12, 8);
    return header;
}

void SetNativeInputManagedCalls(const NativeInputManagedCalls* calls) { s_ManagedCalls.Set(calls); }
const NativeInputManagedCalls* GetNativeInputManagedCalls() { return s_ManagedCalls.Get(); }

void QueueNativeInputEvent(const void* event)
{
    const uint32_t size = EventSize(event);
    if (!CurrentThreadIsMainThread())
    {
        QueueOnOtherThread(event, size);
        return;
    }
    NativeInputBuffer* buffer = MainThreadBuffer();
    // A relaxed load is enough, since the stop word is changed on the main thread and a thread
    // sees its own writes.
    if (buffer != nullptr && s_Stop.load(std::memory_order_relaxed) == 0)
        buffer->current.Append(event, size);
}

// An event with a size field of 300 is ignored silently, as is one of 4. The upper limit is also
// the size of the array into which DeliverNativeInputEvents reads ring entries, so the two must
// stay equal.
void QueueNativeInputEventChecked(const void* event)
{
    const uint32_t size = EventSize(event);
    if (size >= kNativeInputMinimumCheckedSize && size <= kNativeInputMaximumEventSize)
        QueueNativeInputEvent(event);
}

// The payload is packed: control at 20, integer at 24 and the double at 28, which ends at 36.
void QueueNativeControlEvent(uint32_t type, int32_t deviceId, int32_t control, int32_t integerValue, double time, double value)
{
    uint8_t event[kNativeInputControlEventSize];
    WriteNativeInputHeader(event, {type, kNativeInputControlEventSize, deviceId, time});
    Put(event, 20, control);
    Put(event, 24, integerValue);
    Put(event, 28, value);
    QueueNativeInputEvent(event);
}

void QueueNativeKeyEvent(uint32_t type, int32_t deviceId, int32_t keyCode, double time)
{
    uint8_t event[kNativeInputKeyEventSize];
    WriteNativeInputHeader(event, {type, kNativeInputKeyEventSize, deviceId, time});
    Put(event, 20, keyCode);
    QueueNativeInputEvent(event);
}

void QueueNativeTextEvent(uint32_t type, int32_t deviceId, int32_t character, double time)
{
    uint8_t event[kNativeInputTextEventSize];
    WriteNativeInputHeader(event, {type, kNativeInputTextEventSize, deviceId, time});
    Put(event, 20, character);
    QueueNativeInputEvent(event);
}

void QueueNativeClickEvent(uint32_t type, int32_t deviceId, int32_t button, bool pressed, int32_t clickCount, double time)
{
    // Zeroed first because the pressed flag fills only byte 20; bytes 21 to 23 are never written
    // and would otherwise carry stack contents to managed code.
    uint8_t event[kNativeInputClickEventSize] = {};
    WriteNativeInputHeader(event, {type, kNativeInputClickEventSize, deviceId, time});
    event[20] = pressed ? 1 : 0;
    Put(event, 24, button);
    Put(event, 28, clickCount);
    QueueNativeInputEvent(event);
}

void QueueNativePointerMoveEvent(uint32_t type, int32_t deviceId, const Vector2f& position, const Vector2f& delta, int32_t displayIndex,
                                 double time)
{
    // Only bytes 24 to 31, 36 to 43 and 76 to 79 of the payload are written below. The zeroing
    // gives the rest a defined value.
    uint8_t event[kNativeInputPointerMoveEventSize] = {};
    WriteNativeInputHeader(event, {type, kNativeInputPointerMoveEventSize, deviceId, time});
    Put(event, 24, position.x);
    Put(event, 28, position.y);
    Put(event, 36, delta.x);
    Put(event, 40, delta.y);
    Put(event, 76, displayIndex);
    QueueNativeInputEvent(event);
}

// Taking the record as an array reference makes the compiler check its length of 80 bytes; copied
// to offset 24, it ends at 104, the event's size.
void QueueNativeTrackingEvent(uint32_t type, int32_t deviceId, int32_t value, const uint8_t (&record)[kNativeInputTrackingRecordSize],
                              double time)
{
    uint8_t event[kNativeInputTrackingEventSize];
    WriteNativeInputHeader(event, {type, kNativeInputTrackingEventSize, deviceId, time});
    Put(event, 20, value);
    std::memcpy(event + 24, record, kNativeInputTrackingRecordSize);
    QueueNativeInputEvent(event);
}

// Returns the new id, 1 for a buffer's first device, or 0 when there is no buffer. The id is taken
// and the device listed under one lock, so devices reported by several threads are still delivered
// in id order.
int32_t ReportNativeInputDevice(const String& descriptor, NativeInputDeviceHandler* handler)
{
    ProducerScope scope;
    NativeInputBuffer* buffer = scope.Buffer();
    if (buffer == nullptr)
        return 0;
    WriteLockScope lock(buffer->deviceLock);
    const int32_t id = buffer->lastDeviceId.load(std::memory_order_relaxed) + 1;
    buffer->lastDeviceId.store(id, std::memory_order_relaxed);
    buffer->pendingDevices.push_back(NativeInputDeviceRecord{id, String(descriptor.c_str(), descriptor.length(), kMemString), handler});
    if (handler != nullptr)
        buffer->deviceHandlers.push_back(DeviceHandlerEntry{id, handler});
    return id;
}

// One handler may serve several devices, so the search goes on after a match. Pending records lose
// their pointer too.
void RemoveNativeInputDeviceHandler(NativeInputDeviceHandler* handler)
{
    ProducerScope scope;
    NativeInputBuffer* buffer = scope.Buffer();
    if (buffer == nullptr || handler == nullptr)
        return;
    WriteLockScope lock(buffer->deviceLock);
    // Runs backwards, so that erasing an entry does not shift those still to be checked.
    for (size_t i = buffer->deviceHandlers.size(); i-- > 0;)
    {
        if (buffer->deviceHandlers[i].handler == handler)
            buffer->deviceHandlers.erase(buffer->deviceHandlers.begin() + i);
    }
    for (NativeInputDeviceRecord& record : buffer->pendingDevices)
    {
        if (record.handler == handler)
            record.handler = nullptr;
    }
}

void ReportNativeInputDeviceDisconnect(int32_t deviceId, double time) { QueueDeviceEvent(kNativeInputDeviceRemoved, deviceId, time); }
void ReportNativeInputDeviceReconnect(int32_t deviceId, double time) { QueueDeviceEvent(kNativeInputDeviceReconnected, deviceId, time); }

void DeliverNativeInputDevices()
{
    NativeInputBuffer* buffer = MainThreadBuffer();
    if (buffer == nullptr || !HasManagedMethod(NativeInputMethod::kNotifyDeviceDiscovered))
        return;
    dynamic_array<NativeInputDeviceRecord> moved(kMemDynamicArray);
    {
        ReadLockScope lock(buffer->deviceLock);
        // Until managed code has a callback set, devices stay in the list and are delivered
        // together later. The swap keeps the time under the lock short.
        if (!buffer->pendingDevices.empty() && buffer->hasDeviceDiscoveredCallback)
            moved.swap(buffer->pendingDevices);
    }
    // The lock is released: the managed side may report devices or ask handlers itself.
    const NativeInputManagedCalls* calls = s_ManagedCalls.Get();
    for (const NativeInputDeviceRecord& record : moved)
    {
        if (calls != nullptr && calls->notifyDeviceDiscovered != nullptr)
            calls->notifyDeviceDiscovered(record.deviceId, record.descriptor.c_str(), static_cast<uint32_t>(record.descriptor.length()));
    }
}

void DeliverNativeInputEvents()
{
    NativeInputBuffer* buffer = MainThreadBuffer();
    if (buffer == nullptr)
        return;
    const NativeInputMethodState state = FindManagedMethod(NativeInputMethod::kNotifyEvents);
    if (state != NativeInputMethodState::kPresent)
    {
        // Nobody can receive events: stop taking them in (producers on a full ring give up).
        if (state == NativeInputMethodState::kMissing)
            s_Stop.fetch_or(kStopNoReceiver);
        return;
    }
    const NativeInputManagedCalls* calls = s_ManagedCalls.Get();
    // Clears only the receiver bit, so producers may queue again unless a shutdown has begun.
    s_Stop.fetch_and(~uint64_t(kStopNoReceiver));

    // The count is read once and bounds the loop. Producers that keep writing during the drain
    // cannot prolong it; their events wait for the next hand-over.
    const int64_t count = buffer->pendingCount.load();
    uint8_t event[kNativeInputMaximumEventSize];
    for (int64_t i = 0; i < count; ++i)
    {
        uint32_t length = 0;
        if (!buffer->ring.Read(event, sizeof(event), &length))
            break;
        buffer->pendingCount.fetch_sub(1);
        // The size field can be read only from an entry of at least 8 bytes. It is capped by the
        // length read, so Append does not copy bytes that this read did not fill.
        if (length >= kNativeInputMinimumCheckedSize)
            buffer->current.Append(event, EventSize(event) <= length ? EventSize(event) : length);
    }

    // Hand out a detached block: what managed code queues while it reads goes to a fresh one.
    EventBlock handed = buffer->current;
    // Copying an EventBlock copies its pointer, not its bytes, so these steps move ownership: the
    // filled block to handed, the spare to current, and an empty one to spare. Suppose block A is
    // handed out first: events queued meanwhile go to a new block B, and A becomes the spare. The
    // next hand-over gives out B and fills A again.
    buffer->current = buffer->spare;
    buffer->current.usedBytes = 0;
    buffer->current.eventCount = 0;
    buffer->spare = EventBlock();
    // The call is made for zero events too, with a null pointer. The bytes are valid only during
    // the call, because the block is reused afterwards.
    if (calls != nullptr && calls->notifyEvents != nullptr)
        calls->notifyEvents(handed.eventCount, handed.eventCount > 0 ? handed.bytes : nullptr);

    // A delivery made from inside the call may have parked a block as the spare already.
    handed.usedBytes = 0;
    handed.eventCount = 0;
    // At most one spare is kept. If a nested delivery has already parked its block, this one is
    // freed rather than overwriting the pointer and leaking that memory.
    if (buffer->spare.bytes == nullptr)
        buffer->spare = handed;
    else
        handed.Free();
}

// Devices go first, so that managed code can learn of an id before it reads events that carry it.
void SendNativeInputEvents()
{
    DeliverNativeInputDevices();
    DeliverNativeInputEvents();
}

void NotifyNativeInputUpdate(int32_t updateKind)
{
    const NativeInputManagedCalls* calls = s_ManagedCalls.Get();
    // The record and its function are checked before the method lookup, so nothing is looked up
    // when there is nothing to call.
    if (calls != nullptr && calls->notifyUpdate != nullptr && HasManagedMethod(NativeInputMethod::kNotifyUpdate))
        calls->notifyUpdate(updateKind);
}

namespace
{
// Gives null for an unknown id, for a device reported without a handler and for one whose handler
// was withdrawn.
NativeInputDeviceHandler* FindHandler(int32_t deviceId)
{
    NativeInputBuffer* buffer = s_Buffer.load(std::memory_order_acquire);
    if (buffer == nullptr)
        return nullptr;
    ReadLockScope lock(buffer->deviceLock);
    for (const DeviceHandlerEntry& entry : buffer->deviceHandlers)
    {
        if (entry.deviceId == deviceId)
            return entry.handler;
    }
    return nullptr;
}
} // namespace

// Handlers are called with the lock released: they stay registered while the buffer lives.
int64_t NativeInputSendOutput(int32_t deviceId, int32_t type, const void* data, int32_t size)
{
    NativeInputDeviceHandler* handler = FindHandler(deviceId);
    return handler != nullptr ? handler->SendOutput(type, data, size) : 0;
}

bool NativeInputGetControlConfiguration(int32_t deviceId, int32_t control, String& text)
{
    NativeInputDeviceHandler* handler = FindHandler(deviceId);
    return handler != nullptr && handler->GetControlConfiguration(control, text);
}

// The flag lives in the buffer: without one the call has no effect, and a new buffer starts with
// false again.
void SetNativeInputHasDeviceDiscoveredCallback(bool has)
{
    if (NativeInputBuffer* buffer = MainThreadBuffer())
        buffer->hasDeviceDiscoveredCallback = has;
}

// Held outside the buffer, so the value outlives a recreation. Relaxed order is enough because no
// other data is published with it.
void SetNativeInputPollingFrequency(float frequency) { s_PollingFrequency.store(frequency, std::memory_order_relaxed); }
float GetNativeInputPollingFrequency() { return s_PollingFrequency.load(std::memory_order_relaxed); }

void StopNativeInputProducers() { s_Stop.fetch_or(kStopShutdown); }

// Answers all zeros and false without a buffer. Other threads may queue or report while the fields
// are read one after another, so they need not belong to the same moment.
NativeInputBufferState GetNativeInputBufferState()
{
    NativeInputBufferState state;
    NativeInputBuffer* buffer = MainThreadBuffer();
    if (buffer == nullptr)
        return state;
    state.eventCount = buffer->current.eventCount;
    state.usedBytes = buffer->current.usedBytes;
    state.pendingRingEvents = buffer->pendingCount.load();
    {
        ReadLockScope lock(buffer->deviceLock);
        state.pendingDevices = static_cast<int32_t>(buffer->pendingDevices.size());
    }
    state.lastDeviceId = buffer->lastDeviceId.load(std::memory_order_relaxed);
    state.droppingEvents = s_Stop.load() != 0;
    return state;
}

bool NativeInputBufferExists() { return MainThreadBuffer() != nullptr; }

// Queued events, pending devices and handlers are lost, the stop word is cleared and device ids
// start from 1 again. The polling frequency and the managed calls remain.
void RecreateNativeInputBufferForTesting()
{
    DestroyNativeInputBuffer(nullptr);
    CreateNativeInputBuffer(nullptr);
}
} // namespace morix
