// AudioSource: starting, pausing, resuming, scheduling and stopping its channels, the one-shots,
// a script filter played as the generator of a source without a clip, positions and pitch.
#include "Modules/Audio/Public/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Textures/MoviePlayback.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioScriptCache.h"
#include "Modules/Audio/Public/VideoAudioProvider.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
namespace
{
// Software mixing, 3D, normal looping: how a script filter plays as a generator.
constexpr FMOD_MODE kSourceGeneratorChannelMode = 0x52;

// A count of samples from a double: NaN and values at or below 0 give 0, values past the
// 64-bit range the largest count.
uint64_t SourceTicksFromDouble(double ticks)
{
    // The negated test also catches NaN, for which a plain comparison with 0 would be false and
    // let it reach the cast.
    if (!(ticks > 0.0))
        return 0;
    // The bound is 2 to the power 64. The largest 64-bit count has no exact double, and casting a
    // value from this bound upward is undefined.
    if (ticks >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(ticks);
}

// The sample clock the given seconds after the manager's paused-clock ticks (NaN as 0 seconds).
uint64_t ScheduledSourceTicks(double time)
{
    const AudioManager& manager = GetAudioManager();
    const double seconds = std::isnan(time) ? 0.0 : time;
    // With 48000 paused ticks, a rate of 48000 and a time of 0.5, the result is 72000. A negative
    // time reaches back before the paused clock, but not below 0.
    return SourceTicksFromDouble(static_cast<double>(manager.GetPausedTicks()) +
                                 static_cast<double>(manager.GetOutputSampleRate()) * seconds);
}

// Fractions are cut off, so 2.9 gives 2. NaN and negative input give 0, and values from 4294967295
// upward give the largest count, which keeps the cast defined.
uint32_t SourceSamplesFromDouble(double samples)
{
    if (!(samples > 0.0))
        return 0;
    if (samples >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<uint32_t>(samples);
}

float ClampSourceSetting(float value, float minimum, float maximum)
{
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

// The engine keeps the 64-bit clock as two 32-bit halves. The high half is widened before the
// shift, since shifting a 32-bit value by 32 is undefined.
uint64_t ReadSourceDelay(SoundChannelInstance& channel, FMOD_DELAYTYPE type)
{
    uint32_t high = 0, low = 0;
    MORIX_AUDIO_SOURCE_CHECK(channel.getDelay(type, &high, &low));
    return (static_cast<uint64_t>(high) << 32) | low;
}

// Splits the clock the way ReadSourceDelay joins it: 0x100000005 is written as high 1 and low 5.
void WriteSourceDelay(SoundChannelInstance& channel, FMOD_DELAYTYPE type, uint64_t clock)
{
    MORIX_AUDIO_SOURCE_CHECK(channel.setDelay(type, static_cast<uint32_t>(clock >> 32), static_cast<uint32_t>(clock)));
}

// A missing object or transform places the source at the origin.
Vector3f SourceTransformPosition(const GameObject* gameObject)
{
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}
} // namespace

// The one-shot records are freed without stopping their channels; CleanupBeforeDestroy has stopped
// them if groups stood. ReleaseGroupsAndDSPs clears the decoder pointer after deleting its data,
// so it is not deleted twice.
AudioSource::~AudioSource()
{
    FreeOneShots(false);
    m_ExtensionProperties.clear();
    m_ExtensionProperties.shrink_to_fit();
    if (m_AmbisonicData != nullptr)
        MORIX_DELETE(m_AmbisonicData, kMemAudio);
}

AudioClip* AudioSource::GetClip() const { return m_AudioClip.Get(); }

size_t AudioSource::GetOneShotCount() const { return m_OneShots.Count(); }

// Appends to the caller's array and leaves out one-shots whose channel no longer has an instance.
void AudioSource::GetOneShotChannels(dynamic_array<SoundChannelInstance*>& channels) const
{
    for (const AudioRegistryNode* node = m_OneShots.Front(); node != nullptr; node = node->next)
        if (SoundChannelInstance* instance = static_cast<OneShot*>(node->owner)->channel.GetInstance())
            channels.push_back(instance);
}

void AudioSource::FreeOneShots(bool stopChannels)
{
    m_OneShots.ForEach<OneShot>([&](OneShot* shot) {
        if (stopChannels && shot->channel.IsValid())
            shot->channel->Stop();
        // The node is a member of the record, so it must leave the list before the record is
        // deleted.
        shot->node.Unlink();
        MORIX_DELETE(shot, kMemAudio);
    });
}

void AudioSource::InvokeOnPlay()
{
    const AudioScriptCache* cache = GetAudioScriptCache();
    // Tested before the managed object is fetched, so none is created when no script method is
    // there to receive the call.
    if (cache == nullptr || cache->audioSourcePlay == nullptr)
        return;
    InvokeOnAudioSourcePlay(GetOrCreateManagedObject(this));
}

// Undoes both links made by PlayGenerator: the filter forgets the source, and the source forgets
// the unit. The unit is not released. With m_PlayingDSP null, ApplyEffectChain treats it as an
// ordinary filter again.
void AudioSource::DetachPlayingDSP()
{
    if (m_PlayingDSP == nullptr)
        return;
    MORIX_AUDIO_SOURCE_CHECK(m_PlayingDSP->remove());
    void* userData = nullptr;
    if (m_PlayingDSP->getUserData(&userData) == FMOD_OK && userData != nullptr)
        static_cast<AudioCustomFilter*>(userData)->m_PlayingSource = nullptr;
    m_PlayingDSP = nullptr;
}

// The result tells Play whether to go on, not whether a channel exists. No filter at all, or a
// first filter that cannot generate sound, returns true with m_Channel left empty, and Play still
// reaches InvokeOnPlay. False makes Play return at once.
bool AudioSource::PlayGenerator()
{
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    if (!GetFilterDSPs(dsps, true))
        return true;
    FMOD::DSP* first = dsps[0];
    void* userData = nullptr;
    // User data on the unit is what marks a custom filter, and it points to that filter. Only the
    // first unit in component order is considered.
    if (first->getUserData(&userData) != FMOD_OK || userData == nullptr)
    {
        MORIX_LOG_WARNING("Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (%s).",
                          GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "");
        return true;
    }
    AudioCustomFilter* filter = static_cast<AudioCustomFilter*>(userData);
    if (filter->m_OwnerListener != nullptr)
    {
        MORIX_LOG_WARNING_OBJECT(
            GetInstanceID(),
            "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated "
            "separately, the custom script DSP filter components may only be used by either the AudioSource or AudioListener at a time. "
            "In this case it was attached to the AudioListener first, so it remains connected to this.");
        return false;
    }
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    filter->m_PlayingSource = this;
    m_PlayingDSP = first;
    // SetupGroups has already put the unit into the wet group's chain. It has to leave that place
    // before it can feed a channel.
    MORIX_AUDIO_SOURCE_CHECK(first->remove());
    FMOD::Channel* fmodChannel = nullptr;
    // Starts paused, so that Play can set the group, volume and other parameters before anything
    // is heard.
    const FMOD_RESULT result = system->playDSP(FMOD_CHANNEL_FREE, first, true, &fmodChannel);
    if (result != FMOD_OK || fmodChannel == nullptr)
    {
        // Nothing plays the unit: the filter goes back to the chain at the next placement.
        filter->m_PlayingSource = nullptr;
        m_PlayingDSP = nullptr;
        if (result == FMOD_ERR_CHANNEL_ALLOC)
            MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Ran out of virtual channels. Sound will not be played.");
        else
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
        return false;
    }
    MORIX_AUDIO_SOURCE_CHECK(fmodChannel->setMode(kSourceGeneratorChannelMode));
    int32_t rate = 0;
    MORIX_AUDIO_SOURCE_CHECK(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr));
    // A generator has no clip to give a frequency, so the channel runs at the mixer's own rate and
    // needs no resampling at normal pitch.
    MORIX_AUDIO_SOURCE_CHECK(fmodChannel->setFrequency(static_cast<float>(rate)));
    SoundChannelInstance* instance = MORIX_NEW(SoundChannelInstance, kMemAudio, SoundHandle(), true);
    instance->SetFMODChannel(fmodChannel);
    m_Channel = SoundChannel(instance->GetRecord());
    return true;
}

// Resumes a paused channel or starts a new one. A new channel is set up completely before
// SchedulePendingSource receives it with the start time.
void AudioSource::Play(double time)
{
    AudioManager& manager = GetAudioManager();
    if (manager.IsAudioDisabled())
        return;
    if (!IsAddedToManager())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Can not play a disabled audio source");
        return;
    }
    if (std::isnan(time))
        time = 0.0;
    AudioClip* clip = GetClip();
    if (clip != nullptr && clip->m_Ambisonic && m_Spatialize)
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(),
                                 "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance "
                                 "attenuation, and SetSpatializerFloat script calls may not work as expected.");
    // Must come before any channel is placed, since it creates the dry group that channels are put
    // into.
    SetupGroups();
    if (clip != nullptr && clip->GetSoundLoadState() != SoundHandleShared::kLoaded)
        clip->LoadAudioData();

