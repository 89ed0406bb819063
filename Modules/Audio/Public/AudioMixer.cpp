#include "Modules/Audio/Public/AudioMixer.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstantTransfer.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroupLookup.h"
#include "Modules/Audio/Public/mixer/AudioMixerMath.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioMixer);

namespace
{
constexpr char kMixerNotInitialized[] = "Mixer is not initialized";

void LogMixerCallError(FMOD_RESULT result, int line, const char* call)
{
    MORIX_LOG_ERROR("%s(%d) : Error executing %s (%s)", kAudioMixerReportFile, line, call, FMOD_ErrorString(result));
}

bool MixerAudioDisabled() { return GetAudioManager().IsAudioDisabled(); }

// The capture unit of a recording sink: what fits of each block goes into the sink's buffer;
// the output is the input, or silence while the sink mutes the group.
int32_t CaptureProcess(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t outputChannels)
{
    auto* sink = static_cast<AudioMixerRecordingSink*>(state->userData);
    const uint64_t samples = static_cast<uint64_t>(frames) * static_cast<uint64_t>(inputChannels > 0 ? inputChannels : 0);
    const uint64_t outputSamples = static_cast<uint64_t>(frames) * static_cast<uint64_t>(outputChannels > 0 ? outputChannels : 0);
    if (sink != nullptr && sink->buffer != nullptr && sink->written >= 0 && sink->written < sink->capacity)
    {
        const uint64_t room = static_cast<uint64_t>(sink->capacity - sink->written);
        const uint64_t copied = samples < room ? samples : room;
        std::memcpy(sink->buffer + sink->written, input, copied * sizeof(float));
        sink->written += static_cast<int32_t>(copied);
    }
    if (sink != nullptr && sink->muteOutput)
        std::memset(output, 0, outputSamples * sizeof(float));
    else if (output != input)
        std::memcpy(output, input, (samples < outputSamples ? samples : outputSamples) * sizeof(float));
    return 0;
}

const AudioEffectDefinition& CaptureDefinition()
{
    static const AudioEffectDefinition definition = [] {
        AudioEffectDefinition made = {};
        made.structSize = kAudioEffectDefinitionSize;
        made.parameterStructSize = kAudioEffectParameterDefinitionSize;
        made.apiVersion = kAudioEffectHostApiVersion;
        std::strncpy(made.name, "Mixer", sizeof(made.name) - 1);
        made.process = &CaptureProcess;
        return made;
    }();
    return definition;
}

// The exposed parameter's index; -1, with the warning scripts see, for a name the mixer does not
// expose.
int32_t FindExposedParameterOrWarn(const AudioMixerConstant& constant, InstanceID mixer, const char* name)
{
    const int32_t index = AudioMixerRuntime::FindExposedParameterIndex(constant, name);
    if (index < 0)
        MORIX_LOG_WARNING_OBJECT(mixer, "Exposed name does not exist: %s", name != nullptr ? name : "");
    return index;
}
} // namespace

AudioMixer::AudioMixer(MemoryLabel label)
    : NamedObject(label)
    , m_ManagerNode(this)
    , m_Allocator(label)
    , m_Snapshots(kMemDynamicArray)
    , m_RecordingSinks(label)
{
}

AudioMixer::~AudioMixer()
{
    // Normally gone with CleanupBeforeDestroy; a mixer destroyed without it frees what it holds.
    if (m_Runtime != nullptr)
        UnloadRuntime();
    if (m_Constant != nullptr)
        AudioMixerRuntime::FreeConstant(m_Constant, m_Allocator);
    m_Constant = nullptr;
    ReleaseRecordingSinks();
    m_ManagerNode.Unlink();
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Align();
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Align();
    TransferConstant(transfer);
    transfer.Align();
}

