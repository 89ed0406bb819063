#pragma once
// The native input event buffer: the native half of the experimental input system, whose
// managed half is MorixEngineInternal.Input.NativeInputSystem in "MorixEngine.InputModule.dll".
// It is independent of the InputManager and its GUI event queue.
//
// Device sources (the window layer's keyboard, mouse and game controllers, the XR layer) and
// managed code report devices and queue small binary events. An event is packed and
// little-endian: a 20-byte header {FourCC type, byte size (header included), device id,
// time in seconds on the SecondsSinceLaunch clock} and a payload by type. A FourCC holds its
// first character in the most significant byte ('DDIS' is 0x44444953), so its bytes in memory
// read S, I, D, D.
//
// Events queued on the main thread go straight into the current hand-over's bytes; events of
// other threads go through a 4,096-byte lock-free ring and are moved over at the next
// hand-over (a producer waits while the ring is full). Several times per frame the main
// thread hands managed code the devices reported since the last hand-over and all queued
// events as one contiguous block (main-thread events first, in queue order, then the ring's,
// in commit order). The block handed out is detached: events queued while managed code reads
// it (also from inside the call) go to a fresh block and reach the next hand-over.
//
// The managed side is reached through NativeInputManagedCalls, which the scripting runtime
// installs. While it is missing nothing is delivered and everything stays queued. When it
// answers that the managed module has no NotifyEvents, nobody can receive events: the buffer
// then drops new events (producers on full rings return) until a later lookup finds it. At
// shut-down the buffer stops every producer first and waits until none is inside it.
//
// Threads: the queueing functions, ReportNativeInputDevice and the disconnect and reconnect
// reports from any thread; everything else on the main thread. No managed call and no
// device handler runs under the device lock.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Foundation/Strings/String.h"