    // A live channel is either paused and resumed below, or playing and stopped so that the sound
    // starts afresh.
    if (m_Channel.IsValid())
    {
        MORIX_AUDIO_SOURCE_CHECK(m_Channel->setChannelGroup(m_DryGroup));
        if (m_Channel->m_Paused)
        {
            // Play resumes a paused source where it stands.
            ApplySettings();
            ApplyParametersToChannel(*m_Channel.GetInstance(), false);
            m_UserPaused = false;
            // Only the user pause has ended. If the manager or listener pause still applies, the
            // channel stays silent until that ends as well.
            ApplyPauseState();
            // A resume ignores the time argument and does not send the play notification again.
            return;
        }
        m_PendingPlayOnAwake = false;
        // Cleared so that a later pause does not shift delays on the new channel that were only
        // set on the old one.
        m_HasScheduledStart = false;
        m_HasScheduledEnd = false;
        m_Channel->Stop();
        m_Channel = SoundChannel();
        // The generator unit must be let go before PlayGenerator looks for one again, or the
        // filter would keep its link to the stopped play.
        DetachPlayingDSP();
        ReleaseFiltersIfIdle(false);
    }
    // A channel that ended by itself is dropped here.
    m_Channel = SoundChannel();

    if (clip == nullptr)
    {
        if (!PlayGenerator())
            return;
    }
    else
    {
        m_Channel = clip->CreateChannel(true, 0);
        if (m_Channel.IsValid())
            ++clip->m_PlayCount;
        // A movie's clip plays a sound of its own over the movie's queue, on a channel the movie
        // keeps (it pauses, loops and stops it with the picture).
        if (MoviePlayback* movie = clip->GetMovieIfAttached())
        {
            if (m_Channel.IsValid())
                m_Channel->Stop();
            m_Channel = SoundChannel();
            SoundHandle sound = clip->CreateSound();
            if (sound.IsValid())
            {
                m_Channel = sound.CreateChannel(true);
                if (m_Channel.IsValid())
                    movie->SetAudioChannel(m_Channel.GetInstance()->GetRecord());
            }
        }
    }