template<class TransferFunction>
void AudioMixer::TransferConstant(TransferFunction& transfer)
{
    void* const userData = transfer.GetUserData();
    transfer.SetUserData(&m_Allocator);
    if constexpr (kIsBinaryReadKind<TransferFunction> || kIsTypeTreeReadKind<TransferFunction>)
    {
        // A stored constant replaces the one held, and the runtime built from that.
        if (m_Constant != nullptr)
        {
            UnloadRuntime();
            AudioMixerRuntime::FreeConstant(m_Constant, m_Allocator);
        }
        m_Constant = ReadAudioMixerConstant(transfer, m_Allocator, GetName());
        m_ConstantRefused = false;
    }
    else if constexpr (kIsBinaryWriteKind<TransferFunction>)
    {
        if (m_Constant == nullptr)
            m_Constant = GenerateRuntimeConstant();
        if (m_Constant == nullptr)
        {
            MORIX_LOG_ERROR("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName());
            m_Constant = m_Allocator.Construct<AudioMixerConstant>(8);
            m_ConstantRefused = false;
        }
        if (m_Constant != nullptr)
            transfer.Transfer(*m_Constant, "m_MixerConstant");
    }
    else if constexpr (kIsTypeTreeBuildKind<TransferFunction>)
    {
        AudioMixerConstant layout;
        transfer.Transfer(layout, "m_MixerConstant");
    }
    // The reference remap has nothing to do (the constant holds no references); the JSON kinds
    // leave the constant out.
    transfer.SetUserData(userData);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioMixer);

void AudioMixer::Reset()
{
    NamedObject::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::CheckConsistency()
{
    NamedObject::CheckConsistency();
    if (m_StartSnapshot.Get() == nullptr)
        m_StartSnapshot = m_Snapshots.empty() ? PPtr<AudioMixerSnapshot>() : m_Snapshots[0];
}

void AudioMixer::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    GetAudioManager().AddMixer(*this);
}

void AudioMixer::CleanupBeforeDestroy()
{
    Unload();
    GetAudioManager().RemoveMixer(*this);
    NamedObject::CleanupBeforeDestroy();
}

void AudioMixer::SnapshotTransitionHook(AudioMixerSnapshot* snapshot, float time)
{
    (void)snapshot;
    (void)time;
}

bool AudioMixer::CanChangeSnapshotState() const { return true; }

void AudioMixer::UnnamedHook() {}

void AudioMixer::RuntimeCreatedHook() {}

AudioMixerConstant* AudioMixer::GenerateRuntimeConstant() { return nullptr; }

AudioMixerMemory* AudioMixer::RequireRuntime()
{
    if (MixerAudioDisabled())
        return nullptr;
    if (!EnsureRuntime())
    {
        MORIX_LOG_ERROR("%s", kMixerNotInitialized);
        return nullptr;
    }
    return m_Runtime;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    AudioMixerMemory* runtime = RequireRuntime();
    if (runtime == nullptr)
        return false;
    const int32_t index = FindExposedParameterOrWarn(*m_Constant, GetInstanceID(), name);
    if (index < 0)
        return false;
    if (!CanChangeSnapshotState())
        return false;
    AudioMixerRuntime::SetOverride(*runtime, static_cast<uint32_t>(index), value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    AudioMixerMemory* runtime = RequireRuntime();
    if (runtime == nullptr)
        return false;
    const int32_t index = FindExposedParameterOrWarn(*m_Constant, GetInstanceID(), name);
    if (index < 0)
        return false;
    AudioMixerRuntime::ClearOverride(*runtime, static_cast<uint32_t>(index));
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (MixerAudioDisabled() || value == nullptr)
        return false;
    AudioMixerMemory* runtime = RequireRuntime();
    if (runtime == nullptr)
        return false;
    const int32_t index = FindExposedParameterOrWarn(*m_Constant, GetInstanceID(), name);
    if (index < 0)
        return false;
    const float current = GetAudioMixerExposedParameter(*runtime, static_cast<uint32_t>(index));
    if (!(current >= std::numeric_limits<float>::lowest()))
        return false;
    *value = current;
    return true;
}

int32_t AudioMixer::GetSnapshotIndex(AudioMixerSnapshot* snapshot)
{
    if (snapshot == nullptr || m_Constant == nullptr)
        return 0;
    const int32_t index = AudioMixerRuntime::FindSnapshotIndex(*m_Constant, snapshot->GetName());
    if (index < 0)
    {
        MORIX_LOG_ERROR("Snapshot name does not exist: %s", snapshot->GetName());
        return 0;
    }
    return index;
}

int32_t AudioMixer::GetStartSnapshotIndex() { return GetSnapshotIndex(m_StartSnapshot.Get()); }

AudioMixerSnapshot* AudioMixer::GetStartSnapshot() const { return m_StartSnapshot.Get(); }

AudioMixerGroup* AudioMixer::GetMasterGroup() const { return m_MasterGroup.Get(); }

void AudioMixer::SetMasterGroup(AudioMixerGroup* group) { m_MasterGroup = group; }

void AudioMixer::SetStartSnapshot(AudioMixerSnapshot* snapshot) { m_StartSnapshot = snapshot; }

void AudioMixer::TransitionToSnapshot(AudioMixerSnapshot* snapshot, float time)
{
    AudioMixerMemory* runtime = RequireRuntime();
    if (runtime == nullptr || !CanChangeSnapshotState())
        return;
    AudioMixerRuntime::TransitionToSnapshot(*runtime, GetSnapshotIndex(snapshot), time);
    SnapshotTransitionHook(snapshot, time);
}

void AudioMixer::TransitionToSnapshots(AudioMixerSnapshot* const* snapshots, const float* weights, size_t count, float time)
{
    AudioMixerMemory* runtime = RequireRuntime();
    if (runtime == nullptr || !CanChangeSnapshotState())
        return;
    if (count > UINT32_MAX || (count != 0 && (snapshots == nullptr || weights == nullptr)))
        return;
    dynamic_array<int32_t> indices(kMemTempAlloc);
    indices.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        const char* name = snapshots[i] != nullptr ? snapshots[i]->GetName() : "";
        const int32_t index = AudioMixerRuntime::FindSnapshotIndex(*m_Constant, name);
        if (index < 0)
        {
            MORIX_LOG_ERROR("Snapshot name does not exist: %s", name);
            return;
        }
        indices[i] = index;
    }
    AudioMixerRuntime::TransitionToSnapshots(*m_Constant, *runtime, indices.data(), weights, static_cast<uint32_t>(count), time);
}

void AudioMixer::ResetToStartSnapshot()
{
    AudioMixerMemory* runtime = RequireRuntime();
    if (runtime == nullptr)
        return;
    ClearOverrides();
    TransitionToSnapshot(m_StartSnapshot.Get(), 0.0f);
    Update(0.0f);
}

void AudioMixer::ClearOverrides()
{
    AudioMixerMemory* runtime = RequireRuntime();
    if (runtime == nullptr)
        return;
    AudioMixerRuntime::ClearOverrides(*m_Constant, *runtime);
}

AudioMixerSnapshot* AudioMixer::FindSnapshot(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_Snapshots.size(); ++i)
    {
        AudioMixerSnapshot* snapshot = m_Snapshots[i].Get();
        if (snapshot != nullptr && std::strcmp(snapshot->GetName(), name) == 0)
            return snapshot;
    }
    return nullptr;
}

