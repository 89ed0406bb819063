/*
 * Turns a mixer constant into a graph of FMOD channel groups and DSP units and keeps its
 * parameters up to date. CreateAudioMixerMemory builds the graph in a fixed order (groups,
 * side-chain buffers, effect units, fader units, dry paths, parameter values) and then runs a
 * first update. After that, the transition and exposed-parameter calls only write to the record
 * and clear its atRest flag. UpdateAudioMixer does the work: it computes the parameter values,
 * compares them with those last sent and passes only the changed ones on. While the mixer rests,
 * an update only checks whether the master group should sleep or wake. The units work on the
 * record's own fader states, effect records and side-chain buffers, so that memory must outlive
 * them.
 */
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <xmmintrin.h>

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroupLookup.h"

namespace morix
{
namespace
{
// Stands for "no value": an exposed parameter without an override, or a parameter that has not
// been sent yet. Zero could not serve, being an ordinary value for both.
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
// The lowest finite float. The test value >= kLowestFinite fails for minus infinity and also for a
// NaN, so neither counts as an override.
constexpr float kLowestFinite = -3.4028235e38f;
// Levels at or below this are silence, both when a gain is computed and when a meter is read.
constexpr float kSilentDecibels = -80.0f;
// This and the channel count below stand in when FMOD cannot report its software format.
constexpr int32_t kDefaultSampleRate = 48000;
constexpr int32_t kDefaultOutputChannels = 8;

// Hands the result back, so that a call can be reported and tested in one expression.
FMOD_RESULT ReportMixerError(FMOD_RESULT result, int line)
{
    if (result != FMOD_OK)
        LogPrintf("FMOD error in %s line %d: code=%s (%d)\n", kAudioMixerRuntimeReportFile, line, FMOD_ErrorString(result),
                  static_cast<int>(result));
    return result;
}

// A call on an object that may be missing (a group whose creation failed): the failure an
// invalid handle gives, so that it is reported like any other.
#define MIXER_ON(object, call) ((object) != nullptr ? (object)->call : FMOD_ERR_INVALID_HANDLE)
// A macro so that __LINE__ is the line of the failing call and not one inside the reporting
// function.
#define MIXER_CHECK(call) ReportMixerError((call), __LINE__)

// Null for a count of 0 as well as for a failed allocation. Elements are value-initialised, so
// arrays of pointers and numbers start at null and 0.
template<class T>
T* AllocateArray(HeapBlobAllocator& allocator, size_t count, size_t alignment)
{
    if (count == 0)
        return nullptr;
    void* storage = allocator.Allocate(count * sizeof(T), alignment);
    if (storage == nullptr)
        return nullptr;
    std::memset(storage, 0, count * sizeof(T));
    T* array = static_cast<T*>(storage);
    for (size_t i = 0; i < count; ++i)
        new (array + i) T();
    return array;
}

// Exactly -80 dB gives 0 and not 0.0001, which lets ApplyBypass recognise a silent effect by
// comparing its wet level with 0. A NaN fails the comparison and comes out of FastDecibelToLinear
// as 0.
float DecibelsToGain(float decibels) { return decibels <= kSilentDecibels ? 0.0f : FastDecibelToLinear(decibels); }

// A plug-in that is not registered is no target, so it takes no side-chain buffer from the effects
// after it.
bool IsSideChainTargetPlugin(const AudioMixerConstant& constant, int32_t type)
{
    if (type < kMixerEffectFirstPlugin)
        return false;
    const AudioEffectDefinition* definition = FindAudioMixerPluginDefinition(constant, type);
    return definition != nullptr && (definition->flags & kAudioEffectSideChainTarget) != 0;
}

// effectData is the record the unit works on: sends, receives and ducking get their effect record,
// the two faders a fader state.
FMOD::DSP* CreateBuiltin(AudioMixerBuiltinEffect kind, FMOD::System* system, void* effectData, float* sideChain, uint32_t sideChainSamples)
{
    const AudioEffectDefinition definition = MakeAudioMixerEffectDefinition(kind);
    return AudioEffectDefinition::CreateDSP(definition, system, effectData, sideChain, nullptr, sideChainSamples);
}

// With an audible wet level, only types of 0 and above obey the bypass flags of the group and the
// effect, so built-in units with negative types keep running. With a wet level of 0, those same
// types and the sends are bypassed, while receives and ducking run on: at -80 dB a plug-in of type
// 1000 stops and a receive does not.
void ApplyBypass(const AudioMixerConstant& constant, const AudioMixerMemory& memory, uint32_t index)
{
    const EffectConstant& effect = constant.effects[index];
    FMOD::DSP* unit = memory.effects[index].unit;
    if (unit == nullptr)
        return;
    const float wet = memory.effects[index].wetLevel.Get();
    bool bypassed;
    if (wet != 0.0f) // a NaN counts as audible
        bypassed = (constant.groups[effect.groupConstantIndex].bypassEffects || effect.bypass) && effect.type >= 0;
    else
        bypassed = effect.type >= 0 || effect.type == kMixerEffectSend;
    // Asking first avoids a setBypass call when nothing changes. If the query fails, the unit is
    // taken as not bypassed.
    bool current = false;
    MIXER_CHECK(unit->getBypass(&current));
    if (current != bypassed)
        MIXER_CHECK(unit->setBypass(bypassed));
}

// Returns 0 when the system cannot be reached. Callers store the result in suspendCountdown, where
// 0 means that nothing but the level holds suspension back.
int32_t SampleRateOf(FMOD::DSP* head)
{
    FMOD::System* system = nullptr;
    int32_t rate = 0;
    if (head->getSystemObject(&system) == FMOD_OK && system != nullptr)
        system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr);
    return rate;
}

// Puts the master group's DSP head to sleep when nothing plays and the level has decayed, and
// wakes it when something plays. Runs at the end of each update, at rest too, because playback can
// start or stop without any parameter changing.
void WatchSuspend(AudioMixerMemory& memory, float threshold)
{
    FMOD::ChannelGroup* master = memory.groupChannelGroups[0];
    AudioMixerFaderState& fader = memory.vuFaderStates[0];
    if (master != nullptr && IsChannelGroupPlaying(master))
    {
        FMOD::DSP* head = nullptr;
        master->getDSPHead(&head);
        if (head == nullptr)
            return;
        bool active = false;
        head->getActive(&active);
        // The countdown is armed only if the head was already active: after a sleep, the first
        // call wakes the head and the next one arms the countdown.
        if (active)
            fader.suspendCountdown.store(SampleRateOf(head), std::memory_order_relaxed);
        head->setActive(true);
        return;
    }
    // Needs all three: suspension enabled, an envelope below the threshold and a countdown that
    // has reached 0. A NaN envelope fails the comparison and keeps the mixer awake.
    if (fader.HasFlag(kFaderSuspendEnvelope) && threshold > fader.levelEnvelope.Get() &&
        fader.suspendCountdown.load(std::memory_order_relaxed) == 0)
    {
        // With -1 the test above fails from now on, so the head is put to sleep once and not on
        // every update, until playback or a resume stores a new countdown.
        fader.suspendCountdown.store(-1, std::memory_order_relaxed);
        FMOD::DSP* head = nullptr;
        if (master != nullptr)
            master->getDSPHead(&head);
        if (head == nullptr)
            return;
        bool active = false;
        head->getActive(&active);
        head->setActive(false);
    }
}

// Hashes the characters without the terminator, as the constant's stored hashes must have been
// made. The name must not be null; the lookups check that before calling.
uint32_t HashName(const char* name) { return Crc32End(Crc32Update(Crc32Begin(), name, std::strlen(name))); }
} // namespace

