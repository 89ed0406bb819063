// AudioSource: its two channel groups, where they hang, and the units of its game object's
// filters and its spatializer on them.
#include "Modules/Audio/Public/AudioSource.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
// Gives an audio source two nested channel groups, the dry one inside the wet one, and hangs them
// under a mixer group or one of the manager's groups. SetupGroups creates what is missing and
// makes or releases the spatializer; ApplyOutputRouting then sets the parents and ends in
// ApplyEffectChain, which puts the filter units and the spatializer back in order. The setters
// store their flag first and reroute only once both groups exist, because SetupGroups reads the
// flags later anyway. ReleaseGroupsAndDSPs ends the channels before it takes down the units and
// groups. LogAudioSourceCallError hands each result back, so a failed engine call is logged and
// the caller can still test it.
FMOD_RESULT LogAudioSourceCallError(FMOD_RESULT result, int line, const char* call)
{
    if (result != FMOD_OK)
        MORIX_LOG_ERROR("%s(%d) : Error executing %s (%s)", "Modules/Audio/Public/AudioSource", line, call, FMOD_ErrorString(result));
    return result;
}

namespace
{
// A failed query leaves the parent null, which differs from the wanted group, so
// ApplyOutputRouting attaches the group again.
FMOD::ChannelGroup* SourceGroupParent(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    MORIX_AUDIO_SOURCE_CHECK(group->getParentGroup(&parent));
    return parent;
}
} // namespace

AudioMixerGroup* AudioSource::ResolveOutputGroup() const { return m_OutputGroup.Get(); }

AudioMixer* AudioSource::GetOutputMixer() const
{
    AudioMixerGroup* group = ResolveOutputGroup();
    return group != nullptr ? group->GetAudioMixer() : nullptr;
}

// A mixer group wins if it has a channel group at the moment; otherwise the two listener flags
// choose among four manager groups. Bypassing listener effects while still obeying the volume
// gives the NoFXUseVolume group, for example. The result can be null, which ApplyOutputRouting
// tests for.
FMOD::ChannelGroup* AudioSource::GetOutputTarget() const
{
    if (AudioMixerGroup* group = ResolveOutputGroup())
        if (FMOD::ChannelGroup* target = group->GetChannelGroup())
            return target;
    const AudioManager& manager = GetAudioManager();
    if (m_BypassListenerEffects)
        return m_IgnoreListenerVolume ? manager.GetChannelGroupNoFXIgnoreVolume() : manager.GetChannelGroupNoFXUseVolume();
    return m_IgnoreListenerVolume ? manager.GetChannelGroupFXIgnoreVolume() : manager.GetChannelGroupFXUseVolume();
}

// Can be called again at any time: existing groups and a matching spatializer are kept.
// ApplySettings and SetSpatialize rely on this to bring the unit into line with m_Spatialize.
void AudioSource::SetupGroups()
{
    AudioManager& manager = GetAudioManager();
    FMOD::System* system = manager.GetFMODSystem();
    if (system == nullptr)
        return;
    if (m_DryGroup == nullptr)
        MORIX_AUDIO_SOURCE_CHECK(system->createChannelGroup("ASrcDryGroup", &m_DryGroup));
    if (m_WetGroup == nullptr)
        MORIX_AUDIO_SOURCE_CHECK(system->createChannelGroup("ASrcWetGroup", &m_WetGroup));

    if (!m_Spatialize)
    {
        // The pointer leads into a block owned by the unit, so it is dropped before the unit is
        // released.
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP != nullptr)
        {
            MORIX_AUDIO_SOURCE_CHECK(m_SpatializerDSP->release());
            m_SpatializerDSP = nullptr;
        }
    }
    else if (m_SpatializerDSP == nullptr && manager.HasSpatializerPlugin())
    {
        if (const AudioEffectDefinition* definition = manager.GetSpatializerDefinition())
        {
            m_SpatializerDSP = AudioEffectDefinition::CreateDSP(*definition, system, nullptr, nullptr, this);
            if (m_SpatializerDSP == nullptr)
                MORIX_LOG_WARNING_OBJECT(GetInstanceID(),
                                         "Audio source failed to initialize audio spatializer. Please check that the project "
                                         "audio settings and make sure that the selected spatializer is compatible with the "
                                         "target.");
            else
            {
                // The instance owns the block it reads; the source writes into it.
                void* userData = nullptr;
                if (m_SpatializerDSP->getUserData(&userData) == FMOD_OK && userData != nullptr)
                    m_SpatializerData = static_cast<SpatializerData*>(static_cast<AudioEffectState*>(userData)->spatializerData);
                // Places the new unit even if ApplyOutputRouting later stops early for want of an
                // output target.
                if (m_WetGroup != nullptr)
                    ApplyEffectChain();
            }
        }
        else
            MORIX_LOG_WARNING_OBJECT(GetInstanceID(),
                                     "Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio "
                                     "project settings, but the associated plugin was not found or initialized properly. Please make sure "
                                     "that the selected spatializer is compatible with the target.");
    }

    if (m_DryGroup != nullptr && m_WetGroup != nullptr)
        ApplyOutputRouting();

    if (AudioMixerGroup* group = ResolveOutputGroup())
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixer->WakeOutputChain();
}

