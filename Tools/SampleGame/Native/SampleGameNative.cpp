// The sample game's native plug-in: the engine calls its load entry once when it is loaded
// (the build settings preload it, before any graphics device exists), handing it the
// interface registry. It finds the graphics interface there and listens to the device events;
// the game's scripts read what it saw through their imports.
#include <cstdint>

namespace
{
struct PluginInterfaces
{
    void* (*getInterface)(const uint64_t* identifier);
    void (*registerInterface)(const uint64_t* identifier, void* pluginInterface);
    void* (*getInterfaceSplit)(uint64_t high, uint64_t low);
    void (*registerInterfaceSplit)(uint64_t high, uint64_t low, void* pluginInterface);
};
struct GraphicsInterface
{
    int32_t (*getDeviceKind)();
    void (*addDeviceEventHandler)(void (*handler)(int32_t event));
    void (*removeDeviceEventHandler)(void (*handler)(int32_t event));
    uint32_t (*allocateEventCodes)(int32_t count);
};
constexpr uint64_t kGraphicsInterface[2] = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

int s_LoadCalls = 0;
const GraphicsInterface* s_Graphics = nullptr;
int32_t s_InitializedKind = -1;

void OnDeviceEvent(int32_t event)
{
    if (event == 0 && s_Graphics != nullptr)
        s_InitializedKind = s_Graphics->getDeviceKind();
}
} // namespace

extern "C" __attribute__((visibility("default"))) void MorixPluginLoad(PluginInterfaces* interfaces)
{
    ++s_LoadCalls;
    if (interfaces == nullptr || interfaces->getInterface == nullptr)
        return;
    s_Graphics = static_cast<const GraphicsInterface*>(interfaces->getInterface(kGraphicsInterface));
    if (s_Graphics != nullptr && s_Graphics->addDeviceEventHandler != nullptr)
        s_Graphics->addDeviceEventHandler(&OnDeviceEvent);
}

extern "C" __attribute__((visibility("default"))) int SampleGameNativeValue() { return s_LoadCalls == 1 ? 42 : -s_LoadCalls; }

// The device kind the last initialisation announced, as the graphics interface told it; -1
// before any, -2 without the interface.
extern "C" __attribute__((visibility("default"))) int32_t SampleGameNativeDeviceKind() { return s_Graphics != nullptr ? s_InitializedKind : -2; }