// A null group and a failed query both count as not playing.
bool IsChannelGroupPlaying(FMOD::ChannelGroup* group)
{
    // The whole tree in one query: every update asks it, at rest too.
    bool playing = false;
    return group != nullptr && group->isPlayingBelow(64, &playing) == FMOD_OK && playing;
}

namespace
{
// Makes the unit of effect e on its group's channel group; a send without a target and a
// plug-in that is not found get none.
void CreateEffectUnit(const AudioMixerConstant& constant, FMOD::System* system, AudioMixerMemory* memory, uint32_t e, int32_t rate)
{
    // Expects the channel groups, their fader flags and all side-chain buffers to be in place
    // already.
    const EffectConstant& effect = constant.effects[e];
    AudioMixerEffectMemory& record = memory->effects[e];
    FMOD::ChannelGroup** groups = memory->groupChannelGroups;
    FMOD::ChannelGroup* group = groups[effect.groupConstantIndex];
    record.unit = nullptr;
    // Used only in the message at the end: 1 for negative types, 0 for plug-ins and otherwise the
    // type itself, so a failure of type 1000 is logged as type 0.
    int32_t requestedType = effect.type < 0 ? 1 : effect.type < kMixerEffectFirstPlugin ? effect.type : 0;
    switch (effect.type)
    {
        case kMixerEffectSend:
        {
            const uint32_t targetIndex = effect.sendTargetEffectIndex;
            if (targetIndex == kAudioMixerNoIndex || memory->effects[targetIndex].sideChainBuffer == nullptr)
                return; // nothing to send into: no unit, and nothing to report
            // A send has no buffer of its own but shares its target's. The target may come later
            // in the list, which is why buffers are assigned to all effects before the first unit
            // is made.
            record.sideChainBuffer = memory->effects[targetIndex].sideChainBuffer;
            record.sideChainSamples = memory->effects[targetIndex].sideChainSamples;
            record.unit = CreateBuiltin(AudioMixerBuiltinEffect::kSend, system, &record, record.sideChainBuffer, record.sideChainSamples);
            break;
        }
        case kMixerEffectReceive:
        case kMixerEffectDuckVolume:
            // The buffer is null when there were fewer buffers than targets; the unit is created
            // all the same.
            record.unit =
                CreateBuiltin(effect.type == kMixerEffectReceive ? AudioMixerBuiltinEffect::kReceive : AudioMixerBuiltinEffect::kDuckVolume,
                              system, &record, record.sideChainBuffer, record.sideChainSamples);
            break;
        case kMixerEffectEmbeddedFader:
        {
            // The state belongs to the group and not to the effect, so that the update can find it
            // by group index next to the VU state.
            AudioMixerFaderState& embedded = memory->embeddedFaderStates[effect.groupConstantIndex];
            record.unit = CreateBuiltin(AudioMixerBuiltinEffect::kEmbeddedFader, system, &embedded, nullptr, 0);
            InitFaderMeter(embedded, rate);
            // Moves the gain from the VU state to this one. With both flags set, the update would
            // hand the group's volume to both faders and it would be applied twice; with -6 dB
            // that would make -12.
            embedded.SetFlag(kFaderApplyGain);
            memory->vuFaderStates[effect.groupConstantIndex].ClearFlag(kFaderApplyGain);
            break;
        }
        default:
            if (effect.type == kMixerEffectMixerUnit || (effect.type >= 1 && effect.type < kMixerEffectFirstPlugin))
            {
                // Types from 1 up to the first plug-in type are FMOD's own DSP type numbers and
                // are passed on unchanged.
                const FMOD_DSP_TYPE fmodType =
                    static_cast<FMOD_DSP_TYPE>(effect.type == kMixerEffectMixerUnit ? FMOD_DSP_TYPE_MIXER : effect.type);
                FMOD::DSP* unit = nullptr;
                if (MIXER_CHECK(system->createDSPByType(fmodType, &unit)) != FMOD_OK || unit == nullptr)
                    MORIX_LOG_ERROR("Could not initialise internal audio effect");
                else
                {
                    record.unit = unit;
                    MIXER_CHECK(MIXER_ON(group, addDSP(unit, nullptr)));
                }
            }
            else if (effect.type >= kMixerEffectFirstPlugin)
            {
                // The type gives the name's position in the buffer: with 1000 as the first plug-in
                // type, 1002 is the third name.
                const char* name =
                    AudioMixerNameAt(constant.pluginEffectNameBuffer, static_cast<uint32_t>(effect.type - kMixerEffectFirstPlugin));
                const AudioEffectDefinition* definition = FindAudioEffectDefinition(name);
                if (definition == nullptr)
                {
                    MORIX_LOG_ERROR("Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
                                    "libraries and that the importer settings are set up correctly.",
                                    name);
                    // Leaves at once because the failure has been reported; falling through would
                    // log a second message for the same effect.
                    return;
                }
                record.unit = AudioEffectDefinition::CreateDSP(*definition, system, nullptr, record.sideChainBuffer, nullptr,
                                                               record.sideChainSamples);
                if (record.unit != nullptr)
                    MIXER_CHECK(MIXER_ON(group, addDSP(record.unit, nullptr)));
                else
                    MORIX_LOG_ERROR("Audio effect %s could not be found. Check that the project contains the correct native audio plugin "
                                    "libraries and that the importer settings are set up correctly.",
                                    definition->name);
            }
            // Type 0 and types below the built-ins name no unit: only the message below.
            break;
    }
    // Adds the mixer's own units to the group. The plain mixer unit is left out because the
    // default case has already added it. These units start bypassed and are opened by
    // CreateAudioMixerMemory once the whole graph stands.
    if (effect.type < 0 && effect.type >= kMixerEffectDuckVolume && effect.type != kMixerEffectMixerUnit && record.unit != nullptr)
    {
        MIXER_CHECK(record.unit->setBypass(true));
        MIXER_CHECK(MIXER_ON(group, addDSP(record.unit, nullptr)));
    }
    if (record.unit == nullptr)
        MORIX_LOG_ERROR("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n",
                        requestedType);
}

// The groups' channel groups under the mute group in the constant's hierarchy, the first
// group's VU state measuring levels; every group's VU state applies its gain until an embedded
// fader takes it over.
void CreateGroups(const AudioMixerConstant& constant, FMOD::System* system, AudioMixerMemory& memory, int32_t rate)
{
    const uint32_t groupCount = memory.groupCount;
    // All groups are created before the loop below links them, so a child may stand before its
    // parent in the constant.
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        AudioMixerFaderState& vu = memory.vuFaderStates[g];
        if (g == 0)
        {
            InitFaderMeter(vu, rate);
            vu.SetFlag(kFaderMeasureLevels);
        }
        // Set for every group here, before the effect units are made, because an embedded fader
        // then clears it for its own group.
        vu.SetFlag(kFaderApplyGain);
        MIXER_CHECK(system->createChannelGroup(AudioMixerNameAt(constant.groupNameBuffer, g), &memory.groupChannelGroups[g]));
    }
    FMOD::ChannelGroup** groups = memory.groupChannelGroups;
    // Hangs the hierarchy below the muted group, so the mixer stays unheard until
    // ConnectAudioMixerOutput attaches it to a real output.
    MIXER_CHECK(MIXER_ON(memory.muteGroup, addGroup(groups[0])));
    for (uint32_t g = 1; g < groupCount; ++g)
        MIXER_CHECK(MIXER_ON(groups[constant.groups[g].parentConstantIndex], addGroup(groups[g])));
}

