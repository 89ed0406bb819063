/*
 * Follows plug-in render events from a graphics device to native plug-ins and checks who is
 * called, in what order and between which brackets. Spy devices and plug-in functions append to
 * one log, so a single comparison covers the order across both. The main device, the back-end
 * device and the plug-in record are global: the fixture installs the record and the owner thread,
 * each test sets the devices it needs, and the teardown clears them again.
 */
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One log for the devices' brackets and the plug-ins' calls, so their order shows.
std::vector<std::string> s_PluginLog;

// A spy whose bracket writes into the shared log as well.
class BracketSpy : public test::SpyGfxDevice
{
public:
    explicit BracketSpy(const char* name) : m_Name(name) {}
    void BeforePluginEvent() override
    {
        // The shared log takes the name before the base class runs; the base call then adds the
        // bracket and its state invalidation to the spy's own list, which Names() returns.
        s_PluginLog.push_back(m_Name + " before");
        test::SpyGfxDevice::BeforePluginEvent();
    }
    void AfterPluginEvent() override
    {
        s_PluginLog.push_back(m_Name + " after");
        test::SpyGfxDevice::AfterPluginEvent();
    }

private:
    std::string m_Name;
};

void FirstPlugin(int eventId) { s_PluginLog.push_back("first " + std::to_string(eventId)); }
void SecondPlugin(int eventId) { s_PluginLog.push_back("second " + std::to_string(eventId)); }

// Two plug-ins with a render entry point and one without, as the registry would list them.
void VisitTwoPlugins(void (*visit)(PluginEventFunction, void*), void* context)
{
    visit(&FirstPlugin, context);
    // The null entry sits in the middle on purpose: it must be skipped without a call or a
    // bracket, and the visit has to go on to the plug-in after it.
    visit(nullptr, context);
    visit(&SecondPlugin, context);
}
// Just the render visitor is given. The device event test uses this record as one that has no
// device event handler.
const NativePluginEvents kTwoPlugins = {&VisitTwoPlugins};

void CallbackWithData(int eventId, void* data)
{
    // The pointer is read as an int, so the issuing test has to pass the address of one that is
    // still alive.
    s_PluginLog.push_back("data " + std::to_string(eventId) + " " + std::to_string(*static_cast<int*>(data)));
}
void BlitCallback(int eventId, void* data)
{
    // A custom blit hands its parameter record over as the data pointer, which is why the same
    // callback type can serve both forms.
    const PluginCustomBlitParams& params = *static_cast<const PluginCustomBlitParams*>(data);
    s_PluginLog.push_back("blit " + std::to_string(eventId) + " command " + std::to_string(params.command));
}

class PluginEvents : public testing::Test
{
protected:
    void SetUp() override
    {
        s_PluginLog.clear();
        // The tests issue events straight from their own thread, so that thread is made the owner
        // of the back-end device.
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        SetNativePluginEvents(&kTwoPlugins);
    }
    void TearDown() override
    {
        SetNativePluginEvents(nullptr);
        // The spies are locals of the test body and are gone by now, so the global pointers are
        // dropped here before the next test can reach them.
        SetMainGfxDevice(nullptr);
        SetBackendGfxDevice(nullptr);
    }
};

// The event reaches every plug-in with an entry point, each call bracketed on the back-end device
// (not on the device the event was issued to, which may be a client in front of it).
TEST_F(PluginEvents, IssuePluginEventBracketsEachPluginOnTheBackEnd)
{
    BracketSpy front("front");
    BracketSpy backend("backend");
    SetMainGfxDevice(&front);
    SetBackendGfxDevice(&backend);
    front.IssuePluginEvent(42);
    EXPECT_EQ(s_PluginLog,
              (std::vector<std::string>{"backend before", "first 42", "backend after", "backend before", "second 42", "backend after"}));
    // Two plug-ins with four calls each give eight names. The front device appears in neither
    // list.
    EXPECT_EQ(backend.Names(), (std::vector<std::string>{"BeforePluginEvent", "InvalidateState", "AfterPluginEvent", "InvalidateState",
                                                         "BeforePluginEvent", "InvalidateState", "AfterPluginEvent", "InvalidateState"}))
        << "the base bracket invalidates the device's state on both sides";
}

TEST_F(PluginEvents, NothingHappensWithoutAMainDeviceOrWithoutTheRecord)
{
    BracketSpy device("device");
    SetBackendGfxDevice(&device);
    // A back-end device alone is not enough: without a main device the event ends before any
    // bracket.
    device.IssuePluginEvent(1);
    EXPECT_TRUE(s_PluginLog.empty()) << "no main device";

    SetMainGfxDevice(&device);
    SetNativePluginEvents(nullptr);
    PluginsRenderEvent(2);
    EXPECT_TRUE(s_PluginLog.empty()) << "no plug-in registry";

    SetNativePluginEvents(&kTwoPlugins);
    PluginsRenderEvent(3);
    // Two plug-ins, each with a line before, the call and a line after, make six; this also shows
    // that the two silent cases above left the path working.
    EXPECT_EQ(s_PluginLog.size(), 6u);
}

TEST_F(PluginEvents, CallbackFormsCallTheCallerDirectly)
{
    BracketSpy device("device");
    SetMainGfxDevice(&device);
    device.IssuePluginEventWithCallback(&FirstPlugin, 7);
    int value = 99;
    // The size and address describe the local value, which the callback reads back as 99 during
    // the call.
    device.IssuePluginEventAndData(&CallbackWithData, 8, sizeof(value), &value);
    PluginCustomBlitParams params;
    params.command = 5;
    device.IssuePluginCustomBlit(&BlitCallback, &params);
    // Null callbacks add nothing to the log, not even the bracket that the callback-only form has
    // otherwise.
    device.IssuePluginEventWithCallback(nullptr, 9);
    device.IssuePluginEventAndData(nullptr, 10, 0, nullptr);
    EXPECT_EQ(s_PluginLog, (std::vector<std::string>{"device before", "first 7", "device after", "data 8 99", "blit 6 command 5"}))
        << "only the callback-only form is bracketed; a custom blit is event 6";
}

void RecordDeviceEvent(GfxDeviceRenderer renderer, PluginDeviceEvent event)
{
    s_PluginLog.push_back("device " + std::to_string(RendererNumber(renderer)) + " event " + std::to_string(event));
}
const NativePluginEvents kDeviceEvents = {nullptr, &RecordDeviceEvent};

// A back end's device events reach the record as they are, and nothing without it.
TEST_F(PluginEvents, DeviceEventsReachTheRecord)
{
    SetNativePluginEvents(&kDeviceEvents);
    SendPluginDeviceEvent(GfxDeviceRenderer::OpenGLCore, kPluginDeviceInitialize);
    SendPluginDeviceEvent(GfxDeviceRenderer::OpenGLES3x, kPluginDeviceShutdown);
    // Of the four events sent, two reach the handler. This one meets a record without a handler
    // and the last one meets no record.
    SetNativePluginEvents(&kTwoPlugins);
    SendPluginDeviceEvent(GfxDeviceRenderer::OpenGLCore, kPluginDeviceInitialize);
    SetNativePluginEvents(nullptr);
    SendPluginDeviceEvent(GfxDeviceRenderer::OpenGLCore, kPluginDeviceInitialize);
    EXPECT_EQ(s_PluginLog, (std::vector<std::string>{"device 17 event 0", "device 11 event 1"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
