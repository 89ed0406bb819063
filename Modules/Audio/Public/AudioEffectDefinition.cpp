/*
 * Runs effects described by AudioEffectDefinition records as sound engine units. Definitions are
 * gathered in one registry, by direct registration or from the loaded native plug-ins, and are
 * looked up by name or flags. CreateDSP copies a definition into a counted holder, and HostCreate
 * builds the unit's state from it while the engine is still inside createDSP. The other Host
 * functions find that state in plugindata and forward to the definition's callbacks, until
 * HostRelease frees it and drops the unit's hold on the holder.
 */
#include "Modules/Audio/Public/AudioEffectDefinition.h"

#include <atomic>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Runtime/NativePluginRegistry.h"

namespace morix
{
// What one registration of a definition keeps: the engine's description of the unit, a copy of
// the definition, and a count of the units (and the registration) that still use it. The
// creation inputs are handed to the create adapter, which the engine calls inside createDSP.
struct AudioEffectDefinitionHolder
{
    // Its user data points back at this holder, which is how HostCreate reaches the other fields.
    FMOD_DSP_DESCRIPTION description;
    // A copy by value, so a running unit does not depend on the registered record staying in the
    // registry.
    AudioEffectDefinition definition;
    // Goes 1 in CreateDSP, 2 in HostCreate, back to 1 when CreateDSP ends, and 0 in HostRelease.
    int32_t references;
    void* pendingEffectData;
    float* pendingSideChainBuffer;
    uint32_t pendingSideChainSamples;
    void* pendingUserData;
};

namespace
{
// May free the holder, so the caller must not touch it afterwards.
void ReleaseHolder(AudioEffectDefinitionHolder* holder)
{
    if (--holder->references == 0)
        MORIX_FREE(kMemAudio, holder);
}

// Null before HostCreate has stored a state and after it failed or HostRelease ran, so the callers
// check for it.
AudioEffectState* StateOf(FMOD_DSP_STATE* dspState) { return static_cast<AudioEffectState*>(dspState->plugindata); }

// A definition callback's failure is the engine's unsupported result.
FMOD_RESULT ResultOf(int32_t code) { return code == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED; }

// On entry the unit's user data is the holder; on success it is the state instead. Code that reads
// the user data later must expect an AudioEffectState.
FMOD_RESULT HostCreate(FMOD_DSP_STATE* dspState)
{
    FMOD::DSP* dsp = reinterpret_cast<FMOD::DSP*>(dspState->instance);
    void* userData = nullptr;
    if (dsp == nullptr || dsp->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return FMOD_ERR_INTERNAL;
    AudioEffectDefinitionHolder* holder = static_cast<AudioEffectDefinitionHolder*>(userData);
    // The zeroed memory matters: both clocks start at 0, and spatializerData stays null for
    // effects that are not spatializers, which the cleanup code tests.
    AudioEffectState* state = static_cast<AudioEffectState*>(MORIX_CALLOC(kMemAudio, 1, sizeof(AudioEffectState), 16));
    state->structSize = 80;
    FMOD::System* system = nullptr;
    int32_t rate = 0;
    uint32_t bufferLength = 0;
    if (dsp->getSystemObject(&system) == FMOD_OK && system != nullptr)
    {
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr);
        system->getDSPBufferSize(&bufferLength, nullptr);
    }
    // Stays 0 if the engine gives no rate; HostRead asks again on each block.
    state->sampleRate = rate > 0 ? static_cast<uint32_t>(rate) : 0;
    state->dspBufferSize = bufferLength;
    state->hostApiVersion = kAudioEffectHostApiVersion;
    state->sideChainBuffer = holder->pendingSideChainBuffer;
    // Without a buffer the count is forced to 0, so the two fields agree.
    state->sideChainSamples = holder->pendingSideChainBuffer != nullptr ? holder->pendingSideChainSamples : 0;
    state->effectData = holder->pendingEffectData;
    state->userData = holder->pendingUserData;
    state->flags =
        (holder->definition.flags & kAudioEffectSideChainTarget) != 0 ? static_cast<uint32_t>(kAudioEffectStateSideChainTarget) : 0u;
    state->holder = holder;
    state->dsp = dsp;
    // The unit's own reference, taken before the definition's create runs so that the failure path
    // can simply give it back.
    ++holder->references;
    // A spatializer's instance starts with identity listener and source matrices.
    if ((holder->definition.flags & kAudioEffectSpatializer) != 0)
    {
        SpatializerData* spatializer = static_cast<SpatializerData*>(MORIX_CALLOC(kMemAudio, 1, sizeof(SpatializerData), 16));
        for (int i = 0; i < 4; ++i)
        {
            // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix; the rest is already zero
            // from the allocation.
            spatializer->listenerMatrix[i * 5] = 1.0f;
            spatializer->sourceMatrix[i * 5] = 1.0f;
        }
        state->spatializerData = spatializer;
    }
    dspState->plugindata = state;
    // The state is the unit's user data: the mixer reaches it to mute the effect.
    dsp->setUserData(state);
    // Called last, when the state is completely filled in and attached to the unit. A result other
    // than 0 means failure.
    if (holder->definition.create != nullptr && holder->definition.create(state) != 0)
    {
        dspState->plugindata = nullptr;
        // The user data goes back to the holder so that it does not point at the state freed
        // below. The holder itself survives this ReleaseHolder, because CreateDSP still has its
        // reference.
        dsp->setUserData(holder);
        if (state->spatializerData != nullptr)
            MORIX_FREE(kMemAudio, state->spatializerData);
        MORIX_FREE(kMemAudio, state);
        ReleaseHolder(holder);
        return FMOD_ERR_UNSUPPORTED;
    }
    return FMOD_OK;
}

FMOD_RESULT HostRelease(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_OK;
    // Read out first, because the state is freed before the holder is released.
    AudioEffectDefinitionHolder* holder = state->holder;
    // The definition's release sees the state whole, including its spatializer data; the host
    // frees its own memory only afterwards.
    if (holder->definition.release != nullptr)
        holder->definition.release(state);
    dspState->plugindata = nullptr;
    if (state->spatializerData != nullptr)
        MORIX_FREE(kMemAudio, state->spatializerData);
    MORIX_FREE(kMemAudio, state);
    ReleaseHolder(holder);
    return FMOD_OK;
}

FMOD_RESULT HostReset(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // A callback the definition leaves out counts as success, here and in the position and
    // parameter functions.
    if (state->holder->definition.reset == nullptr)
        return FMOD_OK;
    return ResultOf(state->holder->definition.reset(state));
}

void ClearSideChain(AudioEffectState* state)
{
    // sideChainSamples counts single floats, not frames.
    if (state->sideChainBuffer != nullptr)
        std::memset(state->sideChainBuffer, 0, static_cast<size_t>(state->sideChainSamples) * sizeof(float));
}

FMOD_RESULT HostRead(FMOD_DSP_STATE* dspState, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    FMOD::System* system = nullptr;
    if (state->dsp->getSystemObject(&system) == FMOD_OK && system != nullptr)
    {
        int32_t rate = 0;
        if (system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr) == FMOD_OK && rate > 0)
            state->sampleRate = static_cast<uint32_t>(rate);
        uint32_t hi = 0;
        uint32_t lo = 0;
        // The clock comes in two halves: hi 1 and lo 5 give 4294967301. If the query fails the old
        // clock stays, and the block does not count as stale.
        if (system->getDSPClock(&hi, &lo) == FMOD_OK)
            state->currentClock = static_cast<uint64_t>(hi) << 32 | lo;
    }
    // Only the mixer's mute and the side-chain bit are the host's to keep; there is no host
    // record whose bits would be copied in.
    // The main thread sets and clears the mute bit meanwhile: the bits are changed one by one.
    const uint32_t sideChainTarget =
        (state->holder->definition.flags & kAudioEffectSideChainTarget) != 0 ? static_cast<uint32_t>(kAudioEffectStateSideChainTarget) : 0u;
    std::atomic_ref<uint32_t> flags(state->flags);
    // Drops bits other than mute and, for a side-chain target, its own bit, which the next line
    // sets. A plain read and write back could lose a mute change made in between.
    flags.fetch_and(kAudioEffectStateMuted | sideChainTarget, std::memory_order_relaxed);
    flags.fetch_or(sideChainTarget, std::memory_order_relaxed);
    const bool target = sideChainTarget != 0;
    // A gap longer than one block means the effect missed blocks and its side chain holds old
    // samples. With 1024 frames, going from clock 10240 to 11264 is current, but going to 12288 is
    // stale. A target's buffer is cleared once per read: before processing when stale, otherwise
    // after it, ready for the next block.
    const bool stale = state->currentClock - state->previousClock > frames;
    if (target && stale)
        ClearSideChain(state);
    int32_t code = 0;
    if (state->holder->definition.process != nullptr)
        code = state->holder->definition.process(state, input, output, frames, inputChannels, outputChannels);
    else if (input != output)
        std::memcpy(output, input, static_cast<size_t>(frames) * static_cast<size_t>(inputChannels) * sizeof(float));
    if (target && !stale)
        ClearSideChain(state);
    // Updated even when processing failed, so a failure does not look like a gap on the next
    // block.
    state->previousClock = state->currentClock;
    return ResultOf(code);
}

FMOD_RESULT HostSetPosition(FMOD_DSP_STATE* dspState, uint32_t position)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (state->holder->definition.setPosition == nullptr)
        return FMOD_OK;
    return ResultOf(state->holder->definition.setPosition(state, position));
}