void AudioMixer::FindMatchingGroups(const char* text, dynamic_array<PPtr<AudioMixerGroup>>& groups)
{
    groups.clear();
    groups.ReleaseStorage();
    if (MixerAudioDisabled() || !EnsureRuntime())
        return;
    dynamic_array<GUID> ids(kMemTempAlloc);
    FindAudioMixerGroupsByPath(*m_Constant, text, ids);
    if (AudioMixerGroup* master = m_MasterGroup.Get())
        master->CollectMatching(ids, groups, m_Constant->groups.size() + 1u);
}

AudioMixerGroup* AudioMixer::GetOutputAudioMixerGroup() const { return m_OutputGroup.Get(); }

bool AudioMixer::CreatesCircularRouting(AudioMixerGroup* group) const
{
    const size_t limit = GetAudioManager().GetMixerCount() + 1;
    size_t steps = 0;
    for (AudioMixerGroup* at = group; at != nullptr; ++steps)
    {
        if (steps > limit)
            return true;
        AudioMixer* mixer = at->GetAudioMixer();
        if (mixer == nullptr)
            return false;
        if (mixer == this)
            return true;
        at = mixer->m_OutputGroup.Get();
    }
    return false;
}

void AudioMixer::SetOutputAudioMixerGroup(AudioMixerGroup* group)
{
    if (MixerAudioDisabled() || m_OutputGroup == PPtr<AudioMixerGroup>(group))
        return;
    if (CreatesCircularRouting(group))
    {
        MORIX_LOG_ERROR("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName());
        return;
    }
    m_OutputGroup = group;
    UpdateRouting();
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& group)
{
    if (MixerAudioDisabled() || !EnsureRuntime())
        return nullptr;
    return GetAudioMixerGroupChannelGroup(*m_Constant, *m_Runtime, group);
}

bool AudioMixer::EnsureRuntime()
{
    AudioManager& manager = GetAudioManager();
    if (manager.IsAudioDisabled())
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_Constant == nullptr)
    {
        m_Constant = GenerateRuntimeConstant();
        m_ConstantRefused = false;
    }
    if (m_Constant == nullptr || m_ConstantRefused)
        return false;
    m_Runtime = AudioMixerRuntime::Create(*m_Constant, manager.GetFMODSystem(), m_Allocator, GetStartSnapshotIndex(), m_EnableSuspend);
    if (m_Runtime == nullptr)
    {
        // The creation checked the constant and said why; once is enough.
        m_ConstantRefused = true;
        return false;
    }
    ConnectRecordingSinks();
    RuntimeCreatedHook();
    ApplyMuteSolo();
    if (manager.IsAudioDisabled() || m_Runtime == nullptr)
        return m_Runtime != nullptr;
    AudioMixerRuntime::ApplyBypassStates(*m_Constant, *m_Runtime);
    return true;
}

