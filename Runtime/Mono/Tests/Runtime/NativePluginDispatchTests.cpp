#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/Mono/Runtime/NativePluginRegistry.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
int Counter(void* library, const char* name)
{
    auto function = reinterpret_cast<int (*)()>(dlsym(library, name));
    return function != nullptr ? function() : -1;
}

// The device as main and back-end device for the test, the earlier ones and the plug-ins'
// device type put back on every path.
class DevicesForTheTest
{
public:
    explicit DevicesForTheTest(GfxDevice* device)
        : m_Main(GetMainGfxDevice())
        , m_Backend(BackendGfxDevice())
        , m_Owner(GetBackendGfxDeviceOwnerThread())
        , m_Type(GetPluginDeviceType())
    {
        SetMainGfxDevice(device);
        SetBackendGfxDevice(device);
    }
    ~DevicesForTheTest()
    {
        SetMainGfxDevice(m_Main);
        SetBackendGfxDevice(m_Backend);
        SetBackendGfxDeviceOwnerThread(m_Owner);
        PluginsSetGraphicsDevice(nullptr, m_Type, kPluginDeviceInitialize);
    }
    DevicesForTheTest(const DevicesForTheTest&) = delete;
    DevicesForTheTest& operator=(const DevicesForTheTest&) = delete;

private:
    GfxDevice* m_Main;
    GfxDevice* m_Backend;
    ThreadId m_Owner;
    GfxDeviceRenderer m_Type;
};

// One thread loads 50 plug-ins (copies of one library under 50 names) while another, standing
// for the render thread, dispatches 10,000 render events with a device event among them: every
// plug-in is registered once, the device event reaches exactly the plug-ins registered before
// it ends (a prefix of the registration order, at least those registered when it began), and
// every plug-in then hears the next render event exactly once.
TEST(NativePluginDispatch, PluginsLoadedWhileTheRenderThreadDispatchesAreEachReachedAsTheyJoin)
{
    constexpr int kPlugins = 50, kRenderEvents = 10000, kDeviceEventAt = 5000;
    test::TempFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < kPlugins; ++i)
    {
        paths.push_back(folder.Join("libMorixDispatchCopy" + std::to_string(i) + ".so"));
        std::filesystem::copy_file(MORIX_DISPATCH_PROBE, paths.back());
    }
    NullGfxDevice device;
    const DevicesForTheTest devices(&device);
    ASSERT_EQ(GetPluginGraphicsDevice(), nullptr) << "registration sees no device";

    const uint64_t baseline = GetNativePluginCount();
    std::vector<void*> libraries(kPlugins, nullptr);
    uint64_t countBeforeEvent = 0;
    // Opened and registered as the loader does with a library it found.
    std::thread loader([&] {
        for (int i = 0; i < kPlugins; ++i)
        {
            void* library = dlopen(paths[size_t(i)].c_str(), RTLD_NOW);
            if (library == nullptr)
                continue;
            void* entries[kNativePluginEntryCount] = {};
            for (int entry = 0; entry < kNativePluginEntryCount; ++entry)
                entries[entry] = dlsym(library, kNativePluginEntryNames[entry]);
            RegisterNativePlugin(library, entries);
            libraries[size_t(i)] = library;
        }
    });
    std::thread render([&] {
        SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
        for (int k = 0; k < kRenderEvents; ++k)
        {
            if (k == kDeviceEventAt)
            {
                countBeforeEvent = GetNativePluginCount();
                PluginsSetGraphicsDevice(nullptr, GfxDeviceRenderer::Null, kPluginDeviceInitialize);
            }
            PluginsRenderEvent(k);
        }
    });
    loader.join();
    render.join();

    ASSERT_EQ(GetNativePluginCount(), baseline + kPlugins);
    std::vector<int> deviceCalls, renderCalls;
    for (void* library : libraries)
    {
        ASSERT_NE(library, nullptr);
        deviceCalls.push_back(Counter(library, "morix_dispatch_probe_device_calls"));
        renderCalls.push_back(Counter(library, "morix_dispatch_probe_render_calls"));
    }
    const size_t heardBefore = size_t(countBeforeEvent - baseline);
    for (size_t i = 0; i < deviceCalls.size(); ++i)
    {
        EXPECT_TRUE(deviceCalls[i] == 0 || deviceCalls[i] == 1) << i;
        if (i < heardBefore)
        {
            EXPECT_EQ(deviceCalls[i], 1) << "registered before the event: " << i;
        }
        EXPECT_LE(renderCalls[i], kRenderEvents) << i;
        if (i > 0)
        {
            EXPECT_LE(deviceCalls[i], deviceCalls[i - 1]) << "the event reaches a prefix of the registration order: " << i;
            EXPECT_LE(renderCalls[i], renderCalls[i - 1]) << "a later plug-in never heard more: " << i;
        }
    }
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    PluginsRenderEvent(kRenderEvents);
    for (size_t i = 0; i < libraries.size(); ++i)
        EXPECT_EQ(Counter(libraries[i], "morix_dispatch_probe_render_calls"), renderCalls[i] + 1) << i;
}