// The side-chain buffers, one for each effect that reads one (ducking, receives, side-chain
// plug-ins) while they last.
void AssignSideChainBuffers(const AudioMixerConstant& constant, HeapBlobAllocator& allocator, AudioMixerMemory& memory,
                            int32_t outputChannels, uint32_t bufferLength)
{
    const uint32_t effectCount = memory.effectCount;
    // More buffers than effects could never be used: the count from the file allocates no more.
    memory.sideChainBufferCount = constant.numSideChainBuffers < effectCount ? constant.numSideChainBuffers : effectCount;
    // Floats in one buffer, one block for all channels: 8 channels of 1024 samples make 8192. A
    // negative channel count counts as 0.
    memory.sideChainSamples = static_cast<uint32_t>(outputChannels > 0 ? outputChannels : 0) * bufferLength;
    // One allocation holds all buffers end to end. It is null when the buffer count or length is
    // 0, and then no effect gets a buffer.
    memory.sideChainBuffers =
        AllocateArray<float>(allocator, static_cast<size_t>(memory.sideChainBufferCount) * memory.sideChainSamples, 4);
    uint32_t nextBuffer = 0;
    for (uint32_t e = 0; e < effectCount; ++e)
    {
        const int32_t type = constant.effects[e].type;
        const bool target = type == kMixerEffectDuckVolume || type == kMixerEffectReceive || IsSideChainTargetPlugin(constant, type);
        // Handed out in effect order until they run out: with 2 buffers and 3 targets the third
        // gets none, and a send to it gets no unit.
        if (target && nextBuffer < memory.sideChainBufferCount && memory.sideChainBuffers != nullptr)
        {
            memory.effects[e].sideChainBuffer = memory.sideChainBuffers + static_cast<size_t>(nextBuffer) * memory.sideChainSamples;
            memory.effects[e].sideChainSamples = memory.sideChainSamples;
            ++nextBuffer;
        }
    }
}

// A VU fader unit, bypassed, on every group whose VU state applies gain or measures levels.
void CreateVUFaderUnits(FMOD::System* system, AudioMixerMemory& memory)
{
    FMOD::ChannelGroup** groups = memory.groupChannelGroups;
    for (uint32_t g = 0; g < memory.groupCount; ++g)
    {
        AudioMixerFaderState& vu = memory.vuFaderStates[g];
        // The master group keeps its VU unit even when an embedded fader has taken its gain,
        // because it still measures levels.
        if (!vu.HasFlag(kFaderApplyGain) && !vu.HasFlag(kFaderMeasureLevels))
            continue;
        FMOD::DSP* unit = CreateBuiltin(AudioMixerBuiltinEffect::kVUFader, system, &vu, nullptr, 0);
        memory.vuFaderUnits[g] = unit;
        if (unit == nullptr)
            continue;
        MIXER_CHECK(unit->setBypass(true));
        MIXER_CHECK(MIXER_ON(groups[g], addDSP(unit, nullptr)));
    }
}

