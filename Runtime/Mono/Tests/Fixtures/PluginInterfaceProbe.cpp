// A native plug-in using the interface registry from its load entry, with rendering-extension
// and shader-compiler-extension entry points. Built twice: the second library
// (MORIX_PROBE_MASKS_ONLY) reserves no keyword, only masks. The test reads what the probe saw
// through the probe's own functions. Written against the calling interface alone.
#include <cstdint>

// The engine's configuration object, seen through its interface. Not in an anonymous
// namespace: the object is of a class defined outside this library, which the compiler must
// not assume away.
namespace probe
{
class KeywordConfig
{
public:
    virtual ~KeywordConfig() = default;
    virtual void ClaimKeyword(const char* name) = 0;
    virtual void AddProgramMaskA(uint32_t bits) = 0;
    virtual void AddProgramMaskB(uint32_t bits) = 0;
};
} // namespace probe

namespace
{
struct Registry
{
    void* (*getInterface)(const uint64_t* identifier);
    void (*registerInterface)(const uint64_t* identifier, void* pluginInterface);
    void* (*getInterfaceSplit)(uint64_t high, uint64_t low);
    void (*registerInterfaceSplit)(uint64_t high, uint64_t low, void* pluginInterface);
};
struct Graphics
{
    int32_t (*getDeviceKind)();
    void (*addHandler)(void (*handler)(int32_t));
    void (*removeHandler)(void (*handler)(int32_t));
    uint32_t (*allocateEventCodes)(int32_t count);
};

const Graphics* s_Graphics = nullptr;
uint32_t s_Codes[2] = {};
int s_Values[2] = {};
int32_t s_KindsSeen[8] = {};
int s_KindCount = 0;
uint32_t s_Answer = 0;
uint32_t s_Queries[8] = {};
int s_QueryCount = 0;
int32_t s_Events[16] = {};
intptr_t s_EventData[16] = {};
int s_EventCount = 0;
int s_CompilerEvents = 0;

#ifndef MORIX_PROBE_MASKS_ONLY
void OnDeviceEvent(int32_t event)
{
    if (event == 0 && s_KindCount < 8 && s_Graphics != nullptr)
        s_KindsSeen[s_KindCount++] = s_Graphics->getDeviceKind();
}
#endif
} // namespace

#define MORIX_PROBE_EXPORT extern "C" __attribute__((visibility("default")))

MORIX_PROBE_EXPORT void MorixPluginLoad(Registry* registry)
{
    s_Graphics = static_cast<const Graphics*>(registry->getInterfaceSplit(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
#ifndef MORIX_PROBE_MASKS_ONLY
    const uint64_t mine[2] = {0xABC, 1};
    registry->registerInterface(mine, &s_Values[0]);
    registry->registerInterfaceSplit(0xABC, 1, &s_Values[1]);
    registry->registerInterfaceSplit(0xABC, 2, nullptr);
    registry->registerInterfaceSplit(0xABC, 2, &s_Values[1]);
    if (s_Graphics != nullptr)
    {
        s_Codes[0] = s_Graphics->allocateEventCodes(4);
        s_Codes[1] = s_Graphics->allocateEventCodes(4);
        s_Graphics->addHandler(&OnDeviceEvent);
        s_Graphics->addHandler(&OnDeviceEvent);
        s_Graphics->removeHandler(&OnDeviceEvent);
    }
#endif
}

MORIX_PROBE_EXPORT void MorixRenderingExtEvent(int32_t event, void* data)
{
    if (s_EventCount < 16)
    {
        s_Events[s_EventCount] = event;
        s_EventData[s_EventCount++] = reinterpret_cast<intptr_t>(data);
    }
}

MORIX_PROBE_EXPORT uint32_t MorixRenderingExtQuery(uint32_t query)
{
    if (s_QueryCount < 8)
        s_Queries[s_QueryCount++] = query;
    return s_Answer;
}

MORIX_PROBE_EXPORT void MorixShaderCompilerExtEvent(int32_t event, void* data)
{
    ++s_CompilerEvents;
    if (event != 4)
        return;
    auto* config = static_cast<probe::KeywordConfig*>(data);
#ifndef MORIX_PROBE_MASKS_ONLY
    config->ClaimKeyword("PLUGIN_A");
    config->ClaimKeyword(nullptr);
    config->AddProgramMaskA(1u << 3);
    config->AddProgramMaskB(1u << 1);
#else
    config->AddProgramMaskA(1u << 5);
    config->AddProgramMaskB(1u << 5);
#endif
}

MORIX_PROBE_EXPORT const void* morix_interface_probe_graphics() { return s_Graphics; }
MORIX_PROBE_EXPORT const void* morix_interface_probe_value(int index) { return &s_Values[index]; }
MORIX_PROBE_EXPORT uint32_t morix_interface_probe_code(int index) { return s_Codes[index]; }
MORIX_PROBE_EXPORT int morix_interface_probe_kind_count() { return s_KindCount; }
MORIX_PROBE_EXPORT int32_t morix_interface_probe_kind(int index) { return s_KindsSeen[index]; }
MORIX_PROBE_EXPORT void morix_interface_probe_set_answer(uint32_t answer) { s_Answer = answer; }
MORIX_PROBE_EXPORT int morix_interface_probe_query_count() { return s_QueryCount; }
MORIX_PROBE_EXPORT int morix_interface_probe_compiler_events() { return s_CompilerEvents; }
MORIX_PROBE_EXPORT int morix_interface_probe_event_count() { return s_EventCount; }