    if (m_Channel.IsValid())
    {
        SoundChannelInstance& channel = *m_Channel.GetInstance();
        MORIX_AUDIO_SOURCE_CHECK(channel.setChannelGroup(m_DryGroup));
        if (clip != nullptr && clip->m_Ambisonic)
            SetupAmbisonicDecoder(channel);
        // On a restart ReleaseFiltersIfIdle may have taken out the units that SetupGroups placed,
        // so they are put back before the sound starts.
        if (m_WetGroup != nullptr)
            ApplyEffectChain();
        ApplySettings();
        ApplyParametersToChannel(channel, false);
        m_UserPaused = false;
        // A generator has no sound to take a position in.
        if (m_PlayingDSP == nullptr)
            MORIX_AUDIO_SOURCE_CHECK(channel.SetPositionPCM(m_StoredPositionPCM));
        manager.SchedulePendingSource(*this, time);
    }
    InvokeOnPlay();
}

// Each call gets its own record and channel and leaves m_Channel alone, so several one-shots can
// overlap with each other and with the main sound.
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    AudioManager& manager = GetAudioManager();
    if (manager.IsAudioDisabled())
        return;
    if (!IsAddedToManager())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Can not play a disabled audio source");
        return;
    }
    if (clip.m_Ambisonic && m_Spatialize)
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(),
                                 "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance "
                                 "attenuation, and SetSpatializerFloat script calls will not work as expected.");
    SetupGroups();
    if (clip.GetSoundLoadState() != SoundHandleShared::kLoaded)
        clip.LoadAudioData();

    OneShot* shot = MORIX_NEW(OneShot, kMemAudio);
    shot->source = this;
    shot->channel = clip.CreateChannel(true, 0);
    // Without a channel the record is dropped before it enters the list, where it would make
    // IsPlaying report a sound that never began.
    if (!shot->channel.IsValid())
    {
        MORIX_DELETE(shot, kMemAudio);
        return;
    }
    ++clip.m_PlayCount;
    SoundChannelInstance& channel = *shot->channel.GetInstance();
    channel.m_ChannelFlags |= 1u;
    // Stored before UpdateVolume, so that the first volume pushed already contains the scale.
    channel.m_OneShotVolumeScale = volumeScale;
    channel.UpdateVolume();
    // A looping one-shot would never end, and its record is freed only after its channel is gone.
    MORIX_AUDIO_SOURCE_CHECK(channel.SetLoop(false));
    if (clip.m_Ambisonic)
        SetupAmbisonicDecoder(channel);
    if (m_WetGroup != nullptr)
        ApplyEffectChain();
    MORIX_AUDIO_SOURCE_CHECK(channel.setChannelGroup(m_DryGroup));
    const Vector3f position = SourceTransformPosition(GetGameObjectPtr());
    const FMOD_VECTOR fmodPosition = {position.x, position.y, position.z};
    // Set while the channel is still held, so that its first samples already come from the
    // source's position.
    MORIX_AUDIO_SOURCE_CHECK(channel.set3DAttributes(&fmodPosition, nullptr));

    // In the list before the pause state is worked out, so that the walk over all one-shots
    // further down includes this one.
    m_OneShots.PushFront(shot->node);
    ApplySettings();
    // No warning here, because ApplySettings has just tested the same pitch and warned if it was
    // refused.
    if (AcceptsPitch(m_Pitch, false))
        PushPitchTo(&channel);
    ApplyParametersToChannel(channel, true);
    manager.AddActiveSource(*this);
    // The other channels are in the state the pauses gave them unless the user pause ends here
    // or a pause ended without reaching this source.
    const bool wasUserPaused = m_UserPaused;
    const uint64_t pauseClock = m_PauseClock;
    m_UserPaused = false;
    // This call may set or clear m_PauseClock, so comparing it with the saved value shows whether
    // a pause began or ended. If it was 1000 and the pause is over, it is now 0 and all channels
    // need the new state.
    const bool paused = UpdatePauseClock();
    if (wasUserPaused || pauseClock != m_PauseClock)
    {
        ApplyPausedTo(m_Channel.GetInstance(), paused);
        m_OneShots.ForEach<OneShot>([&](OneShot* other) { ApplyPausedTo(other->channel.GetInstance(), paused); });
    }
    else
        ApplyPausedTo(&channel, paused);
    InvokeOnPlay();
}