// The dry path beside each effect unit whose wet level the mixer sets: its input straight to its
// output.
void ConnectWetAndDry(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    // Runs once all units are in their groups, since getInput and getOutput return the neighbours
    // a unit has at that moment.
    for (uint32_t e = 0; e < memory.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        AudioMixerEffectMemory& record = memory.effects[e];
        record.wetConnection = nullptr;
        record.dryConnection = nullptr;
        // Full level until the update sets one, so an effect without a wet level parameter counts
        // as audible in ApplyBypass.
        record.wetLevel.Set(record.unit != nullptr ? 1.0f : 0.0f);
        if (effect.type == kMixerEffectSend || effect.type == kMixerEffectReceive || effect.type == kMixerEffectDuckVolume ||
            record.unit == nullptr || effect.wetMixLevelIndex == kAudioMixerNoIndex)
            continue;
        FMOD::DSP* before = nullptr;
        FMOD::DSP* after = nullptr;
        MIXER_CHECK(record.unit->getInput(0, &before, nullptr));
        MIXER_CHECK(record.unit->getOutput(0, &after, &record.wetConnection));
        // Both connections get their mix in the first update, when every wet level counts as
        // changed.
        MIXER_CHECK(MIXER_ON(after, addInput(before, &record.dryConnection)));
    }
}

// The parameter values: the first snapshot's as the start of a blend, none seen yet.
void InitParameters(const AudioMixerConstant& constant, HeapBlobAllocator& allocator, AudioMixerMemory& memory, int32_t startSnapshot)
{
    // The first snapshot sets the count for the whole record, and the other snapshots are read
    // with the same count.
    const uint64_t parameterCount = constant.snapshots[0].values.size();
    memory.currentSnapshot = startSnapshot;
    memory.parameterCount = parameterCount;
    memory.fromValues = AllocateArray<float>(allocator, parameterCount, 4);
    memory.currentValues = AllocateArray<float>(allocator, parameterCount, 4);
    memory.previousValues = AllocateArray<float>(allocator, parameterCount, 4);
    memory.changedFlags = AllocateArray<uint8_t>(allocator, parameterCount, 1);
    memory.blendTargets = AllocateArray<float>(allocator, parameterCount, 4);
    // No finite value equals minus infinity, so the first update sends them all. Left at 0, a
    // parameter whose value is 0 would look unchanged and never reach its unit.
    for (uint64_t i = 0; i < parameterCount; ++i)
        memory.previousValues[i] = kMinusInfinity;
    memory.exposedValues = AllocateArray<float>(allocator, constant.numExposedParameters, 4);
    for (uint32_t i = 0; i < constant.numExposedParameters; ++i)
        memory.exposedValues[i] = kMinusInfinity;
    // A finished transition: the first update lands on the start snapshot at once, and does not
    // move there from the first one.
    memory.transitionProgress = 1.0f;
    memory.transitionTime = 0.0f;
    memory.blending = false;
    memory.atRest = false;
    // With no parameters the arrays are null, and memcpy must not be given null pointers even for
    // 0 bytes.
    if (parameterCount != 0)
        std::memcpy(memory.fromValues, constant.snapshots[0].values.data(), parameterCount * sizeof(float));
}
} // namespace

// Returns null without a system, for a constant that fails validation or when the record cannot be
// allocated. The result is freed with DestroyAudioMixerMemory and the same allocator.
AudioMixerMemory* CreateAudioMixerMemory(const AudioMixerConstant& constant, FMOD::System* system, HeapBlobAllocator& allocator,
                                         int32_t startSnapshot, bool suspendEnabled)
{
    // The steps below index arrays with the constant's numbers without checking them again, so
    // validation has to come before everything else.
    if (system == nullptr || !ValidateAudioMixerConstant(constant))
        return nullptr;
    const int32_t snapshotCount = static_cast<int32_t>(constant.snapshots.size());
    // Clamped into range: with 3 snapshots, -1 becomes 0 and 7 becomes 2.
    startSnapshot = startSnapshot < 0 ? 0 : startSnapshot >= snapshotCount ? snapshotCount - 1 : startSnapshot;
    const uint32_t groupCount = constant.groups.size();
    const uint32_t effectCount = constant.effects.size();

    AudioMixerMemory* memory = AllocateArray<AudioMixerMemory>(allocator, 1, 8);
    if (memory == nullptr)
        return nullptr;
    memory->groupCount = groupCount;
    memory->effectCount = effectCount;
    memory->embeddedFaderStates = AllocateArray<AudioMixerFaderState>(allocator, groupCount, 4);
    memory->vuFaderStates = AllocateArray<AudioMixerFaderState>(allocator, groupCount, 4);
    memory->groupChannelGroups = AllocateArray<FMOD::ChannelGroup*>(allocator, groupCount, 8);
    memory->vuFaderUnits = AllocateArray<FMOD::DSP*>(allocator, groupCount, 8);
    memory->effects = AllocateArray<AudioMixerEffectMemory>(allocator, effectCount, 8);
    memory->groupMutedFlags = AllocateArray<uint8_t>(allocator, groupCount, 1);
    // Only the address is kept, and the exposed-parameter calls read through it, so the constant
    // must outlive the record and stay in place.
    memory->constant = &constant;

    MIXER_CHECK(system->createChannelGroup("MuteGroup", &memory->muteGroup));
    MIXER_CHECK(MIXER_ON(memory->muteGroup, setMute(true)));

    int32_t rate = kDefaultSampleRate;
    int32_t outputChannels = kDefaultOutputChannels;
    if (MIXER_CHECK(system->getSoftwareFormat(&rate, nullptr, &outputChannels, nullptr)) != FMOD_OK)
    {
        // Puts the defaults back, whatever the failed call may have left in the variables.
        rate = kDefaultSampleRate;
        outputChannels = kDefaultOutputChannels;
    }
    uint32_t bufferLength = 0;
    // A length of 0 leaves the mixer without side-chain buffers, and so without send units, but
    // the rest still works.
    if (MIXER_CHECK(system->getDSPBufferSize(&bufferLength, nullptr)) != FMOD_OK)
        bufferLength = 0;
    memory->sampleRate = rate;

    CreateGroups(constant, system, *memory, rate);

    AssignSideChainBuffers(constant, allocator, *memory, outputChannels, bufferLength);

    for (uint32_t e = 0; e < effectCount; ++e)
        CreateEffectUnit(constant, system, memory, e, rate);

    // Has to follow the effect units, because an embedded fader decides whether its group's VU
    // state still applies gain.
    CreateVUFaderUnits(system, *memory);
    ConnectWetAndDry(constant, *memory);

    InitParameters(constant, allocator, *memory, startSnapshot);

    // Opens the units only now that connections and parameter values exist, so none processes
    // sound through a half-built graph.
    for (uint32_t e = 0; e < effectCount; ++e)
        if (memory->effects[e].unit != nullptr)
            MIXER_CHECK(memory->effects[e].unit->setBypass(false));
    for (uint32_t g = 0; g < groupCount; ++g)
        if (memory->vuFaderUnits[g] != nullptr)
            MIXER_CHECK(memory->vuFaderUnits[g]->setBypass(false));
    // Only the first group's state carries this flag, as WatchSuspend reads no other.
    if (suspendEnabled)
        memory->vuFaderStates[0].SetFlag(kFaderSuspendEnvelope);
    // Sends all initial values. The step of 0 is harmless because the transition already counts as
    // finished, and the high threshold keeps an ordinary level from holding back suspension when
    // nothing plays.
    UpdateAudioMixer(constant, *memory, system, 0.0f, 10000.0f);
    return memory;
}

