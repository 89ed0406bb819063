#include "Runtime/Mono/Runtime/NativePluginRegistry.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/Mono/Runtime/NativePluginLoader.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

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
    const uint64_t before = GetNativePluginCount();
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

// A plug-in's missing entries are skipped by every dispatch: one exporting only
// "MorixRenderEvent" is registered, counted and hears render events; only the one exporting
// "MorixGetAudioEffectDefinitions" is asked for definitions, and an index at or past the count
// answers 0 without a call.
TEST(NativePluginRegistry, EachDispatchCallsOnlyThePluginsThatExportItsEntry)
{
    const std::string folder = std::string(MORIX_MONO_TEST_DATA_FOLDER) + "/Plugins/x86_64/";
    const bool renderProbeWasLoaded = dlopen((folder + "libMorixRenderEventProbe.so").c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr;
    const uint64_t before = GetNativePluginCount();
    void* renderProbe = Load("MorixRenderEventProbe");
    void* audioProbe = Load("MorixAudioEffectProbe");
    ASSERT_TRUE(renderProbe != nullptr && audioProbe != nullptr);
    EXPECT_EQ(GetNativePluginCount(), before + (renderProbeWasLoaded ? 1 : 2));
    const Probe render(renderProbe);
    const Probe audio(audioProbe);

    test::SpyGfxDevice device;
    GfxDevice* savedMain = GetMainGfxDevice();
    GfxDevice* savedBackend = BackendGfxDevice();
    SetMainGfxDevice(&device);
    SetBackendGfxDevice(&device);
    const int renderCalls = render.Call<int>("morix_render_probe_calls");
    PluginsRenderEvent(9);
    EXPECT_EQ(render.Call<int>("morix_render_probe_calls"), renderCalls + 1);
    SetMainGfxDevice(nullptr);
    PluginsRenderEvent(10);
    EXPECT_EQ(render.Call<int>("morix_render_probe_calls"), renderCalls + 1) << "dropped without a main device";
    SetMainGfxDevice(savedMain);
    SetBackendGfxDevice(savedBackend);

    // The audio probe offers its two definitions at its own index alone.
    const int audioCalls = audio.Call<int>("morix_audio_probe_calls");
    int64_t found = 0;
    void* sentinel = nullptr;
    for (uint64_t index = 0; index < GetNativePluginCount(); ++index)
    {
        void** definitions = &sentinel;
        const int64_t count = GetPluginAudioEffectDefinitions(index, &definitions);
        if (count == 0)
        {
            EXPECT_EQ(definitions, nullptr) << index;
            continue;
        }
        EXPECT_EQ(count, 2) << index;
        EXPECT_EQ(definitions, audio.Call<void**>("morix_audio_probe_definitions"));
        ++found;
    }
    EXPECT_EQ(found, 1);
    EXPECT_EQ(audio.Call<int>("morix_audio_probe_calls"), audioCalls + 1);
    void** definitions = nullptr;
    EXPECT_EQ(GetPluginAudioEffectDefinitions(GetNativePluginCount(), &definitions), 0);
    EXPECT_EQ(GetPluginAudioEffectDefinitions(~uint64_t(0), &definitions), 0);
    EXPECT_EQ(audio.Call<int>("morix_audio_probe_calls"), audioCalls + 1) << "no call past the end";
}

// The engine's device-event callbacks, with and without user data, hear every event (only the
// event) before the plug-ins; a shutdown reaches them too and leaves the device type.
std::vector<std::string> s_DeviceEventLog;
void EventWithoutUserData(int32_t event) { s_DeviceEventLog.push_back("plain " + std::to_string(event)); }
void EventWithUserData(void* user, int32_t event) { s_DeviceEventLog.push_back(*static_cast<std::string*>(user) + std::to_string(event)); }
void* s_LoggedProbe = nullptr;
int DispatchProbeCalls() { return Probe(s_LoggedProbe).Call<int>("morix_dispatch_probe_device_calls"); }
void LogProbeCalls(int32_t event)
{
    s_DeviceEventLog.push_back("last " + std::to_string(event) + ", probe calls " + std::to_string(DispatchProbeCalls()));
}

TEST(NativePluginRegistry, DeviceEventsReachTheCallbacksWithTheirUserDataBeforeThePlugins)
{
    s_LoggedProbe = Load("MorixDispatchProbe");
    const Probe probe(s_LoggedProbe);
    std::string name = "named ";
    s_DeviceEventLog.clear();
    CallbackList<void(int32_t)>& callbacks = GetEngineCallbacks().graphicsDeviceEvent;
    ASSERT_TRUE(callbacks.Register(&EventWithoutUserData));
    ASSERT_TRUE(callbacks.Register(&EventWithUserData, &name));
    ASSERT_TRUE(callbacks.Register(&LogProbeCalls));
    const int calls = DispatchProbeCalls();
    const GfxDeviceRenderer before = GetPluginDeviceType();
    PluginsSetGraphicsDevice(nullptr, GfxDeviceRenderer::Vulkan, kPluginDeviceInitialize);
    EXPECT_EQ(GetPluginDeviceType(), GfxDeviceRenderer::Vulkan);
    EXPECT_EQ(probe.Call<int32_t>("morix_dispatch_probe_renderer"), 21);
    PluginsSetGraphicsDevice(nullptr, GfxDeviceRenderer::OpenGLCore, kPluginDeviceShutdown);
    EXPECT_EQ(GetPluginDeviceType(), GfxDeviceRenderer::Vulkan) << "a shutdown leaves the device type";
    EXPECT_EQ(probe.Call<int32_t>("morix_dispatch_probe_event"), kPluginDeviceShutdown);
    EXPECT_EQ(probe.Call<int32_t>("morix_dispatch_probe_renderer"), 17);
    callbacks.Unregister(&EventWithoutUserData);
    callbacks.Unregister(&EventWithUserData, &name);
    callbacks.Unregister(&LogProbeCalls);
    PluginsSetGraphicsDevice(nullptr, before, kPluginDeviceInitialize);
    EXPECT_EQ(s_DeviceEventLog, (std::vector<std::string>{"plain 0", "named 0", "last 0, probe calls " + std::to_string(calls), "plain 1",
                                                          "named 1", "last 1, probe calls " + std::to_string(calls + 1)}));
    EXPECT_EQ(DispatchProbeCalls(), calls + 3);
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