// With stopOneShots false the one-shots play on, and because their list is not empty
// ReleaseFiltersIfIdle leaves the filter units in place for them.
void AudioSource::Stop(bool stopOneShots)
{
    m_PendingPlayOnAwake = false;
    m_HasScheduledStart = false;
    m_HasScheduledEnd = false;
    if (m_Channel.IsValid())
        m_Channel->Stop();
    m_Channel = SoundChannel();
    if (stopOneShots)
        FreeOneShots(true);
    // Comes after the channel has stopped, so the generator is not pulled away from a channel that
    // still plays it.
    DetachPlayingDSP();
    ReleaseFiltersIfIdle(false);
}

void AudioSource::Pause()
{
    m_UserPaused = true;
    ApplyPauseState();
}

// Clears only the user's own pause. During a manager or listener pause the channels stay paused,
// and ApplyPauseState starts them when it next runs after that pause.
void AudioSource::UnPause()
{
    m_UserPaused = false;
    ApplyPauseState();
}

bool AudioSource::IsGlobalOrListenerPaused() const { return GetAudioManager().IsPausedFor(m_IgnoreListenerPause); }

// A start at clock 96000 shifted by 24000 becomes 120000. Only delays marked as scheduled are
// moved, and only on the main channel.
void AudioSource::ShiftScheduledDelays(uint64_t shift)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    if (m_HasScheduledStart)
        WriteSourceDelay(*channel, FMOD_DELAYTYPE_DSPCLOCK_START, ReadSourceDelay(*channel, FMOD_DELAYTYPE_DSPCLOCK_START) + shift);
    if (m_HasScheduledEnd)
        WriteSourceDelay(*channel, FMOD_DELAYTYPE_DSPCLOCK_END, ReadSourceDelay(*channel, FMOD_DELAYTYPE_DSPCLOCK_END) + shift);
}