FMOD_RESULT HostSetParameter(FMOD_DSP_STATE* dspState, int32_t index, float value)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (state->holder->definition.setFloatParameter == nullptr)
        return FMOD_OK;
    return ResultOf(state->holder->definition.setFloatParameter(state, index, value));
}

FMOD_RESULT HostGetParameter(FMOD_DSP_STATE* dspState, int32_t index, float* value, char* valueText)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    if (state->holder->definition.getFloatParameter == nullptr)
        return FMOD_OK;
    return ResultOf(state->holder->definition.getFloatParameter(state, index, value, valueText));
}

dynamic_array<const AudioEffectDefinition*>& Registry()
{
    // Built on first use, so registration works even from static initializers that run early.
    static dynamic_array<const AudioEffectDefinition*> registry = [] {
        dynamic_array<const AudioEffectDefinition*> made(kMemDynamicArray);
        made.reserve(1024);
        return made;
    }();
    return registry;
}

// A larger count is taken as a broken plug-in and is not walked; the limit also keeps the count
// within the 32-bit loop index.
constexpr int32_t kMaxPluginEffectDefinitions = 4096;
} // namespace

dynamic_array<const AudioEffectDefinition*>& GetAudioEffectRegistry() { return Registry(); }

// One shared bit is enough to match, so a mask of 0 finds nothing. Matches are appended, and what
// the list already held stays.
void CollectAudioEffectsByFlags(uint64_t mask, dynamic_array<const AudioEffectDefinition*>& list)
{
    for (const AudioEffectDefinition* definition : Registry())
        if ((definition->flags & mask) != 0)
            list.push_back(definition);
}