// Plug-ins registered from inside a render event's plug-in call: the first, on its first call,
// loads a second library whose render entry is reached by the same walk, after it, each
// between the device's bracket; a library without the render entry adds no call.
std::vector<std::string> s_WalkLog;
char s_WalkLibraries[3];

class WalkLoggingDevice : public NullGfxDevice
{
public:
    void BeforePluginEvent() override { s_WalkLog.push_back("enter"); }
    void AfterPluginEvent() override { s_WalkLog.push_back("leave"); }
};

void SecondRenderEntry(int32_t eventId) { s_WalkLog.push_back("second " + std::to_string(eventId)); }

void FirstRenderEntry(int32_t eventId)
{
    s_WalkLog.push_back("first " + std::to_string(eventId));
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    void* withoutRender[kNativePluginEntryCount] = {};
    RegisterNativePlugin(&s_WalkLibraries[1], withoutRender);
    void* second[kNativePluginEntryCount] = {};
    second[kPluginRenderEvent] = reinterpret_cast<void*>(&SecondRenderEntry);
    RegisterNativePlugin(&s_WalkLibraries[2], second);
}

TEST(NativePluginDispatch, APluginLoadedFromInsideARenderEventIsReachedByTheSameWalk)
{
    WalkLoggingDevice device;
    DevicesForTheTest devices(&device);
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    const uint64_t before = GetNativePluginCount();
    void* first[kNativePluginEntryCount] = {};
    first[kPluginRenderEvent] = reinterpret_cast<void*>(&FirstRenderEntry);
    RegisterNativePlugin(&s_WalkLibraries[0], first);
    ASSERT_EQ(GetNativePluginCount(), before + 1);

    // The other plug-ins this process loaded run between brackets too: keep the calls logged
    // here with the bracket around each.
    auto logged = [] {
        std::vector<std::string> kept;
        for (size_t i = 1; i + 1 < s_WalkLog.size(); ++i)
        {
            if (s_WalkLog[i] != "enter" && s_WalkLog[i] != "leave")
                kept.insert(kept.end(), {s_WalkLog[i - 1], s_WalkLog[i], s_WalkLog[i + 1]});
        }
        return kept;
    };
    s_WalkLog.clear();
    PluginsRenderEvent(9);
    EXPECT_EQ(GetNativePluginCount(), before + 3);
    EXPECT_EQ(logged(), (std::vector<std::string>{"enter", "first 9", "leave", "enter", "second 9", "leave"}));
    s_WalkLog.clear();
    PluginsRenderEvent(10);
    EXPECT_EQ(logged(), (std::vector<std::string>{"enter", "first 10", "leave", "enter", "second 10", "leave"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