// Returns whether the channels should be paused. An m_PauseClock of 0 means that no manager or
// listener pause is being timed; the user pause is never timed and so never shifts a schedule.
bool AudioSource::UpdatePauseClock()
{
    AudioManager& manager = GetAudioManager();
    if (IsGlobalOrListenerPaused())
    {
        // Only the first call during a pause records the clock. Overwriting it later would make
        // the measured pause too short.
        if (m_PauseClock == 0)
            m_PauseClock = manager.GetDSPClock();
        return true;
    }
    if (m_PauseClock != 0)
    {
        // Scheduled starts and ends move on by the time the pause held them.
        const uint64_t clock = manager.GetDSPClock();
        // A pause from clock 1000 to 5000 shifts the delays by 4000. The comparison keeps the
        // unsigned subtraction from wrapping round.
        if ((m_HasScheduledStart || m_HasScheduledEnd) && clock > m_PauseClock)
            ShiftScheduledDelays(clock - m_PauseClock);
        m_PauseClock = 0;
    }
    return m_UserPaused;
}

void AudioSource::ApplyPausedTo(SoundChannelInstance* channel, bool paused)
{
    // A channel already in that state is left alone: each push takes the mixer's lock.
    if (channel == nullptr || channel->m_Paused == paused)
        return;
    channel->m_Paused = paused;
    channel->UpdatePauseState();
}

void AudioSource::ApplyPauseState()
{
    // Worked out once, before any channel is touched, so that scheduled delays are moved before
    // the channels run again.
    const bool paused = UpdatePauseClock();
    ApplyPausedTo(m_Channel.GetInstance(), paused);
    m_OneShots.ForEach<OneShot>([&](OneShot* shot) { ApplyPausedTo(shot->channel.GetInstance(), paused); });
}

// Hands the engine's result to the caller instead of logging it. m_HasScheduledStart is not set,
// so a start given only here is not moved on by a pause.
FMOD_RESULT AudioSource::SetStartDelay(uint64_t dspClock)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    return channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(dspClock >> 32), static_cast<uint32_t>(dspClock));
}

bool AudioSource::IsPlaying() const
{
    // A source still waiting to be started, or one with one-shots, counts as playing unless the
    // user paused it. A manager or listener pause does not change this answer, but it does make
    // the main channel below count as not playing.
    if (!m_UserPaused && (m_PendingNode.IsIn(GetAudioManager().GetPendingSources()) || !m_OneShots.IsEmpty()))
        return true;
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr || channel->m_Paused)
        return false;
    bool playing = false;
    if (channel->isPlaying(&playing) == FMOD_OK && playing)
        return true;
    // Still waiting in the sound layer for its engine channel.
    return channel->IsPending();
}

// Clips are compared by instance ID, with 0 for none. Setting the same clip again leaves playback
// alone; a different one also ends the one-shots.
void AudioSource::SetClip(AudioClip* clip)
{
    const InstanceID id = clip != nullptr ? clip->GetInstanceID() : 0;
    if (id == m_AudioClip.GetInstanceID())
        return;
    Stop(true);
    m_AudioClip.SetInstanceID(id);
}

// Needs a live channel, so a call before Play has no effect. The flag is what lets
// ShiftScheduledDelays move this start on after a pause.
void AudioSource::SetScheduledStartTime(double time)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    m_HasScheduledStart = true;
    WriteSourceDelay(*channel, FMOD_DELAYTYPE_DSPCLOCK_START, ScheduledSourceTicks(time));
}

void AudioSource::SetScheduledEndTime(double time)
{
    SoundChannelInstance* channel = m_Channel.GetInstance();
    if (channel == nullptr)
        return;
    // Kept apart from the start flag, because either time can be scheduled without the other.
    m_HasScheduledEnd = true;
    WriteSourceDelay(*channel, FMOD_DELAYTYPE_DSPCLOCK_END, ScheduledSourceTicks(time));
}

// Prefers the live position and falls back on the stored one when there is no channel or it cannot
// report.
uint32_t AudioSource::GetTimeSamples() const
{
    uint32_t position = 0;
    if (SoundChannelInstance* channel = m_Channel.GetInstance(); channel != nullptr && channel->GetPositionPCM(&position) == FMOD_OK)
        return position;
    return m_StoredPositionPCM;
}

