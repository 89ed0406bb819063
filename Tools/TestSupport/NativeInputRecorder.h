#pragma once
// A recording managed side of the native input buffer: installed in place of the scripting
// runtime's record while it lives, it keeps every hand-over (devices, event blocks copied,
// update kinds) and can play a module without one of its methods. The buffer is made afresh
// at the start, with its device discovery flag set unless asked otherwise. Main thread.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/UserInput/NativeInputBuffer.h"

namespace morix::test
{
struct RecordedNativeEvent
{
    uint32_t type = 0;
    uint32_t size = 0;
    int32_t deviceId = 0;
    double time = 0.0;
    std::vector<uint8_t> bytes;

    template<class T>
    T At(uint32_t offset) const
    {
        T value{};
        if (offset + sizeof(T) <= bytes.size())
            std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }
};

struct RecordedNativeDevice
{
    int32_t deviceId;
    std::string descriptor;
};

class NativeInputRecorder
{
public:
    explicit NativeInputRecorder(bool setDiscoveryFlag = true)
    {
        RecreateNativeInputBufferForTesting();
        Current() = this;
        m_Previous = GetNativeInputManagedCalls();
        SetNativeInputManagedCalls(&kCalls);
        SetNativeInputHasDeviceDiscoveredCallback(setDiscoveryFlag);
    }
    ~NativeInputRecorder()
    {
        SetNativeInputManagedCalls(m_Previous);
        Current() = nullptr;
        RecreateNativeInputBufferForTesting();
    }
    NativeInputRecorder(const NativeInputRecorder&) = delete;
    NativeInputRecorder& operator=(const NativeInputRecorder&) = delete;

    // One hand-over: its event count, the pointer's nullness and the events.
    struct Delivery
    {
        int32_t count = 0;
        bool nullPointer = false;
        std::vector<RecordedNativeEvent> events;
    };

    bool hasNotifyEvents = true;
    bool hasNotifyDeviceDiscovered = true;
    bool hasNotifyUpdate = true;
    int methodQuestions = 0;
    std::vector<Delivery> deliveries;
    std::vector<RecordedNativeDevice> devices;
    std::vector<int32_t> updates;
    // The order of everything the managed side received: "U<kind>", "E<count>", "D<id>".
    std::vector<std::string> calls;
    // Runs inside NotifyEvents, after the block was copied.
    std::function<void()> onEvents;
    std::function<void(int32_t)> onDevice;

    // Every event of every hand-over, in order.
    std::vector<RecordedNativeEvent> AllEvents() const
    {
        std::vector<RecordedNativeEvent> all;
        for (const Delivery& delivery : deliveries)
            all.insert(all.end(), delivery.events.begin(), delivery.events.end());
        return all;
    }

    static std::vector<RecordedNativeEvent> Split(const uint8_t* bytes, int32_t count)
    {
        std::vector<RecordedNativeEvent> events;
        size_t offset = 0;
        for (int32_t i = 0; i < count && bytes != nullptr; ++i)
        {
            const NativeInputEventHeader header = ReadNativeInputHeader(bytes + offset);
            RecordedNativeEvent event;
            event.type = header.type;
            event.size = header.size;
            event.deviceId = header.deviceId;
            event.time = header.time;
            event.bytes.assign(bytes + offset, bytes + offset + header.size);
            events.push_back(std::move(event));
            offset += header.size;
        }
        return events;
    }

private:
    static NativeInputRecorder*& Current()
    {
        static NativeInputRecorder* current = nullptr;
        return current;
    }
    static NativeInputMethodState FindMethod(NativeInputMethod method)
    {
        NativeInputRecorder* self = Current();
        ++self->methodQuestions;
        bool present = false;
        switch (method)
        {
            case NativeInputMethod::kNotifyDeviceDiscovered: present = self->hasNotifyDeviceDiscovered; break;
            case NativeInputMethod::kNotifyEvents: present = self->hasNotifyEvents; break;
            case NativeInputMethod::kNotifyUpdate: present = self->hasNotifyUpdate; break;
        }
        return present ? NativeInputMethodState::kPresent : NativeInputMethodState::kMissing;
    }
    static void DeviceDiscovered(int32_t deviceId, const char* descriptor, uint32_t length)
    {
        NativeInputRecorder* self = Current();
        self->devices.push_back({deviceId, std::string(descriptor, length)});
        self->calls.push_back("D" + std::to_string(deviceId));
        if (self->onDevice)
            self->onDevice(deviceId);
    }
    static void Events(int32_t count, const void* events)
    {
        NativeInputRecorder* self = Current();
        Delivery delivery;
        delivery.count = count;
        delivery.nullPointer = events == nullptr;
        delivery.events = Split(static_cast<const uint8_t*>(events), count);
        self->deliveries.push_back(std::move(delivery));
        self->calls.push_back("E" + std::to_string(count));
        if (self->onEvents)
            self->onEvents();
    }
    static void Update(int32_t kind)
    {
        NativeInputRecorder* self = Current();
        self->updates.push_back(kind);
        self->calls.push_back("U" + std::to_string(kind));
    }

    static constexpr NativeInputManagedCalls kCalls = {&FindMethod, &DeviceDiscovered, &Events, &Update};
    const NativeInputManagedCalls* m_Previous = nullptr;
};
} // namespace morix::test