void AudioMixer::WakeOutputChain()
{
    const size_t limit = GetAudioManager().GetMixerCount() + 1;
    AudioMixer* mixer = this;
    for (size_t steps = 0; mixer != nullptr && steps <= limit && !MixerAudioDisabled(); ++steps)
    {
        if (!mixer->EnsureRuntime())
        {
            MORIX_LOG_ERROR("%s", kMixerNotInitialized);
            return;
        }
        AudioMixerRuntime::Resume(*mixer->m_Runtime);
        AudioMixerGroup* output = mixer->m_OutputGroup.Get();
        mixer = output != nullptr ? output->GetAudioMixer() : nullptr;
    }
}

void AudioMixer::ApplyOutputRouting()
{
    AudioMixerMemory* runtime = RequireRuntime();
    if (runtime == nullptr)
        return;
    FMOD::ChannelGroup* target = GetAudioManager().GetChannelGroupFXUseVolume();
    if (AudioMixerGroup* output = m_OutputGroup.Get())
    {
        // Loaded data may route mixers in a ring, which the engine's graph must never hold.
        AudioMixer* mixer = output->GetAudioMixer();
        FMOD::ChannelGroup* found =
            mixer != nullptr && !CreatesCircularRouting(output) ? mixer->GetGroupChannelGroup(output->GetGroupID()) : nullptr;
        if (found != nullptr)
            target = found;
        else
            MORIX_LOG_ERROR("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName());
    }
    // The other mixer's runtime was made above; this one's may have gone meanwhile.
    if (m_Runtime != nullptr && target != nullptr)
        AudioMixerRuntime::ConnectOutput(*m_Constant, *m_Runtime, target);
}

void AudioMixer::UpdateRouting()
{
    if (RequireRuntime() == nullptr)
        return;
    ApplyOutputRouting();
    GetAudioManager().RerouteOutputsTo(*this);
}

void AudioMixer::ApplyMuteSolo()
{
    if (MixerAudioDisabled() || m_Constant == nullptr || m_Runtime == nullptr)
        return;
    const AudioMixerConstant& constant = *m_Constant;
    const uint32_t count = constant.groups.size();
    bool anySolo = false;
    for (uint32_t g = 0; g < count; ++g)
        anySolo = anySolo || constant.groups[g].solo;
    for (uint32_t g = 0; g < count; ++g)
    {
        // Up the parents; the walk is bounded by the group count (the runtime refused cycles).
        bool soloed = false;
        bool muted = false;
        int32_t at = static_cast<int32_t>(g);
        for (uint32_t steps = 0; at >= 0 && static_cast<uint32_t>(at) < count && steps <= count; ++steps)
        {
            const GroupConstant& group = constant.groups[static_cast<uint32_t>(at)];
            soloed = soloed || group.solo;
            muted = muted || group.mute;
            at = group.parentConstantIndex;
        }
        const bool silenced = anySolo ? !soloed : muted;
        AudioMixerRuntime::SetGroupSilenced(constant, *m_Runtime, g, silenced);
    }
    if (AudioMixerGroup* output = m_OutputGroup.Get())
        if (AudioMixer* mixer = output->GetAudioMixer(); mixer != nullptr && mixer != this)
            mixer->UpdateRouting();
    UpdateRouting();
}

float AudioMixer::GetSuspendPowerThreshold() const
{
    // 10^(dB / 10) is the decibel conversion of twice the level.
    return m_EnableSuspend ? FastDecibelToLinear(2.0f * m_SuspendThreshold) : 0.0f;
}

void AudioMixer::Update(float timeStep)
{
    AudioMixerMemory* runtime = RequireRuntime();
    if (runtime == nullptr)
        return;
    AudioManager& manager = GetAudioManager();
    AudioMixerRuntime::Update(*m_Constant, *runtime, manager.GetFMODSystem(), timeStep, GetSuspendPowerThreshold());
}

bool AudioMixer::AddRecordingSink(AudioMixerGroup* group, float* buffer, int32_t capacity, bool muteOutput)
{
    // A sink must be able to hold what it is said to hold.
    if (group == nullptr || capacity < 0 || (buffer == nullptr && capacity != 0))
        return false;
    const PPtr<AudioMixerGroup> handle(group);
    AudioMixerRecordingSink* sink = nullptr;
    for (AudioMixerRecordingSink* entry : m_RecordingSinks)
        if (entry->group == handle)
            sink = entry;
    if (sink == nullptr)
    {
        sink = MORIX_NEW(AudioMixerRecordingSink, GetMemoryLabel());
        sink->group = handle;
        m_RecordingSinks.push_back(sink);
    }
    sink->buffer = buffer;
    sink->capacity = capacity;
    sink->muteOutput = muteOutput;
    sink->written = 0;
    return true;
}

void AudioMixer::ReleaseSinkDSP(AudioMixerRecordingSink& sink)
{
    if (sink.dsp == nullptr)
        return;
    if (const FMOD_RESULT result = sink.dsp->release(); result != FMOD_OK)
        LogMixerCallError(result, __LINE__, "sink->m_DSP->release()");
    sink.dsp = nullptr;
}

void AudioMixer::ConnectRecordingSinks()
{
    if (MixerAudioDisabled() || !EnsureRuntime())
    {
        MORIX_LOG_ERROR("%s", kMixerNotInitialized);
        return;
    }
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    for (size_t i = 0; i < m_RecordingSinks.size();)
    {
        AudioMixerRecordingSink* sink = m_RecordingSinks[i];
        if (sink->buffer == nullptr)
        {
            // Not renewed since the last render: its unit goes and the last entry takes its place.
            ReleaseSinkDSP(*sink);
            MORIX_DELETE(sink, GetMemoryLabel());
            m_RecordingSinks[i] = m_RecordingSinks.back();
            m_RecordingSinks.pop_back();
            continue;
        }
        if (sink->dsp == nullptr)
        {
            AudioMixerGroup* group = sink->group.Get();
            FMOD::ChannelGroup* outputGroup =
                group != nullptr ? GetAudioMixerGroupChannelGroup(*m_Constant, *m_Runtime, group->GetGroupID()) : nullptr;
            sink->dsp = AudioEffectDefinition::CreateDSP(CaptureDefinition(), system, nullptr, nullptr, sink);
            if (sink->dsp != nullptr && outputGroup != nullptr)
            {
                if (const FMOD_RESULT result = outputGroup->addDSP(sink->dsp, nullptr); result != FMOD_OK)
                    LogMixerCallError(result, __LINE__, "outputGroup->addDSP(sink->m_DSP, NULL)");
            }
        }
        ++i;
    }
}

void AudioMixer::ClearRecordingSinkBuffers()
{
    for (AudioMixerRecordingSink* sink : m_RecordingSinks)
    {
        sink->buffer = nullptr;
        sink->capacity = 0;
        sink->written = 0;
    }
}

void AudioMixer::ReleaseRecordingSinks()
{
    for (AudioMixerRecordingSink* sink : m_RecordingSinks)
    {
        ReleaseSinkDSP(*sink);
        MORIX_DELETE(sink, GetMemoryLabel());
    }
    m_RecordingSinks.clear();
}

void AudioMixer::UnloadRuntime()
{
    if (m_Runtime == nullptr)
        return;
    ReleaseRecordingSinks();
    AudioMixerRuntime::Destroy(m_Runtime, *m_Constant, GetAudioManager().GetFMODSystem(), m_Allocator);
    m_Runtime = nullptr;
}

void AudioMixer::Unload()
{
    UnloadRuntime();
    if (m_Constant != nullptr)
        AudioMixerRuntime::FreeConstant(m_Constant, m_Allocator);
    m_Constant = nullptr;
    m_ConstantRefused = false;
    GetAudioManager().UnloadMixersRoutedInto(*this);
}

void AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    UnloadRuntime();
    if (m_Constant != nullptr && m_Constant != constant)
        AudioMixerRuntime::FreeConstant(m_Constant, m_Allocator);
    m_Constant = constant;
    m_ConstantRefused = false;
}

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioMixerGroup);

