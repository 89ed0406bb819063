#include "Runtime/Mono/Runtime/NativePluginRegistry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Mono/Runtime/NativePluginLoader.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The probe's own counters, read from the loaded library.
struct Probe
{
    explicit Probe(void* library) : library(library) {}
    int LoadCalls() const { return Call<int>("morix_probe_load_calls"); }
    void* Interfaces() const { return Call<void*>("morix_probe_interfaces"); }
    int DeviceCalls() const { return Call<int>("morix_probe_device_calls"); }
    void* Device() const { return Call<void*>("morix_probe_device"); }
    int32_t Renderer() const { return Call<int32_t>("morix_probe_renderer"); }
    int32_t Event() const { return Call<int32_t>("morix_probe_event"); }

    template<class Result>
    Result Call(const char* name) const
    {
        void* function = dlsym(library, name);
        EXPECT_NE(function, nullptr) << name;
        return function != nullptr ? reinterpret_cast<Result (*)()>(function)() : Result();
    }
    void* library;
};

void* Load(const char* name)
{
    void* library = nullptr;
    FindAndLoadPlugin(name, &library);
    EXPECT_NE(library, nullptr) << name;
    return library;
}

// A device as the player describes it to the plug-ins.
struct FakeDevice
{
    static inline std::vector<std::string> calls;
    static bool Has() { return true; }
    static bool Owner() { return false; }
    static void Borrow() { calls.push_back("borrow"); }
    static void GiveBack() { calls.push_back("give back"); }
    static void* Native() { return &calls; }
    static GfxDeviceRenderer Renderer() { return GfxDeviceRenderer::OpenGLCore; }
    static void Forget() { calls.push_back("forget state"); }
};
const PluginGraphicsDevice kFakeDevice = {&FakeDevice::Has,    &FakeDevice::Owner,    &FakeDevice::Borrow, &FakeDevice::GiveBack,
                                          &FakeDevice::Native, &FakeDevice::Renderer, &FakeDevice::Forget};

int s_ProbeDeviceCallsSeenByEngine = -1;
void* s_ProbeLibrary = nullptr;
void RecordEngineDeviceEvent(int32_t) { s_ProbeDeviceCallsSeenByEngine = Probe(s_ProbeLibrary).DeviceCalls(); }

// Asked twice for the same plug-in, the engine opens it twice but registers it once:
// "MorixPluginLoad" runs once, with the interface registry; the missing entries are skipped.
// A device announcement reaches the engine's callbacks first, then the plug-ins.
TEST(NativePluginRegistry, APluginIsRegisteredAndLoadedOnce)
{
    ASSERT_EQ(GetPluginGraphicsDevice(), nullptr);
    const size_t before = GetNativePluginCount();
    void* library = Load("MorixEntryPointProbe");
    const Probe probe(library);
    EXPECT_EQ(probe.LoadCalls(), 1);
    EXPECT_EQ(probe.Interfaces(), GetPluginInterfaceRegistry());
    EXPECT_EQ(probe.DeviceCalls(), 0) << "no device exists";
    EXPECT_EQ(GetNativePluginCount(), before + 1);
    EXPECT_EQ(Load("MorixEntryPointProbe"), library);
    EXPECT_EQ(probe.LoadCalls(), 1);
    EXPECT_EQ(GetNativePluginCount(), before + 1);
    EXPECT_EQ(LookupPluginSymbol(library, "MorixSetGraphicsDevice"), dlsym(library, "MorixSetGraphicsDevice"));
    EXPECT_EQ(LookupPluginSymbol(library, "MorixRenderEvent"), nullptr);

    s_ProbeLibrary = library;
    GetEngineCallbacks().graphicsDeviceEvent.Register(&RecordEngineDeviceEvent);
    PluginsSetGraphicsDevice(nullptr, static_cast<GfxDeviceRenderer>(4), kPluginDeviceInitialize);
    GetEngineCallbacks().graphicsDeviceEvent.Unregister(&RecordEngineDeviceEvent);
    EXPECT_EQ(s_ProbeDeviceCallsSeenByEngine, 0) << "the engine's callbacks run before the plug-ins' entries";
    EXPECT_EQ(probe.DeviceCalls(), 1);
    EXPECT_EQ(probe.Device(), nullptr);
    EXPECT_EQ(probe.Renderer(), 4);
    EXPECT_EQ(probe.Event(), kPluginDeviceInitialize);
    EXPECT_EQ(RendererNumber(GetPluginDeviceType()), 4);

    PluginsSetGraphicsDevice(nullptr, static_cast<GfxDeviceRenderer>(21), kPluginDeviceShutdown);
    EXPECT_EQ(probe.DeviceCalls(), 2);
    EXPECT_EQ(probe.Event(), kPluginDeviceShutdown);
    EXPECT_EQ(RendererNumber(GetPluginDeviceType()), 4) << "only an initialisation records the renderer";
    // Registered plug-ins stay loaded: the registry calls them for the rest of the run.
}

// With a device that another thread owns, a new plug-in's load runs with the device borrowed
// (an OpenGL device forgets its cached state after it) and the plug-in hears of the device at
// once, with its native handle and renderer.
TEST(NativePluginRegistry, ANewPluginHearsOfTheDeviceThatExists)
{
    FakeDevice::calls.clear();
    SetPluginGraphicsDevice(&kFakeDevice);
    void* library = Load("MorixEntryPointProbeTwo");
    SetPluginGraphicsDevice(nullptr);
    const Probe probe(library);
    EXPECT_EQ(probe.LoadCalls(), 1);
    EXPECT_EQ(FakeDevice::calls, (std::vector<std::string>{"borrow", "forget state", "give back", "borrow", "give back"}));
    EXPECT_EQ(probe.DeviceCalls(), 1);
    EXPECT_EQ(probe.Device(), &FakeDevice::calls);
    EXPECT_EQ(probe.Renderer(), 17);
    EXPECT_EQ(probe.Event(), kPluginDeviceInitialize);
    EXPECT_EQ(RendererNumber(GetPluginDeviceType()), 4) << "a single plug-in's announcement leaves the device type";
}

// The registry plug-ins receive: by the address of a 128-bit identifier or by its two words;
// the first registration of an identifier stays.
TEST(NativePluginRegistry, InterfacesAreFoundByTheirIdentifier)
{
    MorixPluginInterfaces* interfaces = GetPluginInterfaceRegistry();
    int first = 0;
    int second = 0;
    const uint64_t identifier[2] = {0x1234, 0x5678};
    EXPECT_EQ(interfaces->GetInterface(identifier), nullptr);
    interfaces->RegisterInterface(identifier, &first);
    EXPECT_EQ(interfaces->GetInterfaceSplit(0x1234, 0x5678), &first);
    EXPECT_EQ(interfaces->GetInterfaceSplit(0x5678, 0x1234), nullptr) << "the words keep their order";
    interfaces->RegisterInterfaceSplit(0x1234, 0x5678, &second);
    EXPECT_EQ(interfaces->GetInterface(identifier), &first);
    EXPECT_EQ(interfaces->GetInterface(nullptr), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