// Can be called repeatedly: names already in the registry are not added again. The result is the
// size of the whole registry, not the number added.
size_t JoinPluginAudioEffectDefinitions()
{
    const size_t libraries = GetNativePluginCount();
    // Plug-ins stay loaded for the run: a bad one is reported at the first refresh only.
    static dynamic_array<uint8_t> reported(kMemAudio);
    // Only grows, so libraries seen earlier keep their mark and new ones start unreported.
    if (reported.size() < libraries)
        reported.resize_initialized(libraries, 0);
    for (size_t library = 0; library < libraries; ++library)
    {
        const bool report = reported[library] == 0;
        reported[library] = 1;
        void** definitions = nullptr;
        const int64_t count = GetPluginAudioEffectDefinitions(library, &definitions);
        if (count == 0)
            continue;
        if (count < 0 || count > kMaxPluginEffectDefinitions || definitions == nullptr)
        {
            if (report)
                MORIX_LOG_ERROR("Native audio plug-in %u offers %lld effect definitions at %p; its effects are skipped",
                                static_cast<unsigned>(library), static_cast<long long>(count), static_cast<void*>(definitions));
            continue;
        }
        for (int32_t i = 0; i < static_cast<int32_t>(count); ++i)
        {
            const AudioEffectDefinition* definition = static_cast<const AudioEffectDefinition*>(definitions[i]);
            // The size is checked before the name is read, since a shorter record could end before
            // the fields used here. Longer records are accepted.
            if (definition == nullptr || definition->structSize < kAudioEffectDefinitionSize)
            {
                if (report)
                    MORIX_LOG_ERROR("Native audio plug-in %u: effect definition %d is %s; it is skipped", static_cast<unsigned>(library), i,
                                    definition == nullptr ? "null" : "shorter than the engine's record");
                continue;
            }
            // The extra zero byte ends a name that fills its whole field.
            char name[sizeof(definition->name) + 1] = {};
            std::memcpy(name, definition->name, sizeof(definition->name));
            // The first definition of a name wins.
            if (FindAudioEffectDefinition(name) == nullptr)
                Registry().push_back(definition);
        }
    }
    return Registry().size();
}

