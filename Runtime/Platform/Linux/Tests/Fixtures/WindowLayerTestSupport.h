#pragma once
// What the window layer's tests need of SDL itself: the video driver in use, and SDL events made by hand (queued with their own timestamps, so that
// times between clicks are exact) or as records for the accessors. SDL's headers stay in the
// fixture's source.

#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace morix::test
{
bool IsX11Driver();
// Whether the running test's suite or name holds "X11": the Xvfb run picks its tests by it
// (--gtest_filter=*X11*), the offscreen run runs them all.
bool TestNameMentionsX11();

// SDL key symbols the tests press.
int32_t SdlKeySymbolScrollLock();
int32_t SdlKeySymbolKeypadPeriod();
int32_t SdlKeySymbolKeypad(int digit);
int32_t SdlKeySymbolKeypadEnter();
int32_t SdlKeySymbolF(int number);
int32_t SdlKeySymbolUp();
int32_t SdlKeySymbolLeftShift();
// KMOD_LSHIFT, KMOD_RCTRL, KMOD_LALT, KMOD_RGUI, KMOD_CAPS.
uint16_t SdlModifierShift();
uint16_t SdlModifierControl();
uint16_t SdlModifierAlt();
uint16_t SdlModifierCommand();
uint16_t SdlModifierCapsLock();

SdlEvent MakeKeyRecord(bool down, int32_t keySymbol, uint16_t modifiers = 0, uint32_t timestamp = 0);
SdlEvent MakeTextRecord(const char* text);
SdlEvent MakeWindowRecord(uint8_t kind, int32_t data1 = 0, int32_t data2 = 0);
SdlEvent MakeMouseButtonRecord(bool down, uint8_t button);
SdlEvent MakeQuitRecord();
SdlEvent MakeControllerAxisRecord(int32_t instanceId, uint8_t axis, int16_t value);

// Each queues one event at the back of SDL's queue.
void QueueEvent(const SdlEvent& event);
void QueueKey(bool down, int32_t keySymbol, uint16_t modifiers = 0);
void QueueText(const char* text);
// SDL button numbering (1 left, 2 middle, 3 right).
void QueueMouseButton(bool down, uint8_t button, int x, int y, uint32_t timestamp);
void QueueMouseMotion(int x, int y, int relativeX, int relativeY, uint32_t buttonState = 0);
void QueueWheel(int x, int y);
void QueueWindowEvent(uint8_t kind, int32_t data1 = 0, int32_t data2 = 0);
// A key by scancode alone, and a mouse button with SDL's click count.
void QueueScancode(bool down, int32_t scancode, uint32_t timestamp);
void QueueMouseClick(bool down, uint8_t button, uint8_t clicks, uint32_t timestamp);
void QueueQuit();
// Queues an event through SDL_PushEvent, as the window system's events arrive.
void PushKeyThroughSdl(bool down, int32_t keySymbol);
// Drops everything queued.
void DrainSdlEvents();

// A virtual game controller: attached and detached by the tests, driven through SDL's joystick
// of it. The device index is SDL's, or -1 when it cannot be attached.
class VirtualController
{
public:
    VirtualController();
    // With the USB ids and the name SDL reports.
    VirtualController(uint16_t vendor, uint16_t product, const char* name);
    ~VirtualController();
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    int DeviceIndex() const { return m_DeviceIndex; }
    // SDL's instance id of the controller (the legacy joystick number is this + 1).
    int32_t InstanceId() const;
    // Opens SDL's joystick of the controller, so that its buttons and axes can be set.
    bool Open();
    void SetButton(int button, bool pressed);
    void SetAxis(int axis, int16_t value);
    void Detach();

private:
    int m_DeviceIndex = -1;
    void* m_Joystick = nullptr;
};
} // namespace morix::test

#define MORIX_REQUIRE_X11()                                                                                                                \
    do                                                                                                                                     \
    {                                                                                                                                      \
        if (!::morix::test::TestNameMentionsX11())                                                                                         \
            FAIL() << "a test that needs X11 names it in its suite or test name, or the Xvfb run never picks it";                          \
        if (!::morix::test::IsX11Driver())                                                                                                 \
            GTEST_SKIP() << "needs the X11 driver (the Xvfb run)";                                                                         \
    } while (0)