// The usual nesting is target, wet group, dry group. Only a parent that differs is changed, so
// repeated calls do not rehang groups that already stand right.
void AudioSource::ApplyOutputRouting()
{
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    FMOD::ChannelGroup* target = GetOutputTarget();
    if (target == nullptr)
        return;
    // With effects bypassed the dry group hangs straight under the target, so its sound never
    // passes the filter units on the wet group.
    if (m_BypassEffects)
    {
        if (SourceGroupParent(m_DryGroup) != target)
            MORIX_AUDIO_SOURCE_CHECK(target->addGroup(m_DryGroup));
    }
    else if (SourceGroupParent(m_DryGroup) != m_WetGroup)
        MORIX_AUDIO_SOURCE_CHECK(m_WetGroup->addGroup(m_DryGroup));
    // The wet group stays under the target during a bypass too, so ending the bypass only has to
    // move the dry group.
    if (SourceGroupParent(m_WetGroup) != target)
        MORIX_AUDIO_SOURCE_CHECK(target->addGroup(m_WetGroup));
    // Needed even if no parent changed, since the bypass flag also decides where the spatializer
    // sits and whether the filters are active.
    ApplyEffectChain();
}

// Takes each unit out and adds it again, so repeated calls neither stack units nor keep an
// outdated order. Filters A and B followed by a spatializer on the wet group run as A, B,
// spatializer.
void AudioSource::ApplyEffectChain()
{
    if (m_WetGroup == nullptr)
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    GetFilterDSPs(dsps, true);
    // Each unit goes in right below the group's head, so the last one added runs last.
    for (FMOD::DSP* dsp : dsps)
    {
        // This unit is the sound generator of the main channel. Removing it here would cut the
        // channel off from its source.
        if (dsp == m_PlayingDSP)
            continue;
        MORIX_AUDIO_SOURCE_CHECK(dsp->remove());
        MORIX_AUDIO_SOURCE_CHECK(m_WetGroup->addDSP(dsp, nullptr));
    }
    if (m_SpatializerDSP != nullptr)
    {
        MORIX_AUDIO_SOURCE_CHECK(m_SpatializerDSP->remove());
        // The spatializer goes on the wet group only if it must follow the filters and they are in
        // use. During a bypass the dry group no longer feeds the wet one, so a unit placed there
        // would miss the sound.
        FMOD::ChannelGroup* group = (m_BypassEffects || !m_SpatializePostEffects) ? m_DryGroup : m_WetGroup;
        if (group != nullptr)
            MORIX_AUDIO_SOURCE_CHECK(group->addDSP(m_SpatializerDSP, nullptr));
    }
    // Puts the active state back in step with m_EffectsVirtualised after the units were placed
    // again.
    SetEffectsActive(!m_EffectsVirtualised);
}

// The spatializer follows the argument alone, while filters also need the bypass to be off. A
// bypassed source can therefore still be spatialized.
void AudioSource::SetEffectsActive(bool active)
{
    if (m_SpatializerDSP != nullptr)
        MORIX_AUDIO_SOURCE_CHECK(m_SpatializerDSP->setActive(active));
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(AudioFilter::GetStaticTypeRecord()))
            continue;
        if (FMOD::DSP* dsp = static_cast<AudioFilter*>(component)->GetOrCreateDSP())
            MORIX_AUDIO_SOURCE_CHECK(dsp->setActive(active && !m_BypassEffects));
    }
}

// Appends in component order, which ApplyEffectChain turns into processing order. PlayGenerator
// depends on that order too, as it takes the first entry.
bool AudioSource::GetFilterDSPs(dynamic_array<FMOD::DSP*>& dsps, bool create)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (FMOD::DSP* dsp = GetFilterComponentDSP(*component, create))
            dsps.push_back(dsp);
    }
    return !dsps.empty();
}

// The source counts as idle without a main channel, one-shots or, unless told to ignore them,
// video providers. Units are only removed from the graph, not released, so the next
// ApplyEffectChain can put them back.
void AudioSource::ReleaseFiltersIfIdle(bool ignoreProviders)
{
    if (m_Channel.IsValid() || !m_OneShots.IsEmpty() || (!ignoreProviders && !m_VideoProviders.IsEmpty()))
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    GetFilterDSPs(dsps, false);
    for (FMOD::DSP* dsp : dsps)
        MORIX_AUDIO_SOURCE_CHECK(dsp->remove());
    GetAudioManager().RemoveActiveSource(*this);
}