// A live channel moves at once. The value is also stored, so that the next Play of a clip begins
// there; stopping does not reset it.
void AudioSource::SetTimeSamples(uint32_t position)
{
    if (SoundChannelInstance* channel = m_Channel.GetInstance())
        MORIX_AUDIO_SOURCE_CHECK(channel->SetPositionPCM(position));
    m_StoredPositionPCM = position;
}

// Sample 66150 of a 44100 Hz clip gives 1.5 seconds. A frequency of 0 returns 0 instead of
// dividing by it.
float AudioSource::GetTime() const
{
    const AudioClip* clip = GetClip();
    if (clip == nullptr || clip->GetFrequency() == 0)
        return 0.0f;
    return static_cast<float>(GetTimeSamples()) / static_cast<float>(clip->GetFrequency());
}

void AudioSource::SetTime(float seconds)
{
    const AudioClip* clip = GetClip();
    // Multiplied as doubles, because a float product loses single samples above 16777216, which a
    // 44100 Hz clip passes after a little over six minutes.
    const double samples = clip != nullptr ? static_cast<double>(seconds) * clip->GetFrequency() : 0.0;
    SetTimeSamples(SourceSamplesFromDouble(samples));
}

// The refusal text doubles as the result, so the warning and the answer cannot disagree. A
// negative pitch is accepted if there is no clip, or if the clip is uncompressed or decompressed
// on load.
bool AudioSource::AcceptsPitch(float pitch, bool warn) const
{
    const char* refusal = nullptr;
    if (std::isinf(pitch))
        refusal = "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!";
    else if (std::isnan(pitch))
        refusal = "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!";
    else if (const AudioClip* clip = GetClip();
             clip != nullptr && pitch < 0.0f && clip->GetCompressionFormat() != 0 && clip->m_LoadType != kAudioClipDecompressOnLoad)
        refusal = "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips which "
                  "are stored in an uncompressed format or will be decompressed at load time.";
    if (refusal != nullptr && warn)
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "%s", refusal);
    return refusal == nullptr;
}

void AudioSource::PushPitchTo(SoundChannelInstance* channel) const
{
    // An unchanged pitch is not pushed again, which lets ApplySettings call this freely.
    if (channel == nullptr || channel->m_Pitch == m_Pitch)
        return;
    channel->m_Pitch = m_Pitch;
    channel->UpdatePitch();
}

// A refused value leaves the old pitch in force on all channels. For a movie clip -1 becomes 0 and
// 5 becomes 3 before the value is stored.
void AudioSource::SetPitch(float pitch)
{
    if (!AcceptsPitch(pitch, true))
        return;
    // A movie's sound follows its pictures: no reverse, at most three times as fast.
    if (const AudioClip* clip = GetClip(); clip != nullptr && clip->GetMovieIfAttached() != nullptr)
        pitch = std::clamp(pitch, 0.0f, 3.0f);
    m_Pitch = pitch;
    PushPitchTo(m_Channel.GetInstance());
    m_OneShots.ForEach<OneShot>([&](OneShot* shot) { PushPitchTo(shot->channel.GetInstance()); });
}

// Keeps one slot for each parameter of the selected decoder. If the count differs, all slots are
// reset to infinity, which marks a value nobody has set yet, and earlier settings are lost.
void AudioSource::EnsureAmbisonicData()
{
    if (m_AmbisonicData == nullptr)
        m_AmbisonicData = MORIX_NEW(AmbisonicDecoderData, kMemAudio, kMemAudio);
    const AudioEffectDefinition* definition = GetAudioManager().GetAmbisonicDecoderDefinition(kAudioEffectAmbisonicDecoder);
    if (definition != nullptr && definition->parameterCount != m_AmbisonicData->parameters.size())
    {
        m_AmbisonicData->parameters.clear();
        m_AmbisonicData->parameters.resize_initialized(definition->parameterCount, INFINITY);
    }
}