AudioMixer* AudioMixerGroup::GetAudioMixer() const { return m_AudioMixer.Get(); }

void AudioMixerGroup::SetAudioMixer(AudioMixer* mixer) { m_AudioMixer = mixer; }

FMOD::ChannelGroup* AudioMixerGroup::GetChannelGroup() const
{
    AudioMixer* mixer = GetAudioMixer();
    return mixer != nullptr ? mixer->GetGroupChannelGroup(m_GroupID) : nullptr;
}

bool AudioMixerGroup::AddRecordingSink(float* buffer, int32_t capacity, bool muteOutput)
{
    AudioMixer* mixer = GetAudioMixer();
    return mixer != nullptr && mixer->AddRecordingSink(this, buffer, capacity, muteOutput);
}

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioMixerSnapshot);

AudioMixer* AudioMixerSnapshot::GetAudioMixer() const { return m_AudioMixer.Get(); }

void AudioMixerSnapshot::SetAudioMixer(AudioMixer* mixer) { m_AudioMixer = mixer; }

void AudioMixerSnapshot::TransitionTo(float time)
{
    if (AudioMixer* mixer = GetAudioMixer())
        mixer->TransitionToSnapshot(this, time);
}

void RegisterClass_AudioMixer()
{
    RegisterClass<AudioMixer>({.className = "AudioMixer", .module = "Audio", .classID = 240, .base = &NamedObject::s_TypeRecord});
}
} // namespace morix