namespace morix
{
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

enum NativeInputEventType : uint32_t
{
    kNativeInputDeviceRemoved = MakeFourCC('D', 'D', 'I', 'S'),
    kNativeInputDeviceReconnected = MakeFourCC('D', 'C', 'O', 'N'),
    kNativeInputControl = MakeFourCC('G', 'E', 'N', 'R'),
    kNativeInputKeyDown = MakeFourCC('K', 'E', 'Y', 'D'),
    kNativeInputKeyUp = MakeFourCC('K', 'E', 'Y', 'U'),
    kNativeInputText = MakeFourCC('T', 'E', 'X', 'T'),
    kNativeInputClick = MakeFourCC('C', 'L', 'I', 'K'),
    kNativeInputPointerMove = MakeFourCC('P', 'T', 'R', 'M'),
    kNativeInputTracking = MakeFourCC('T', 'R', 'C', 'K'),
};

// The sizes of the engine's event kinds, header included.
constexpr uint32_t kNativeInputHeaderSize = 20;
constexpr uint32_t kNativeInputDeviceEventSize = 20;
constexpr uint32_t kNativeInputControlEventSize = 36;
constexpr uint32_t kNativeInputKeyEventSize = 24;
constexpr uint32_t kNativeInputTextEventSize = 24;
constexpr uint32_t kNativeInputClickEventSize = 32;
constexpr uint32_t kNativeInputPointerMoveEventSize = 80;
constexpr uint32_t kNativeInputTrackingEventSize = 104;
constexpr uint32_t kNativeInputTrackingRecordSize = 80;
// SendInput's accepted sizes.
constexpr uint32_t kNativeInputMinimumCheckedSize = 8;
constexpr uint32_t kNativeInputMaximumEventSize = 256;
constexpr uint32_t kNativeInputRingSize = 4096;
constexpr uint32_t kNativeInputInitialEventBytes = 8192;

// What managed code reads first: the header of every event. Read and written byte-wise
// (memcpy), since the time lies at offset 12.
struct NativeInputEventHeader
{
    uint32_t type;
    uint32_t size;
    int32_t deviceId;
    double time;
};
void WriteNativeInputHeader(uint8_t* event, const NativeInputEventHeader& header);
NativeInputEventHeader ReadNativeInputHeader(const uint8_t* event);

// A device source's answers for one device that can take output or describe its controls.
// The source owns it and keeps it alive while the buffer exists. The first two operations
// belong to the device kind (a game controller gives and applies its mapping text); the
// buffer calls only the last two.
class NativeInputDeviceHandler
{
public:
    virtual bool GetMapping(String& text) = 0;
    virtual bool SetMapping(const String& text) = 0;
    // Fills the text and answers true when the device can describe the control.
    virtual bool GetControlConfiguration(int32_t control, String& text) = 0;
    // The answer goes back to managed code unchanged.
    virtual int64_t SendOutput(int32_t type, const void* data, int32_t size) = 0;

protected:
    ~NativeInputDeviceHandler() = default;
};

// The managed module's three static methods, which the scripting runtime looks up on first
// use and again after every domain reload.
enum class NativeInputMethod : int32_t
{
    kNotifyDeviceDiscovered = 0,
    kNotifyEvents = 1,
    kNotifyUpdate = 2,
};
enum class NativeInputMethodState : int32_t
{
    // No managed code can be called yet: nothing is delivered, everything stays queued.
    kUnavailable = 0,
    // Looked up and absent from the managed module.
    kMissing = 1,
    kPresent = 2,
};
struct NativeInputManagedCalls
{
    // The lookup runs on the first question and again after a domain reload.
    NativeInputMethodState (*findMethod)(NativeInputMethod method) = nullptr;
    // Each call logs a managed exception and returns.
    void (*notifyDeviceDiscovered)(int32_t deviceId, const char* descriptor, uint32_t length) = nullptr;
    void (*notifyEvents)(int32_t eventCount, const void* events) = nullptr;
    void (*notifyUpdate)(int32_t updateKind) = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetNativeInputManagedCalls(const NativeInputManagedCalls* calls);
const NativeInputManagedCalls* GetNativeInputManagedCalls();

// ---- Any thread.

// Queues one complete event of the size its size field gives; the caller keeps it within
// 20 to 256 bytes (every builder below does).
void QueueNativeInputEvent(const void* event);
// The same for an event whose size field lies in 8..256; any other is ignored.
void QueueNativeInputEventChecked(const void* event);

void QueueNativeControlEvent(uint32_t type, int32_t deviceId, int32_t control, int32_t integerValue, double time, double value);
void QueueNativeKeyEvent(uint32_t type, int32_t deviceId, int32_t keyCode, double time);
void QueueNativeTextEvent(uint32_t type, int32_t deviceId, int32_t character, double time);
void QueueNativeClickEvent(uint32_t type, int32_t deviceId, int32_t button, bool pressed, int32_t clickCount, double time);
void QueueNativePointerMoveEvent(uint32_t type, int32_t deviceId, const Vector2f& position, const Vector2f& delta, int32_t displayIndex,
                                 double time);
void QueueNativeTrackingEvent(uint32_t type, int32_t deviceId, int32_t value, const uint8_t (&record)[kNativeInputTrackingRecordSize],
                              double time);

// Ids count from 1 and are never reused. The handler may be null.
int32_t ReportNativeInputDevice(const String& descriptor, NativeInputDeviceHandler* handler);
// A source that frees a handler before the buffer goes withdraws it first: its devices then
// answer as devices without one.
void RemoveNativeInputDeviceHandler(NativeInputDeviceHandler* handler);
// 'DDIS' and 'DCON' for an id in 1..last id handed out; a negative time means now.
void ReportNativeInputDeviceDisconnect(int32_t deviceId, double time);
void ReportNativeInputDeviceReconnect(int32_t deviceId, double time);

// ---- Main thread.

void DeliverNativeInputDevices();
void DeliverNativeInputEvents();
// Devices, then events.
void SendNativeInputEvents();
void NotifyNativeInputUpdate(int32_t updateKind);
// The device's handler's answer; 0 and false (text untouched) without one.
int64_t NativeInputSendOutput(int32_t deviceId, int32_t type, const void* data, int32_t size);
bool NativeInputGetControlConfiguration(int32_t deviceId, int32_t control, String& text);

void SetNativeInputHasDeviceDiscoveredCallback(bool has);
void SetNativeInputPollingFrequency(float frequency);
float GetNativeInputPollingFrequency();

// Stops producers: from now on queueing does nothing and a producer waiting on a full ring
// returns. Shut-down calls it before the buffer goes.
void StopNativeInputProducers();

// What the tests read: events waiting in the current block and in the ring, devices waiting
// for their hand-over, and whether new events are dropped.
struct NativeInputBufferState
{
    int32_t eventCount = 0;
    int32_t usedBytes = 0;
    int64_t pendingRingEvents = 0;
    int32_t pendingDevices = 0;
    int32_t lastDeviceId = 0;
    bool droppingEvents = false;
};
NativeInputBufferState GetNativeInputBufferState();

// The buffer's life: made by a start-up entry (order 0) and destroyed by its clean-up; tests
// make a fresh one with Recreate (no other thread may be inside it).
bool NativeInputBufferExists();
void RecreateNativeInputBufferForTesting();
} // namespace morix
