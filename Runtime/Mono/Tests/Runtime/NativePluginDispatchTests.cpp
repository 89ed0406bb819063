#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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
} // namespace MORIX_TEST_LOCAL
} // namespace morix