// Releases the units before the channel groups they sit in, and the memory last. A null record is
// ignored.
void DestroyAudioMixerMemory(AudioMixerMemory* memory, const AudioMixerConstant&, FMOD::System* system, HeapBlobAllocator& allocator)
{
    if (memory == nullptr)
        return;
    for (uint32_t e = 0; e < memory->effectCount; ++e)
        if (memory->effects[e].unit != nullptr)
            MIXER_CHECK(memory->effects[e].unit->release());
    for (uint32_t g = 0; g < memory->groupCount; ++g)
    {
        if (memory->vuFaderUnits[g] != nullptr)
            MIXER_CHECK(memory->vuFaderUnits[g]->release());
        MIXER_CHECK(MIXER_ON(memory->groupChannelGroups[g], release()));
    }
    MIXER_CHECK(MIXER_ON(memory->muteGroup, release()));
    // No unit reads the arrays below once the engine has let go of them.
    if (system != nullptr)
        MIXER_CHECK(system->update());
    allocator.Deallocate(memory->groupMutedFlags);
    allocator.Deallocate(memory->vuFaderStates);
    allocator.Deallocate(memory->embeddedFaderStates);
    allocator.Deallocate(memory->groupChannelGroups);
    allocator.Deallocate(memory->vuFaderUnits);
    allocator.Deallocate(memory->effects);
    allocator.Deallocate(memory->fromValues);
    allocator.Deallocate(memory->currentValues);
    allocator.Deallocate(memory->previousValues);
    allocator.Deallocate(memory->changedFlags);
    allocator.Deallocate(memory->blendTargets);
    allocator.Deallocate(memory->exposedValues);
    allocator.Deallocate(memory->sideChainBuffers);
    // The record goes last because it holds the pointers freed above.
    allocator.Deallocate(memory);
}

// To be called after a bypass flag of a group or effect has changed: UpdateAudioMixer reapplies
// bypass only for an effect whose wet level changed.
void UpdateAudioMixerBypass(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    for (uint32_t e = 0; e < memory.effectCount; ++e)
        ApplyBypass(constant, memory, e);
}

// Covers the effects of this one group and not those of its child groups. A group index out of
// range is ignored.
void SetAudioMixerGroupMuted(const AudioMixerConstant& constant, AudioMixerMemory& memory, uint32_t group, bool muted)
{
    if (group >= memory.groupCount)
        return;
    memory.groupMutedFlags[group] = muted ? 1 : 0;
    for (uint32_t e = 0; e < memory.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        FMOD::DSP* unit = memory.effects[e].unit;
        // Negative types are passed over, so only user data of other units is read as an
        // AudioEffectState.
        if (effect.groupConstantIndex != group || effect.type < 0 || unit == nullptr)
            continue;
        void* userData = nullptr;
        if (unit->getUserData(&userData) != FMOD_OK || userData == nullptr)
            continue;
        // An atomic change of this single bit, so that another thread setting a different flag at
        // the same moment does not lose its change.
        std::atomic_ref<uint32_t> flags(static_cast<AudioEffectState*>(userData)->flags);
        if (muted)
            flags.fetch_or(kAudioEffectStateMuted, std::memory_order_relaxed);
        else
            flags.fetch_and(~static_cast<uint32_t>(kAudioEffectStateMuted), std::memory_order_relaxed);
    }
}

// Switches the master head directly, without the playing and level checks of WatchSuspend. Does
// nothing when there is no head.
void SetAudioMixerSuspended(AudioMixerMemory& memory, bool suspend)
{
    FMOD::ChannelGroup* master = memory.groupChannelGroups[0];
    FMOD::DSP* head = nullptr;
    if (master == nullptr || master->getDSPHead(&head) != FMOD_OK || head == nullptr)
        return;
    bool active = false;
    if (head->getActive(&active) != FMOD_OK)
        active = false;
    // Resuming a head that is already awake restarts the countdown, so the next quiet update does
    // not put it to sleep at once.
    if (!suspend && active)
        memory.vuFaderStates[0].suspendCountdown.store(SampleRateOf(head), std::memory_order_relaxed);
    head->setActive(!suspend);
}

// A mixer without a master head counts as not suspended, but one whose head cannot report its
// state counts as suspended.
bool IsAudioMixerSuspended(const AudioMixerMemory& memory)
{
    FMOD::ChannelGroup* master = memory.groupChannelGroups[0];
    FMOD::DSP* head = nullptr;
    if (master == nullptr || master->getDSPHead(&head) != FMOD_OK || head == nullptr)
        return false;
    bool active = false;
    if (head->getActive(&active) != FMOD_OK)
        return true;
    return !active;
}

