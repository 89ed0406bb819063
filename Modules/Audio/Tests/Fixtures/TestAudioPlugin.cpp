// A native audio plug-in as a game ships one, built apart from the engine: it declares the
// definition layout itself and exports "MorixGetAudioEffectDefinitions". Its effects: "Test
// Gain" (halves its input), a second "Test Gain" (quarters it: the first of a name wins),
// "Test Spatial" (a spatializer that checks its matrices start as identities), "Test Refuses"
// (whose create fails), a record too short to be a definition and a null entry. Built with
// MORIX_TEST_PLUGIN_TOO_MANY it answers 5000 definitions instead, which the host refuses whole.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
struct State
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentClock;
    uint64_t previousClock;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    uint32_t reserved0;
    void* hostState;
    float* spatializerData; // the listener matrix, then the source matrix
    uint32_t dspBufferSize;
    uint32_t hostApiVersion;
    void* userData;
};

using Callback = int32_t (*)(State*);
using Process = int32_t (*)(State*, float*, float*, uint32_t, int32_t, int32_t);

struct Definition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t apiVersion;
    uint32_t effectVersion;
    uint32_t channels;
    uint32_t parameterCount;
    uint64_t flags;
    char name[32];
    Callback create;
    Callback release;
    Callback reset;
    Process process;
    void* setPosition;
    void* parameters;
    void* setFloatParameter;
    void* getFloatParameter;
    void* getFloatBuffer;
};
static_assert(sizeof(Definition) == 136 && offsetof(Definition, create) == 64 && offsetof(Definition, getFloatBuffer) == 128,
              "the host's layout");

int32_t Scale(float gain, float* in, float* out, uint32_t frames, int32_t channels)
{
    for (uint32_t i = 0; i < frames * static_cast<uint32_t>(channels); ++i)
        out[i] = in[i] * gain;
    return 0;
}
int32_t Half(State*, float* in, float* out, uint32_t frames, int32_t inChannels, int32_t) { return Scale(0.5f, in, out, frames, inChannels); }
int32_t Quarter(State*, float* in, float* out, uint32_t frames, int32_t inChannels, int32_t)
{
    return Scale(0.25f, in, out, frames, inChannels);
}
// 0 when both matrices are identities.
int32_t CheckIdentity(State* state)
{
    if (state->spatializerData == nullptr)
        return 2;
    for (int m = 0; m < 2; ++m)
        for (int i = 0; i < 16; ++i)
            if (state->spatializerData[m * 16 + i] != ((i % 5 == 0) ? 1.0f : 0.0f))
                return 3;
    return 0;
}
int32_t Refuse(State*) { return 1; }

Definition Make(const char* name, uint64_t flags, Callback create, Process process, uint32_t size = 136)
{
    Definition definition = {};
    definition.structSize = size;
    definition.parameterStructSize = 64;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.create = create;
    definition.process = process;
    return definition;
}

Definition s_Definitions[] = {Make("Test Gain", 0, nullptr, &Half), Make("Test Gain", 0, nullptr, &Quarter),
                              Make("Test Spatial", 2, &CheckIdentity, &Half), Make("Test Refuses", 0, &Refuse, &Half),
                              Make("Test Short", 0, nullptr, &Half, 100)};
void* s_Table[] = {&s_Definitions[0], &s_Definitions[1], &s_Definitions[2], &s_Definitions[3], &s_Definitions[4], nullptr};
} // namespace

extern "C" __attribute__((visibility("default"))) int32_t MorixGetAudioEffectDefinitions(void*** definitions)
{
    *definitions = s_Table;
#ifdef MORIX_TEST_PLUGIN_TOO_MANY
    return 5000;
#else
    return static_cast<int32_t>(sizeof(s_Table) / sizeof(s_Table[0]));
#endif
}