void AudioSource::SetupAmbisonicDecoder(SoundChannelInstance& channel)
{
    EnsureAmbisonicData();
    // A channel that already has a decoder keeps it, along with the values it was given.
    if (channel.m_AmbisonicDecoderDSP != nullptr)
        return;
    FMOD::DSP* decoder = channel.CreateAmbisonicDecoder(kAudioEffectAmbisonicDecoder, m_AmbisonicData);
    if (decoder == nullptr)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(),
                                 "Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be "
                                 "created successfully. Make sure an ambisonic decoder is selected in the audio settings.");
        return;
    }
    for (size_t i = 0; i < m_AmbisonicData->parameters.size(); ++i)
    {
        float& value = m_AmbisonicData->parameters[i];
        // Slots never set take over the decoder's own current value, while the others are written
        // to it. With slots of infinity and 0.5, the first is read from the decoder and the second
        // is pushed into it.
        if (std::isinf(value) && value > 0.0f)
        {
            float current = 0.0f;
            if (decoder->getParameter(static_cast<int32_t>(i), &current, nullptr, 0) == FMOD_OK)
                value = current;
        }
        else
            MORIX_AUDIO_SOURCE_CHECK(decoder->setParameter(static_cast<int32_t>(i), value));
    }
}

// The value is stored even if nothing is playing, and SetupAmbisonicDecoder passes it to decoders
// created later. An index outside the table is refused without storing anything.
bool AudioSource::SetAmbisonicDecoderFloat(int32_t index, float value)
{
    EnsureAmbisonicData();
    if (m_AmbisonicData == nullptr || index < 0 || static_cast<size_t>(index) >= m_AmbisonicData->parameters.size())
        return false;
    m_AmbisonicData->parameters[index] = value;
    bool written = true;
    // The loop goes on after a failure, so one channel that refuses the value does not keep it
    // from the others. Channels without a decoder do not count as failures.
    auto write = [&](SoundChannelInstance* channel) {
        if (channel != nullptr && channel->m_AmbisonicDecoderDSP != nullptr &&
            MORIX_AUDIO_SOURCE_CHECK(channel->m_AmbisonicDecoderDSP->setParameter(index, value)) != FMOD_OK)
            written = false;
    };
    write(m_Channel.GetInstance());
    m_OneShots.ForEach<OneShot>([&](OneShot* shot) { write(shot->channel.GetInstance()); });
    return written;
}

bool AudioSource::GetAmbisonicDecoderFloat(int32_t index, float& value) const
{
    if (m_AmbisonicData == nullptr || index < 0 || static_cast<size_t>(index) >= m_AmbisonicData->parameters.size())
        return false;
    const float stored = m_AmbisonicData->parameters[index];
    // Infinity means the value is still unknown, so the caller gets false and its variable is left
    // as it was.
    if (std::isinf(stored) && stored > 0.0f)
        return false;
    value = stored;
    return true;
}

// Brings the stored settings into range and pushes them to the engine. Routing comes first, and
// the parameter cache is computed last, once the fields are clamped.
void AudioSource::ApplySettings()
{
    if (m_DryGroup != nullptr && m_WetGroup != nullptr)
        ApplyOutputRouting();
    m_DopplerLevel = ClampSourceSetting(m_DopplerLevel, 0.0f, 5.0f);
    // The stored pitch again: every one-shot took it when it started or when it was set, so only
    // the main channel can lack it.
    if (AcceptsPitch(m_Pitch, true))
        PushPitchTo(m_Channel.GetInstance());
    m_Priority = m_Priority < 0 ? 0 : m_Priority > 256 ? 256 : m_Priority;
    // The minimum is corrected first because the maximum is measured against it: -2 and -1 become
    // 0 and 0.
    if (m_MinDistance < 0.0f)
        m_MinDistance = 0.0f;
    if (m_MaxDistance < m_MinDistance)
        m_MaxDistance = m_MinDistance;
    m_Pan2D = ClampSourceSetting(m_Pan2D, -1.0f, 1.0f);
    m_Volume = ClampSourceSetting(m_Volume, 0.0f, 1.0f);
    // The one-shots were unlooped when they started, and SetLoop keeps them so.
    if (m_Channel.IsValid())
        m_Channel->SetLoop(m_Loop);
    // The flag may have changed without SetSpatialize, or an earlier attempt may have failed.
    // While the two disagree, each call here tries the set-up again.
    if (m_Spatialize != (m_SpatializerDSP != nullptr))
    {
        SetupGroups();
        ++m_Cache.effectChainVersion;
    }
    ComputeParameterCache();
}

void AudioSource::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    // ApplySettings can create groups and a spatializer through SetupGroups, so a source outside
    // the manager only refreshes its cache, and only when it has a transform and there is a
    // listener.
    if (IsAddedToManager())
    {
        if ((static_cast<int32_t>(awakeMode) & (1 | 4 | 8)) != 0)
            m_Cache.position = SourceTransformPosition(GetGameObjectPtr());
        ApplySettings();
    }
    else if (GetGameObjectPtr() != nullptr && GetGameObjectPtr()->QueryTransform() != nullptr &&
             GetAudioManager().GetActiveListener() != nullptr)
        ComputeParameterCache();
    AudioBehaviour::AwakeFromLoad(awakeMode);
}

