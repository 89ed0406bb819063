#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/Mono/Runtime/NativePluginLoader.h"
#include "Runtime/Mono/Runtime/NativePluginRegistry.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string> s_RenderEventLog;

// The log without the empty brackets of the other plug-ins this process has loaded (their
// render entries run between brackets too, but log nothing).
std::vector<std::string> WithoutEmptyBrackets(const std::vector<std::string>& log)
{
    auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    std::vector<std::string> kept;
    for (size_t i = 0; i < log.size(); ++i)
    {
        if (i + 1 < log.size() && endsWith(log[i], " before") && endsWith(log[i + 1], " after"))
            ++i;
        else
            kept.push_back(log[i]);
    }
    return kept;
}

void ObserveRenderEvent(int32_t eventId) { s_RenderEventLog.push_back("plug-in " + std::to_string(eventId)); }

class BracketLoggingSpy : public test::SpyGfxDevice
{
public:
    explicit BracketLoggingSpy(std::string name) : m_Name(std::move(name)) {}
    void BeforePluginEvent() override { s_RenderEventLog.push_back(m_Name + " before"); }
    void AfterPluginEvent() override { s_RenderEventLog.push_back(m_Name + " after"); }

private:
    std::string m_Name;
};

// The probe library loaded as a plug-in, its observer set to the shared log.
class PluginRenderEventDispatch : public testing::Test
{
protected:
    void SetUp() override
    {
        s_RenderEventLog.clear();
        FindAndLoadPlugin("MorixRenderEventProbe", &m_Library);
        ASSERT_NE(m_Library, nullptr);
        auto setObserver = reinterpret_cast<void (*)(void (*)(int32_t))>(dlsym(m_Library, "morix_render_probe_set_observer"));
        ASSERT_NE(setObserver, nullptr);
        setObserver(&ObserveRenderEvent);
        m_SavedMain = GetMainGfxDevice();
        m_SavedBackend = BackendGfxDevice();
        m_SavedOwner = GetBackendGfxDeviceOwnerThread();
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    }
    void TearDown() override
    {
        if (auto setObserver = reinterpret_cast<void (*)(void (*)(int32_t))>(dlsym(m_Library, "morix_render_probe_set_observer")))
            setObserver(nullptr);
        InstallNativePluginEvents();
        SetMainGfxDevice(m_SavedMain);
        SetBackendGfxDevice(m_SavedBackend);
        SetBackendGfxDeviceOwnerThread(m_SavedOwner);
    }
    void* m_Library = nullptr;
    GfxDevice* m_SavedMain = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
    ThreadId m_SavedOwner{};
};

// The scripting layer installed the registry's record at start-up: an event issued to the main
// device reaches the loaded plug-in between the back end's bracket.
TEST_F(PluginRenderEventDispatch, ALoadedPluginRunsBetweenTheBackEndsBracket)
{
    ASSERT_NE(GetNativePluginEvents(), nullptr);
    BracketLoggingSpy client("client");
    BracketLoggingSpy backend("backend");
    SetMainGfxDevice(&client);
    SetBackendGfxDevice(&backend);
    client.IssuePluginEvent(17);
    EXPECT_EQ(WithoutEmptyBrackets(s_RenderEventLog), (std::vector<std::string>{"backend before", "plug-in 17", "backend after"}));
}

TEST_F(PluginRenderEventDispatch, NothingRunsWithoutAMainDeviceOrAfterTheRecordIsRemoved)
{
    BracketLoggingSpy device("device");
    SetMainGfxDevice(nullptr);
    SetBackendGfxDevice(&device);
    device.IssuePluginEvent(1);
    EXPECT_TRUE(s_RenderEventLog.empty());

    SetMainGfxDevice(&device);
    RemoveNativePluginEvents();
    EXPECT_EQ(GetNativePluginEvents(), nullptr);
    device.IssuePluginEvent(2);
    EXPECT_TRUE(s_RenderEventLog.empty());

    InstallNativePluginEvents();
    device.IssuePluginEvent(3);
    EXPECT_EQ(WithoutEmptyBrackets(s_RenderEventLog), (std::vector<std::string>{"device before", "plug-in 3", "device after"}));
}

// With rendering threaded, a script's "GL.IssuePluginEvent" is recorded by the client device and
// replayed on the render thread: the plug-in runs there (its thread's name is the worker's),
// between the back end's bracket (the client's own bracket does nothing).
TEST_F(PluginRenderEventDispatch, AScriptsPluginEventReachesThePluginOnTheRenderThreadInsideTheBracket)
{
    ASSERT_NE(GetNativePluginEvents(), nullptr);
    auto threadName = reinterpret_cast<void (*)(char*, int)>(dlsym(m_Library, "morix_render_probe_thread_name"));
    ASSERT_NE(threadName, nullptr);
    BracketLoggingSpy backend("backend");
    backend.SetExpectOwnerThread(false);
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    {
        GfxDeviceClient client(kMemGfxDevice, kGfxDeviceClientPrimary, 1u << 20);
        client.AttachBackend(&backend);
        SetBackendGfxDevice(&backend);
        client.StartRenderThread();
        SetMainGfxDevice(&client);
        SetCurrentGfxDevice(&client);
        int32_t eventId = 41;
        test::ScriptResult("GLStateScripts", "PluginEvent", &eventId);
        client.FinishRendering();
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
        // The worker deletes the registered back end as it ends; this one is the test's.
        SetBackendGfxDevice(nullptr);
    }
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    EXPECT_EQ(WithoutEmptyBrackets(s_RenderEventLog), (std::vector<std::string>{"backend before", "plug-in 41", "backend after"}));
    // The system keeps 15 characters of a thread's name: a plug-in reads the worker's name cut there.
    char name[32] = {};
    threadName(name, static_cast<int>(sizeof(name)));
    EXPECT_EQ(std::string(name), std::string("MorixGfxDeviceWorker").substr(0, 15));
}

// The record the scripting layer installed also announces a back end's device to the plug-ins:
// an initialisation records its renderer as the plug-ins' device type.
TEST_F(PluginRenderEventDispatch, ABackEndsDeviceEventReachesThePluginRegistry)
{
    ASSERT_NE(GetNativePluginEvents(), nullptr);
    const GfxDeviceRenderer before = GetPluginDeviceType();
    SendPluginDeviceEvent(GfxDeviceRenderer::OpenGLCore, kPluginDeviceInitialize);
    EXPECT_EQ(GetPluginDeviceType(), GfxDeviceRenderer::OpenGLCore);
    SendPluginDeviceEvent(GfxDeviceRenderer::OpenGLES20, kPluginDeviceShutdown);
    EXPECT_EQ(GetPluginDeviceType(), GfxDeviceRenderer::OpenGLCore) << "a shutdown leaves the device type";
    SendPluginDeviceEvent(before, kPluginDeviceInitialize);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