void AudioSource::ReleaseGroupsAndDSPs()
{
    // Channels and one-shots end first, because they play through the groups and can use the
    // decoder data freed below.
    Stop(true);
    if (GameObject* gameObject = GetGameObjectPtr())
        ReleaseFilterDSPsOf(*gameObject);
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
    {
        MORIX_AUDIO_SOURCE_CHECK(m_SpatializerDSP->release());
        m_SpatializerDSP = nullptr;
    }
    if (m_AmbisonicData != nullptr)
    {
        MORIX_DELETE(m_AmbisonicData, kMemAudio);
        m_AmbisonicData = nullptr;
    }
    if (m_DryGroup != nullptr)
    {
        MORIX_AUDIO_SOURCE_CHECK(m_DryGroup->release());
        m_DryGroup = nullptr;
    }
    if (m_WetGroup != nullptr)
    {
        MORIX_AUDIO_SOURCE_CHECK(m_WetGroup->release());
        m_WetGroup = nullptr;
    }
}

// The value is not compared with the old one, so setting it again also repeats the placement of
// the units.
void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    if (m_DryGroup != nullptr && m_WetGroup != nullptr)
        ApplyOutputRouting();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    if (m_DryGroup != nullptr && m_WetGroup != nullptr)
        ApplyOutputRouting();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    if (m_DryGroup != nullptr && m_WetGroup != nullptr)
        ApplyOutputRouting();
}

// The flag matters only while GetOutputTarget falls back to the manager's groups; a mixer group
// with a channel group takes precedence.
void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (m_IgnoreListenerVolume == ignore)
        return;
    m_IgnoreListenerVolume = ignore;
    if (m_DryGroup != nullptr && m_WetGroup != nullptr)
        ApplyOutputRouting();
}

void AudioSource::SetOutputAudioMixerGroup(InstanceID group)
{
    if (m_OutputGroup.GetInstanceID() == group)
        return;
    m_OutputGroup.SetInstanceID(group);
    if (m_DryGroup != nullptr && m_WetGroup != nullptr)
        ApplyOutputRouting();
}

// Two questions decide: did the flag change, and does the unit match it. If the flag is already
// true but no unit could be made, a second call with true finds no change but a mismatch, and so
// tries SetupGroups again.
void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = m_Spatialize != spatialize;
    m_Spatialize = spatialize;
    const bool agrees = m_Spatialize == (m_SpatializerDSP != nullptr);
    if (!changed && agrees)
        return;
    if (!agrees)
        SetupGroups();
    // The version tells the per-frame update that the spatializer set-up changed.
    ++m_Cache.effectChainVersion;
}

// Without a unit there is nothing to place, and the version rises only on a real change. With a
// unit the chain is rebuilt and the version rises on each call.
void AudioSource::SetSpatializePostEffects(bool post)
{
    const bool changed = m_SpatializePostEffects != post;
    m_SpatializePostEffects = post;
    if (m_SpatializerDSP == nullptr)
    {
        if (changed)
            ++m_Cache.effectChainVersion;
        return;
    }
    if (m_WetGroup != nullptr)
        ApplyEffectChain();
    ++m_Cache.effectChainVersion;
}

// False means either that there is no spatializer or that the engine refused the parameter.
bool AudioSource::SetSpatializerFloat(int32_t index, float value)
{
    return m_SpatializerDSP != nullptr && MORIX_AUDIO_SOURCE_CHECK(m_SpatializerDSP->setParameter(index, value)) == FMOD_OK;
}

bool AudioSource::GetSpatializerFloat(int32_t index, float& value) const
{
    return m_SpatializerDSP != nullptr && MORIX_AUDIO_SOURCE_CHECK(m_SpatializerDSP->getParameter(index, &value, nullptr, 0)) == FMOD_OK;
}

// Reads the dry group, ahead of the filter units on the wet group. A source without groups yields
// zeros, so the caller does not read stale buffer contents.
void AudioSource::GetOutputData(float* samples, int32_t count, int32_t channel) const
{
    if (samples == nullptr || count <= 0)
        return;
    if (m_DryGroup == nullptr)
    {
        std::fill(samples, samples + count, 0.0f);
        return;
    }
    MORIX_AUDIO_SOURCE_CHECK(m_DryGroup->getWaveData(samples, count, channel));
}

void AudioSource::GetSpectrumData(float* samples, int32_t count, int32_t channel, FMOD_DSP_FFT_WINDOW window) const
{
    if (samples == nullptr || count <= 0)
        return;
    // No group means nothing has been set up to play, and the spectrum of silence is all zeros.
    if (m_DryGroup == nullptr)
    {
        std::fill(samples, samples + count, 0.0f);
        return;
    }
    MORIX_AUDIO_SOURCE_CHECK(m_DryGroup->getSpectrum(samples, count, channel, window));
}
} // namespace morix