void AudioSource::CleanupBeforeDestroy()
{
    // Done first, because providers left in the list would make the ReleaseFiltersIfIdle call
    // below return early.
    DetachVideoAudioProviders();
    ReleaseFiltersIfIdle(false);
    // A source destroyed while its groups stand lets them go with its channels.
    if (m_DryGroup != nullptr || m_WetGroup != nullptr)
        ReleaseGroupsAndDSPs();
    // Covers a source without groups that ReleaseFiltersIfIdle still found in use and therefore
    // left in the active list.
    GetAudioManager().RemoveActiveSource(*this);
    AudioBehaviour::CleanupBeforeDestroy();
}

void AudioSource::AddToManager()
{
    // Video providers muted while the source was disabled play again through its new groups.
    if (!m_VideoProviders.IsEmpty())
    {
        // RemoveFromManager released the old groups, so new ones must exist before the providers'
        // channels can be placed in them.
        SetupGroups();
        m_VideoProviders.ForEach<VideoAudioProvider>([&](VideoAudioProvider* provider) {
            if (SoundChannelInstance* channel = provider->GetChannel().GetInstance())
            {
                MORIX_AUDIO_SOURCE_CHECK(channel->setChannelGroup(m_DryGroup));
                // Unmuted only after the move, so that nothing is heard through the wrong group.
                MORIX_AUDIO_SOURCE_CHECK(channel->setMute(false));
            }
        });
        if (m_WetGroup != nullptr)
            ApplyEffectChain();
        GetAudioManager().AddActiveSource(*this);
    }
    if (!m_PlayOnAwake || !IsPlayModeActive())
        return;
    AudioManager& manager = GetAudioManager();
    if (manager.GetActiveListener() != nullptr)
    {
        m_PendingPlayOnAwake = false;
        Play(0.0);
        return;
    }
    // Without a listener the play waits for the next update, which may find one.
    m_PendingPlayOnAwake = true;
    // Loading begins now, so that the data may be ready when the delayed play comes.
    if (AudioClip* clip = GetClip())
        clip->LoadAudioData();
    // Puts the waiting source among the active ones, so that Update can carry out the delayed
    // play.
    manager.AddActiveSource(*this);
}

void AudioSource::RemoveFromManager()
{
    // The video side keeps feeding its providers: they go quiet until the source is back.
    m_VideoProviders.ForEach<VideoAudioProvider>([&](VideoAudioProvider* provider) {
        if (SoundChannelInstance* channel = provider->GetChannel().GetInstance())
            MORIX_AUDIO_SOURCE_CHECK(channel->setMute(true));
    });
    // The providers were muted first, so they are already quiet when the groups that carry them go
    // away.
    Stop(true);
    ReleaseGroupsAndDSPs();
    // The muted providers are still in the list and would otherwise keep the source active while
    // it is disabled, hence true.
    ReleaseFiltersIfIdle(true);
}

void AudioSource::Update()
{
    if (m_PendingPlayOnAwake)
    {
        // Cleared before Play, so that an attempt that fails is not repeated on each update.
        m_PendingPlayOnAwake = false;
        ComputeParameterCache();
        Play(0.0);
        // Nothing started, for instance because there is neither a clip nor a filter to generate
        // sound, so the source leaves the active list.
        if (!IsPlaying())
        {
            GetAudioManager().RemoveActiveSource(*this);
            return;
        }
    }
    ResolveVelocityUpdateMode();
    // Only a source in the manager with the dynamic mode updates its parameters here. In the other
    // cases this walk just frees finished one-shots, without which the list would never empty and
    // the source would keep counting as playing.
    if (m_VelocityUpdateMode == kAudioVelocityUpdateDynamic && IsAddedToManager())
        UpdateParameters();
    else
        // One-shots whose channel has ended.
        m_OneShots.ForEach<OneShot>([](OneShot* shot) {
            // A paused one-shot still has a valid channel, so it is kept and can resume.
            if (shot->channel.IsValid())
                return;
            shot->node.Unlink();
            MORIX_DELETE(shot, kMemAudio);
        });
}
} // namespace morix