// Takes the master group from the mute group to the target, since a channel group has only one
// parent. A null target is logged as an invalid handle.
void ConnectAudioMixerOutput(const AudioMixerConstant&, AudioMixerMemory& memory, FMOD::ChannelGroup* target)
{
    MIXER_CHECK(MIXER_ON(target, addGroup(memory.groupChannelGroups[0])));
}

namespace
{
// How far along its way a moving kind is at t (linear, smooth step, squared, square root).
float MovedFraction(AudioMixerTransitionKind kind, float t)
{
    switch (kind)
    {
        case kTransitionSmoothStep:
        {
            // The clamp keeps the curve within 0 and 1, as the cubic turns back outside that
            // range. At t = 0.25 the result is 0.1875 - 0.03125 = 0.15625, against 0.0625 for the
            // squared kind and 0.5 for the square root.
            const float c = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
            return 3.0f * c * c - 2.0f * c * c * c;
        }
        case kTransitionSquared: return t * t;
        case kTransitionSquareRoot: return std::sqrt(t);
        default: return t;
    }
}

// Every parameter's value at t from its from value to its target by one kind: the kind's work
// that depends on t alone is done once for the whole array. The moving kinds run four values at
// a time, each a select of the target (where it is reached) or the moved value.
void MoveParameters(AudioMixerTransitionKind kind, const float* from, const float* target, float t, float* out, uint64_t count)
{
    switch (kind)
    {
        case kTransitionLinear:
        case kTransitionSmoothStep:
        case kTransitionSquared:
        case kTransitionSquareRoot:
        {
            const float moved = MovedFraction(kind, t);
            uint64_t i = 0;
            const __m128 step = _mm_set1_ps(moved);
            // Unaligned loads, because the arrays are aligned to 4 bytes only and a single
            // parameter may start anywhere. Of 10 values, 8 are done here and 2 in the loop below.
            for (; i + 4 <= count; i += 4)
            {
                const __m128 a = _mm_loadu_ps(from + i);
                const __m128 b = _mm_loadu_ps(target + i);
                const __m128 between = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), step));
                // Where both ends are equal the target is taken as it is. For two equal infinities
                // the difference would be a NaN.
                const __m128 same = _mm_cmpeq_ps(a, b);
                _mm_storeu_ps(out + i, _mm_or_ps(_mm_and_ps(same, b), _mm_andnot_ps(same, between)));
            }
            // The same arithmetic as the vector loop; the two must stay alike, or a value would
            // depend on its position in the array.
            for (; i < count; ++i)
            {
                const float a = from[i];
                const float b = target[i];
                const float between = a + (b - a) * moved;
                out[i] = a == b ? b : between;
            }
            return;
        }
        case kTransitionStepAtStart:
        case kTransitionStepAtEnd:
        {
            // The early step still shows the old value at t = 0 and jumps as soon as time has
            // passed; the late one holds it until t reaches 1.
            const bool arrived = kind == kTransitionStepAtStart ? t > 1e-9f : t >= 1.0f;
            for (uint64_t i = 0; i < count; ++i)
                out[i] = arrived ? target[i] : from[i];
            return;
        }
        default:
            // Unknown kinds drive their parameters to 0.
            for (uint64_t i = 0; i < count; ++i)
            {
                const float b = target[i];
                out[i] = from[i] == b ? b : 0.0f;
            }
            return;
    }
}
} // namespace

// Runs the array code with one element, so a single value and a whole update cannot drift apart.
float AudioMixerTransitionValue(AudioMixerTransitionKind kind, float from, float target, float t)
{
    float value = 0.0f;
    MoveParameters(kind, &from, &target, t, &value, 1);
    return value;
}