// Returns null without a system or when the engine refuses the unit. Releasing the returned unit
// leads to HostRelease, which frees the state; the effect data, side-chain buffer and user data
// are not freed by the host.
FMOD::DSP* AudioEffectDefinition::CreateDSP(const AudioEffectDefinition& definition, FMOD::System* system, void* effectData,
                                            float* sideChainBuffer, void* userData, uint32_t sideChainSamples)
{
    if (system == nullptr)
        return nullptr;
    AudioEffectDefinitionHolder* holder =
        static_cast<AudioEffectDefinitionHolder*>(MORIX_CALLOC(kMemAudio, 1, sizeof(AudioEffectDefinitionHolder), 16));
    holder->definition = definition;
    holder->references = 1;
    FMOD_DSP_DESCRIPTION& description = holder->description;
    std::memcpy(description.name, definition.name, sizeof(description.name));
    // A name that fills the field gives up its last character to the terminator.
    description.name[sizeof(description.name) - 1] = '\0';
    description.numparameters = static_cast<int32_t>(definition.parameterCount);
    description.create = &HostCreate;
    description.release = &HostRelease;
    description.reset = &HostReset;
    description.read = &HostRead;
    description.setposition = &HostSetPosition;
    description.setparameter = &HostSetParameter;
    description.getparameter = &HostGetParameter;
    description.userdata = holder;
    // These have to be set before createDSP, because HostCreate reads them during that call.
    holder->pendingEffectData = effectData;
    holder->pendingSideChainBuffer = sideChainBuffer;
    holder->pendingSideChainSamples = sideChainSamples;
    holder->pendingUserData = userData;
    FMOD::DSP* dsp = nullptr;
    // After a failure no unit holds a reference, so the ReleaseHolder below frees the holder.
    if (system->createDSP(&holder->description, &dsp) != FMOD_OK)
        dsp = nullptr;
    // The registration is for this one instance: the unit keeps the holder alive.
    ReleaseHolder(holder);
    return dsp;
}

// Stores the pointer itself, so the record must outlive its registration. Names are not compared
// here; with duplicates, lookups by name find the earlier entry.
void RegisterAudioEffectDefinition(const AudioEffectDefinition* definition)
{
    if (definition != nullptr)
        Registry().push_back(definition);
}

void UnregisterAudioEffectDefinition(const AudioEffectDefinition* definition)
{
    dynamic_array<const AudioEffectDefinition*>& registry = Registry();
    // Matches by address, not name, and removes one entry per call; an unknown pointer changes
    // nothing.
    for (size_t i = 0; i < registry.size(); ++i)
        if (registry[i] == definition)
        {
            registry.erase(registry.begin() + i);
            return;
        }
}

const AudioEffectDefinition* FindAudioEffectDefinition(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The comparison stops at the field's size, so a stored name without a terminator is not read
    // past its end.
    for (const AudioEffectDefinition* definition : Registry())
        if (std::strncmp(definition->name, name, sizeof(definition->name)) == 0)
            return definition;
    return nullptr;
}

size_t GetAudioEffectDefinitionCount() { return Registry().size(); }
} // namespace morix