// Works in a fixed order: advance the transition, compute the values, lay the exposed overrides
// over them, mark what changed, send it, and remember what was sent.
void UpdateAudioMixer(const AudioMixerConstant& constant, AudioMixerMemory& memory, FMOD::System*, float timeStep, float suspendThreshold)
{
    // A time of 0 or less means an immediate change and must be caught before the division below.
    // With a time of 2 s and steps of 0.5 s, progress grows by 0.25 and arrives after four
    // updates.
    if (memory.transitionTime <= 0.0f)
        memory.transitionProgress = 1.0f;
    else
    {
        memory.transitionProgress += timeStep / memory.transitionTime;
        if (memory.transitionProgress > 1.0f)
            memory.transitionProgress = 1.0f;
    }
    const float t = memory.transitionProgress;
    // Nothing has changed since the last pass, so the values need not be computed again. Calls
    // that write parameters must clear atRest, or their change would stop here unseen.
    if (memory.atRest && t == 1.0f)
    {
        WatchSuspend(memory, suspendThreshold);
        return;
    }
    const uint64_t count = memory.parameterCount;
    float* current = memory.currentValues;
    const float* from = memory.fromValues;
    // A blend of several snapshots moves linearly; the transition kinds of the single snapshots do
    // not apply to it.
    if (memory.blending)
        MoveParameters(kTransitionLinear, from, memory.blendTargets, t, current, count);
    else
    {
        const SnapshotConstant& snapshot = constant.snapshots[memory.currentSnapshot];
        const float* values = snapshot.values.data();
        MoveParameters(static_cast<AudioMixerTransitionKind>(snapshot.transitionType), from, values, t, current, count);
        // Listed parameters are computed again with their own kind, over the result of the default
        // kind. Both start from the untouched from values, so the first pass leaves no trace.
        for (uint32_t j = 0; j < snapshot.transitionCount; ++j)
        {
            const uint32_t parameter = snapshot.transitionIndices[j];
            MoveParameters(static_cast<AudioMixerTransitionKind>(snapshot.transitionTypes[j]), from + parameter, values + parameter, t,
                           current + parameter, 1);
        }
    }
    // Overrides come after the transition and before the comparison, so they win over the snapshot
    // and are sent only when they change.
    for (uint32_t e = 0; e < constant.numExposedParameters; ++e)
    {
        const float value = memory.exposedValues[e];
        if (value >= kLowestFinite)
            current[constant.exposedParameterIndices[e]] = value;
    }
    uint8_t* changed = memory.changedFlags;
    const float* previous = memory.previousValues;
    uint8_t anyChanged = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        changed[i] = !(current[i] == previous[i]); // a NaN always differs
        anyChanged |= changed[i];
    }

    for (uint32_t g = 0; g < memory.groupCount; ++g)
    {
        const GroupConstant& group = constant.groups[g];
        FMOD::ChannelGroup* channelGroup = memory.groupChannelGroups[g];
        if (group.volumeIndex != kAudioMixerNoIndex && changed[group.volumeIndex])
        {
            const float gain = DecibelsToGain(current[group.volumeIndex]);
            // The gain goes to whichever state holds kFaderApplyGain: the embedded fader's if the
            // group has one, otherwise the VU state.
            AudioMixerFaderState* states[2] = {&memory.vuFaderStates[g], &memory.embeddedFaderStates[g]};
            for (AudioMixerFaderState* state : states)
                if (state->HasFlag(kFaderApplyGain))
                {
                    state->targetGain.Set(gain);
                    MIXER_CHECK(MIXER_ON(channelGroup, setAudibilityFactor(gain)));
                }
        }
        if (group.pitchIndex != kAudioMixerNoIndex && changed[group.pitchIndex] && channelGroup != nullptr)
            channelGroup->setPitch(current[group.pitchIndex]);
    }

    for (uint32_t e = 0; e < memory.effectCount; ++e)
    {
        const EffectConstant& effect = constant.effects[e];
        AudioMixerEffectMemory& record = memory.effects[e];
        if (record.unit == nullptr)
            continue;
        if (effect.wetMixLevelIndex != kAudioMixerNoIndex && changed[effect.wetMixLevelIndex])
        {
            const float wet = DecibelsToGain(current[effect.wetMixLevelIndex]);
            // Stored even when there is no connection, since ApplyBypass reads it, as does the dry
            // mix of an effect that names this one as its previous.
            record.wetLevel.Set(wet);
            if (record.wetConnection != nullptr)
            {
                record.wetConnection->setMix(wet);
                if (record.dryConnection != nullptr)
                {
                    // The dry part is scaled by the wet level of the previous effect if that one
                    // has a dry path too: a wet level of 0.25 after an effect at 0.5 gives (1 -
                    // 0.25) * 0.5 = 0.375.
                    float w = 1.0f;
                    if (effect.prevEffectIndex != kAudioMixerNoIndex && memory.effects[effect.prevEffectIndex].dryConnection != nullptr)
                        w = memory.effects[effect.prevEffectIndex].wetLevel.Get();
                    record.dryConnection->setMix((1.0f - wet) * w);
                }
            }
            // Must follow the store to wetLevel above, because the decision depends on the new
            // level.
            ApplyBypass(constant, memory, e);
        }
        const uint32_t parameters = effect.parameterIndices.size();
        for (uint32_t i = 0; i < parameters; ++i)
        {
            // The position i is the unit's own parameter number, while the entry is the index into
            // the mixer's values.
            const uint32_t parameter = effect.parameterIndices[i];
            if (!changed[parameter])
                continue;
            const FMOD_RESULT result = record.unit->setParameter(static_cast<int32_t>(i), current[parameter]);
            // A value the unit cannot take as a float is dropped without a report.
            if (result != FMOD_ERR_INVALID_FLOAT)
                MIXER_CHECK(result);
        }
    }
    // Copied only after all sending is done, as the changed flags must describe the difference
    // from the last update. The mixer rests after a pass that finds no change, so at the earliest
    // one update after the last value was sent.
    std::memcpy(memory.previousValues, current, count * sizeof(float));
    // A NaN counts as changed, so a mixer holding one never rests.
    memory.atRest = anyChanged == 0 && t == 1.0f;
    WatchSuspend(memory, suspendThreshold);
}

// The index is stored unchecked and the next update reads the snapshot with it, so it must be
// valid.
void AudioMixerTransitionToSnapshot(AudioMixerMemory& memory, int32_t snapshot, float time)
{
    memory.atRest = false;
    // Asking again for the snapshot the mixer is already moving to changes only the time and keeps
    // the progress. During a blend, currentSnapshot still holds the index from before it, so even
    // that index starts a new move.
    if (snapshot != memory.currentSnapshot || memory.blending)
    {
        // Starts from the values last computed, so a transition broken off halfway continues from
        // where it was without a jump.
        std::memcpy(memory.fromValues, memory.currentValues, memory.parameterCount * sizeof(float));
        memory.currentSnapshot = snapshot;
        memory.transitionProgress = 0.0f;
        memory.blending = false;
    }
    memory.transitionTime = time;
}

// Builds one set of target values as the weighted mean of the snapshots, then moves to it as to a
// single snapshot. The snapshot indices must be valid.
void AudioMixerTransitionToSnapshots(const AudioMixerConstant& constant, AudioMixerMemory& memory, const int32_t* snapshots,
                                     const float* weights, uint32_t count, float time)
{
    memory.atRest = false;
    const uint64_t parameters = memory.parameterCount;
    for (uint64_t i = 0; i < parameters; ++i)
        memory.blendTargets[i] = 0.0f;
    float sum = 0.0f;
    // Negative and NaN weights count as 0.
    for (uint32_t s = 0; s < count; ++s)
        sum += weights[s] > 0.0f ? weights[s] : 0.0f;
    // Scales the weights to a sum of 1: weights 1 and 3 become 0.25 and 0.75, so values of -20 and
    // 0 give -5. Without a positive weight the scale is 0, which avoids a division by zero and
    // leaves finite values with targets of 0.
    const float scale = sum > 0.0f ? 1.0f / sum : 0.0f;
    for (uint32_t s = 0; s < count; ++s)
    {
        const float weight = weights[s] > 0.0f ? weights[s] : 0.0f;
        const float* values = constant.snapshots[snapshots[s]].values.data();
        for (uint64_t i = 0; i < parameters; ++i)
            memory.blendTargets[i] += values[i] * weight * scale;
    }
    std::memcpy(memory.fromValues, memory.currentValues, parameters * sizeof(float));
    memory.transitionProgress = 0.0f;
    memory.blending = true;
    memory.transitionTime = time;
}

// Compares hashes, as the constant stores no exact name to check here, and takes the first match.
// Returns -1 for null or an unknown name.
int32_t FindAudioMixerSnapshot(const AudioMixerConstant& constant, const char* name)
{
    if (name == nullptr)
        return -1;
    const uint32_t hash = HashName(name);
    for (uint32_t s = 0; s < constant.snapshots.size(); ++s)
        if (constant.snapshots[s].nameHash == hash)
            return static_cast<int32_t>(s);
    return -1;
}

// The result is the position in the exposed list, as the set, clear and get calls expect it, and
// not a parameter index.
int32_t FindAudioMixerExposedParameter(const AudioMixerConstant& constant, const char* name)
{
    if (name == nullptr)
        return -1;
    const uint32_t hash = HashName(name);
    for (uint32_t e = 0; e < constant.numExposedParameters; ++e)
        if (constant.exposedParameterNames[e] == hash)
            return static_cast<int32_t>(e);
    return -1;
}

// Heard from the next update on, and kept through transitions until cleared. Setting minus
// infinity or a NaN has the effect of clearing. An index out of range is ignored.
void SetAudioMixerExposedParameter(AudioMixerMemory& memory, uint32_t exposed, float value)
{
    if (exposed < memory.constant->numExposedParameters)
    {
        memory.exposedValues[exposed] = value;
        memory.atRest = false;
    }
}

// The next update puts the parameter back to the value of the snapshot or transition, in one step.
void ClearAudioMixerExposedParameter(AudioMixerMemory& memory, uint32_t exposed)
{
    if (exposed < memory.constant->numExposedParameters)
    {
        memory.exposedValues[exposed] = kMinusInfinity;
        memory.atRest = false;
    }
}

// An override is returned at once, even before an update has applied it. Without one, the result
// is the value of the last update, so just after a clear it may still be the old override.
float GetAudioMixerExposedParameter(const AudioMixerMemory& memory, uint32_t exposed)
{
    if (exposed >= memory.constant->numExposedParameters)
        return 0.0f;
    const float value = memory.exposedValues[exposed];
    if (value >= kLowestFinite)
        return value;
    return memory.currentValues[memory.constant->exposedParameterIndices[exposed]];
}

void ClearAllAudioMixerExposedParameters(const AudioMixerConstant& constant, AudioMixerMemory& memory)
{
    for (uint32_t e = 0; e < constant.numExposedParameters; ++e)
        memory.exposedValues[e] = kMinusInfinity;
    memory.atRest = false;
}

// Copies the raw overrides, with minus infinity for those not set, so that
// SetAudioMixerExposedParameterValues can restore exactly this state. Fails without writing when
// the count differs.
bool GetAudioMixerExposedParameterValues(const AudioMixerConstant& constant, const AudioMixerMemory& memory, float* values, uint32_t count)
{
    if (count != constant.numExposedParameters)
        return false;
    if (count != 0)
        std::memcpy(values, memory.exposedValues, count * sizeof(float));
    return true;
}

bool SetAudioMixerExposedParameterValues(const AudioMixerConstant& constant, AudioMixerMemory& memory, const float* values, uint32_t count)
{
    if (count != constant.numExposedParameters)
        return false;
    if (count != 0)
        std::memcpy(memory.exposedValues, values, count * sizeof(float));
    memory.atRest = false;
    return true;
}

// The value as of the last update, with overrides applied; 0 for an index out of range.
float GetAudioMixerParameterValue(const AudioMixerMemory& memory, uint32_t parameter)
{
    return parameter < memory.parameterCount ? memory.currentValues[parameter] : 0.0f;
}

// Also turns down the -1 that FindAudioMixerSnapshot returns for an unknown name.
bool IsAudioMixerSnapshotIndexValid(const AudioMixerConstant& constant, int32_t snapshot)
{
    return snapshot >= 0 && static_cast<uint32_t>(snapshot) < constant.snapshots.size();
}

// The array must have room for 18 floats: nine levels, then the nine hold levels of the same
// slots, all in dB. An unknown group returns 0 and leaves the array untouched.
int32_t GetAudioMixerGroupVULevels(const AudioMixerConstant& constant, const AudioMixerMemory& memory, const GUID& group, bool postFader,
                                   float* levels)
{
    const uint32_t g = FindAudioMixerGroupIndex(constant, group);
    if (g == kAudioMixerNoIndex || g >= memory.groupCount)
        return 0;
    // A level after the fader exists only where an embedded fader applies the gain; other groups
    // give their VU state for both requests.
    const AudioMixerFaderState& state =
        postFader && memory.embeddedFaderStates[g].HasFlag(kFaderApplyGain) ? memory.embeddedFaderStates[g] : memory.vuFaderStates[g];
    bool silent = false;
    FMOD::DSP* head = nullptr;
    if (memory.groupChannelGroups[0] != nullptr && memory.groupChannelGroups[0]->getDSPHead(&head) == FMOD_OK && head != nullptr)
    {
        bool active = false;
        // While the head sleeps, its units do not run and the states would keep showing old
        // levels, so silence is reported. A failed query counts as asleep.
        silent = head->getActive(&active) != FMOD_OK || !active;
    }
    // About 0.0001, which is -80 dB. Levels below it are set to -80, which also keeps log10 away
    // from 0; a level of 0.1 gives -20.
    const float floor = FastPow(10.0f, -4.0f);
    for (int32_t slot = 0; slot < 9; ++slot)
    {
        if (silent)
        {
            levels[slot] = kSilentDecibels;
            levels[9 + slot] = kSilentDecibels;
            continue;
        }
        const float level = GetFaderRMSLevel(state, slot);
        const float hold = GetFaderRMSHoldLevel(state, slot);
        levels[slot] = level < floor ? kSilentDecibels : 20.0f * std::log10(level);
        levels[9 + slot] = hold < floor ? kSilentDecibels : 20.0f * std::log10(hold);
    }
    // The number of output speakers, which may differ from the nine slots filled above.
    return GetAudioManager().GetOutputSpeakerCount();
}
} // namespace morix
