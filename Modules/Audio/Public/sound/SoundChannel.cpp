/*
 * Buffers playback settings for a sound until an FMOD channel exists, then sends them to it and
 * forwards later calls directly. SoundChannel is a counted handle on a record that points to a
 * SoundChannelInstance; the instance clears the record's target when it is destroyed, so handles
 * may outlive it. Create makes an instance without a channel, setters fill m_Parameters,
 * SetFMODChannel binds the channel and flushes the buffer, and Update retries a seek that is still
 * flagged. An instance ends through Stop or FMOD's end callback, and both lead to
 * DestroySoundChannelInstance. The setters and getters expect the main thread.
 */
#include "Modules/Audio/Public/sound/SoundChannel.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

namespace morix
{
// ---- Handle -------------------------------------------------------------------------------

SoundChannel::SoundChannel(SoundChannelRecord* record) : m_Record(record)
{
    // A non-null handle holds one count on the record, taken here and given back in the
    // destructor. The copy constructor delegates here, so a copy takes its own count.
    if (m_Record != nullptr)
        m_Record->Retain();
}

SoundChannel::SoundChannel(const SoundChannel& other) : SoundChannel(other.m_Record) {}

SoundChannel::~SoundChannel()
{
    if (m_Record != nullptr)
        m_Record->Release();
}

SoundChannel& SoundChannel::operator=(const SoundChannel& other)
{
    // Retaining the new record before releasing the old one keeps self-assignment correct. If this
    // handle holds the last count, it goes 1, 2, 1; releasing first would reach 0 before the
    // record is retained again.
    if (other.m_Record != nullptr)
        other.m_Record->Retain();
    SoundChannelRecord* old = m_Record;
    m_Record = other.m_Record;
    if (old != nullptr)
        old->Release();
    return *this;
}

SoundChannel SoundChannel::Create(SoundHandle sound, bool paused)
{
    SoundCheckMainThread(kSoundSignatureChannelCreate);
    // The instance keeps its own reference to the record, so dropping the returned handle does not
    // end it. A null allocation gives a default handle.
    SoundChannelInstance* instance = MORIX_NEW(SoundChannelInstance, kMemAudio, sound, paused);
    return instance != nullptr ? SoundChannel(instance->GetRecord()) : SoundChannel();
}

SoundChannelInstance* SoundChannel::operator->() const
{
    SoundCheckMainThread(kSoundSignatureChannelArrow);
    return GetInstance();
}

// Frees with the same memory label that Create allocates with. Stop and the end callback both end
// here, so a raw instance pointer must not be used after either.
void DestroySoundChannelInstance(SoundChannelInstance* instance) { MORIX_DELETE(instance, kMemAudio); }

// ---- Instance -----------------------------------------------------------------------------

SoundChannelInstance::SoundChannelInstance(SoundHandle sound, bool paused) : m_SoundHandle(sound), m_Paused(paused)
{
    // Clears the flags before a setter can run, so nothing counts as buffered until it has been
    // set.
    m_Parameters.Reset();
    // FMOD hands back a plain void pointer from a channel. The tag lets FMODChannelCallback
    // recognise this record before it casts object to an instance.
    m_UserData.tag = SoundChannelUserDataTag();
    m_UserData.object = this;
    m_UserData.text = kSoundChannelUserDataText;
    // The list nodes lie inside the instance and owner leads from a node back to it, so they have
    // to leave their lists before the memory is freed. The destructor does that.
    m_SoundLink.owner = this;
    m_PendingLink.owner = this;
    m_ManagerLink.owner = this;
    m_Record = MORIX_NEW(SoundChannelRecord, kMemAudio, this);
    SoundCheckMainThread(kSoundSignatureChannelInstanceConstruct);
    // Without a manager the instance is simply not listed; the destructor calls RemoveFromList on
    // the node either way.
    if (SoundManager* manager = GetSoundManager())
        manager->GetChannels().PushBack(m_ManagerLink);
}

SoundChannelInstance::~SoundChannelInstance()
{
    SoundCheckMainThread(kSoundSignatureChannelInstanceDestruct);
    // Already null after Stop or ReleaseAmbisonicDecoder, which both reset the pointer, so the DSP
    // is not released twice.
    if (m_AmbisonicDecoderDSP != nullptr)
    {
        m_AmbisonicDecoderDSP->release();
        m_AmbisonicDecoderDSP = nullptr;
    }
    m_SoundLink.RemoveFromList();
    m_PendingLink.RemoveFromList();
    m_ManagerLink.RemoveFromList();
    // Has to run before m_SoundHandle is released below, since both calls take that handle.
    if (IsStreamedFromResource(m_SoundHandle))
        ReleaseOwnerClipHandle(m_SoundHandle);
    // The target is cleared before the instance's own count is dropped: remaining handles keep the
    // record alive and must not reach freed memory through it.
    m_Record->ClearTarget();
    m_Record->Release();
    m_Record = nullptr;
    m_SoundHandle.Release();
}

void SoundChannelInstance::SetFMODChannel(FMOD::Channel* channel)
{
    SoundCheckMainThread(kSoundSignatureChannelSetFMODChannel);
    m_FMODChannel = channel;
    // Null only detaches the channel. The buffer and the decoder are kept, and setters go back to
    // buffering.
    if (channel == nullptr)
        return;
    FMOD::Channel* fmodchannel = channel;
    // A decoder created before the channel existed could not be attached then, so it is added now.
    if (m_AmbisonicDecoderDSP != nullptr)
        fmodchannel->addDSP(m_AmbisonicDecoderDSP, nullptr);
    // FMOD keeps this address, not a copy of the record, so the instance must stay alive while the
    // channel can call back. The user data is set before the callback, which would otherwise find
    // null and ignore the event.
    MORIX_SOUND_CHANNEL_CHECK(fmodchannel->setUserData(&m_UserData), "fmodchannel->setUserData(&m_UserData)");
    MORIX_SOUND_CHANNEL_CHECK(fmodchannel->setCallback(&FMODChannelCallback), "fmodchannel->setCallback(FMODChannelCallback)");
    // UpdatePitch multiplies by this base rate, so it is read before ApplyBufferedParameters runs.
    // Read afterwards, it would already contain the pitch and doppler factors.
    MORIX_SOUND_CHANNEL_CHECK(fmodchannel->getFrequency(&m_BaseFrequency), "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    SoundCheckMainThread(kSoundSignatureChannelApplyBufferedParameters);
    if (m_FMODChannel == nullptr)
        return;
    // Volume, pitch and pause have no flags in the buffer; they are worked out from members on
    // each call. Pause is sent last, so a channel handed over paused starts only once the other
    // settings are in place.
    m_Parameters.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume()
{
    SoundCheckMainThread(kSoundSignatureChannelUpdateVolume);
    if (m_FMODChannel == nullptr)
        return;
    // Bit 0 of m_ChannelFlags brings in the one-shot scale. With m_Volume 0.5, m_PlayableVolume
    // 0.8 and a scale of 0.5 the channel gets 0.4 when the bit is clear and 0.2 when it is set.
    float mixVolume = m_Volume * m_PlayableVolume;
    if ((m_ChannelFlags & 1u) != 0)
        mixVolume *= m_OneShotVolumeScale;
    MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setVolume(mixVolume), "m_FMODChannel->setVolume(mixVolume)");
}

void SoundChannelInstance::UpdatePitch()
{
    SoundCheckMainThread(kSoundSignatureChannelUpdatePitch);
    if (m_FMODChannel == nullptr)
        return;
    // FMOD takes an absolute frequency in Hz, so the factors scale the base rate: m_Pitch 1.5,
    // m_DopplerPitch 1 and a base of 44100 give 66150.
    MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency),
                              "m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency)");
}

void SoundChannelInstance::UpdatePauseState()
{
    SoundCheckMainThread(kSoundSignatureChannelUpdatePauseState);
    if (m_FMODChannel == nullptr)
        return;
    // Two independent pause requests: the channel runs only when neither is set, so clearing one
    // does not resume a sound the other still holds.
    const bool paused = m_Paused || m_PlayablePaused;
    MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setPaused(paused), "m_FMODChannel->setPaused(paused)");
}

void SoundChannelInstance::Update()
{
    SoundCheckMainThread(kSoundSignatureChannelUpdate);
    // A refused seek leaves the flag set for the next call. Success clears it; otherwise the next
    // Update would pull playback back to the same position.
    if (m_FMODChannel != nullptr && m_Parameters.flags.position_pcm)
        if (m_FMODChannel->setPosition(m_Parameters.position_pcm, FMOD_TIMEUNIT_PCM) == FMOD_OK)
            m_Parameters.flags.position_pcm = 0;
}

void SoundChannelInstance::Stop()
{
    SoundCheckMainThread(kSoundSignatureChannelStop);
    // Reset to null because the destructor runs later within this same call and would release the
    // DSP again.
    if (m_AmbisonicDecoderDSP != nullptr)
    {
        m_AmbisonicDecoderDSP->release();
        m_AmbisonicDecoderDSP = nullptr;
    }
    if (m_FMODChannel != nullptr)
    {
        // The end callback runs inside stop and destroys this instance.
        MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->stop(), "m_FMODChannel->stop()");
        // No member may be touched after the stop, and falling through would delete the instance a
        // second time.
        return;
    }
    // Without a channel no end callback will come, so the instance is deleted directly.
    DestroySoundChannelInstance(this);
}

FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    SoundCheckMainThread(kSoundSignatureChannelCallback);
    FMOD::Channel* fmodchannel = reinterpret_cast<FMOD::Channel*>(channel);
    if (fmodchannel == nullptr)
        return FMOD_OK;
    void* userData = nullptr;
    if (MORIX_SOUND_CHANNEL_CHECK(fmodchannel->getUserData(&userData), "fmodchannel->getUserData((void**)&userData)") != FMOD_OK ||
        userData == nullptr)
        return FMOD_OK;
    const SoundUserDataRecord* record = static_cast<const SoundUserDataRecord*>(userData);
    // Foreign or empty user data is left alone: without a matching tag, object could be some other
    // type and the cast below would be wrong.
    if (record->tag != SoundChannelUserDataTag() || record->object == nullptr)
        return FMOD_OK;
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END)
        return FMOD_OK;
    // The user data points into the instance, so it is cleared before the delete. An event raised
    // later then finds null and returns early above instead of reading freed memory.
    MORIX_SOUND_CHANNEL_CHECK(fmodchannel->setUserData(nullptr), "fmodchannel->setUserData(NULL)");
    DestroySoundChannelInstance(static_cast<SoundChannelInstance*>(record->object));
    return FMOD_OK;
}

// Sends the channel its own current cone orientation again, once for each change of revision; a
// repeated revision returns at once.
void SoundChannelInstance::Set3DSettingsRevision(int32_t revision)
{
    if (revision == m_3DSettingsRevision)
        return;
    if (m_FMODChannel != nullptr)
    {
        FMOD_VECTOR vec = {0.0f, 0.0f, 0.0f};
        // Without a readable orientation there is nothing to set back.
        if (MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->get3DConeOrientation(&vec), "m_FMODChannel->get3DConeOrientation(&vec)") == FMOD_OK)
            MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->set3DConeOrientation(&vec), "m_FMODChannel->set3DConeOrientation(&vec)");
    }
    // Stored even without a channel or after a failed read, so the same revision is not tried
    // again.
    m_3DSettingsRevision = revision;
}

FMOD::DSP* SoundChannelInstance::CreateAmbisonicDecoder(int32_t kindFlags, void* effectUserData)
{
    const AudioEffectDefinition* definition = FindSoundLayerAmbisonicDecoder(kindFlags);
    // An existing decoder is kept whatever kindFlags asks for; to get another kind,
    // ReleaseAmbisonicDecoder has to be called first. The definition is used only for creation, so
    // a missing one gives null only when there is no decoder yet.
    if (m_AmbisonicDecoderDSP == nullptr)
    {
        if (definition == nullptr)
            return nullptr;
        m_AmbisonicDecoderDSP = AudioEffectDefinition::CreateDSP(*definition, GetSoundLayerSystem(), nullptr, nullptr, effectUserData);
        if (m_AmbisonicDecoderDSP == nullptr)
            return nullptr;
    }
    // Without a channel the DSP waits in the member until SetFMODChannel attaches it.
    if (m_FMODChannel != nullptr)
        m_FMODChannel->addDSP(m_AmbisonicDecoderDSP, nullptr);
    return m_AmbisonicDecoderDSP;
}

void SoundChannelInstance::ReleaseAmbisonicDecoder()
{
    if (m_AmbisonicDecoderDSP != nullptr)
        m_AmbisonicDecoderDSP->release();
    // The null pointer lets a later CreateAmbisonicDecoder build a new DSP and keeps the
    // destructor from releasing this one again.
    m_AmbisonicDecoderDSP = nullptr;
}

// ---- Buffer -------------------------------------------------------------------------------

void SoundChannelInstance::ParameterBuffer::Reset() { std::memset(this, 0, sizeof(*this)); }

void SoundChannelInstance::ParameterBuffer::Apply(FMOD::Channel* channel)
{
    SoundCheckMainThread(kSoundSignatureBufferApply);
    // m_Pending gates the whole buffer: a setter that raises its own flag must raise this one too,
    // or Apply skips the value.
    if (!flags.m_Pending || channel == nullptr)
        return;
    // Cleared up front, so a second Apply with no setter call in between does nothing.
    flags.m_Pending = 0;
    if (flags.mute)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->setMute(mute), "channel->setMute(mute)");
        flags.mute = 0;
    }
    if (flags.callback)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->setCallback(callback), "channel->setCallback(callback)");
        flags.callback = 0;
    }
    if (flags.loop)
    {
        channel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
        flags.loop = 0;
    }
    if (flags.position_pcm)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM),
                                  "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
        flags.position_pcm = 0;
    }
    if (flags.group)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->setChannelGroup(group), "channel->setChannelGroup(group)");
        flags.group = 0;
    }
    if (flags.priority)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->setPriority(priority), "channel->setPriority(priority)");
        flags.priority = 0;
    }
    if (flags.reverbproperties)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->setReverbProperties(&reverbproperties), "channel->setReverbProperties(&reverbproperties)");
        flags.reverbproperties = 0;
    }
    struct DelayStep
    {
        FMOD_DELAYTYPE type;
        const char* text;
    };
    // Each entry pairs a delay type with the text given to the check macro, so that the loop can
    // name the exact call.
    static const DelayStep kDelays[] = {
        {FMOD_DELAYTYPE_DSPCLOCK_START, "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, delayhi[FMOD_DELAYTYPE_DSPCLOCK_START], "
                                        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_START])"},
        {FMOD_DELAYTYPE_DSPCLOCK_END,
         "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, delayhi[FMOD_DELAYTYPE_DSPCLOCK_END], delaylo[FMOD_DELAYTYPE_DSPCLOCK_END])"},
        {FMOD_DELAYTYPE_DSPCLOCK_PAUSE, "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, delayhi[FMOD_DELAYTYPE_DSPCLOCK_PAUSE], "
                                        "delaylo[FMOD_DELAYTYPE_DSPCLOCK_PAUSE])"},
    };
    for (const DelayStep& step : kDelays)
    {
        // flags.delayhi and flags.delaylo are bit masks indexed by delay type, not single flags:
        // type 2 is 1 << 2 = 4. setDelay sets and clears both masks together, so testing the high
        // one is enough.
        const uint32_t bit = 1u << step.type;
        if ((flags.delayhi & bit) == 0)
            continue;
        MORIX_SOUND_CHANNEL_CHECK(channel->setDelay(step.type, delayhi[step.type], delaylo[step.type]), step.text);
        flags.delayhi &= ~bit;
        flags.delaylo &= ~bit;
    }
    if (flags.pan)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->setPan(pan), "channel->setPan(pan)");
        flags.pan = 0;
    }
    if (flags.pos)
    {
        // FMOD takes position and velocity in one call, so the pos flag triggers both and the vel
        // flag is cleared along with it.
        MORIX_SOUND_CHANNEL_CHECK(channel->set3DAttributes(&pos, &vel), "channel->set3DAttributes(&pos, &vel)");
        flags.pos = 0;
        flags.vel = 0;
    }
    if (flags.orientation)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->set3DConeOrientation(&orientation), "channel->set3DConeOrientation(&orientation)");
        flags.orientation = 0;
    }
    if (flags.insideconeangle)
    {
        // One call carries all three cone values, so the inside angle's flag stands for the group.
        // The distance pair below works the same way through minDist.
        MORIX_SOUND_CHANNEL_CHECK(channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume),
                                  "channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
        flags.insideconeangle = 0;
        flags.outsideconeangle = 0;
        flags.outsidevolume = 0;
    }
    if (flags.minDist)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->set3DMinMaxDistance(minDist, maxDist), "channel->set3DMinMaxDistance(minDist, maxDist)");
        flags.minDist = 0;
        flags.maxDist = 0;
    }
    if (flags.panlevel)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->set3DPanLevel(panlevel), "channel->set3DPanLevel(panlevel)");
        flags.panlevel = 0;
    }
    if (flags.spread)
    {
        MORIX_SOUND_CHANNEL_CHECK(channel->set3DSpread(spread), "channel->set3DSpread(spread)");
        flags.spread = 0;
    }
}

// The setters' rule: the value is stored by the caller; without a channel its flag and
// m_Pending are set (true: buffered); with one its flag is cleared and the call is made.
#define MORIX_BUFFER_OR_SEND(flagField)                                                                                                    \
    do                                                                                                                                     \
    {                                                                                                                                      \
        if (m_FMODChannel == nullptr)                                                                                                      \
        {                                                                                                                                  \
            m_Parameters.flags.flagField = 1;                                                                                              \
            m_Parameters.flags.m_Pending = 1;                                                                                              \
            return FMOD_OK;                                                                                                                \
        }                                                                                                                                  \
        m_Parameters.flags.flagField = 0;                                                                                                  \
    } while (false)

FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    SoundCheckMainThread(kSoundSignatureSet3DAttributes);
    // Either pointer may be null, which leaves that stored vector and its flag as they were. The
    // flag takes the result of the comparison: 1 when buffering, 0 when the call goes straight to
    // FMOD.
    if (pos != nullptr)
    {
        m_Parameters.pos = *pos;
        m_Parameters.flags.pos = m_FMODChannel == nullptr;
    }
    if (vel != nullptr)
    {
        m_Parameters.vel = *vel;
        m_Parameters.flags.vel = m_FMODChannel == nullptr;
    }
    if (m_FMODChannel == nullptr)
    {
        // Two null pointers store nothing, so they do not mark the buffer as pending.
        if (pos != nullptr || vel != nullptr)
            m_Parameters.flags.m_Pending = 1;
        return FMOD_OK;
    }
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->set3DAttributes(pos, vel), "m_FMODChannel->set3DAttributes(pos, vel)");
}

FMOD_RESULT SoundChannelInstance::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    SoundCheckMainThread(kSoundSignatureSet3DConeOrientation);
    // Null stores nothing and raises no flag, yet with a channel it is still passed to FMOD.
    // MORIX_BUFFER_OR_SEND would not fit here, as it would flag a null orientation as buffered.
    if (orientation != nullptr)
    {
        m_Parameters.orientation = *orientation;
        if (m_FMODChannel == nullptr)
        {
            m_Parameters.flags.orientation = 1;
            m_Parameters.flags.m_Pending = 1;
        }
        else
            m_Parameters.flags.orientation = 0;
    }
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->set3DConeOrientation(orientation), "m_FMODChannel->set3DConeOrientation(orientation)");
}

FMOD_RESULT SoundChannelInstance::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    SoundCheckMainThread(kSoundSignatureGet3DConeOrientation);
    // The stored value is written first, so the caller has an answer without a channel. With one,
    // FMOD is then asked to fill the same vector with the live value.
    if (orientation != nullptr)
        *orientation = m_Parameters.orientation;
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->get3DConeOrientation(orientation), "m_FMODChannel->get3DConeOrientation(orientation)");
}

FMOD_RESULT SoundChannelInstance::set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume)
{
    SoundCheckMainThread(kSoundSignatureSet3DConeSettings);
    m_Parameters.insideconeangle = insideconeangle;
    m_Parameters.outsideconeangle = outsideconeangle;
    m_Parameters.outsidevolume = outsidevolume;
    // These two flags are set by hand because MORIX_BUFFER_OR_SEND handles a single flag and
    // returns from this method when there is no channel. Code placed after the macro runs only
    // with a channel.
    const uint32_t pending = m_FMODChannel == nullptr ? 1u : 0u;
    m_Parameters.flags.outsideconeangle = pending;
    m_Parameters.flags.outsidevolume = pending;
    MORIX_BUFFER_OR_SEND(insideconeangle);
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume),
                                     "m_FMODChannel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume)");
}

FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float minDist, float maxDist)
{
    SoundCheckMainThread(kSoundSignatureSet3DMinMaxDistance);
    m_Parameters.minDist = minDist;
    m_Parameters.maxDist = maxDist;
    // Has to stand before the macro, which may return from the method.
    m_Parameters.flags.maxDist = m_FMODChannel == nullptr ? 1u : 0u;
    MORIX_BUFFER_OR_SEND(minDist);
    // The stored fields keep the caller's values; only the arguments sent are limited. The minimum
    // is corrected first because the maximum is compared with it: (-2, -5) is sent as (0, 0) and
    // (5, 3) as (5, 5).
    minDist = std::max(minDist, 0.0f);
    maxDist = std::max(maxDist, minDist);
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->set3DMinMaxDistance(minDist, maxDist),
                                     "m_FMODChannel->set3DMinMaxDistance(minDist, maxDist)");
}

FMOD_RESULT SoundChannelInstance::set3DPanLevel(float panlevel)
{
    SoundCheckMainThread(kSoundSignatureSet3DPanLevel);
    m_Parameters.panlevel = panlevel;
    MORIX_BUFFER_OR_SEND(panlevel);
    // Limits only what is sent, as the raw value is already stored: 1.5 goes out as 1 and -0.5 as
    // 0.
    panlevel = std::clamp(panlevel, 0.0f, 1.0f);
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->set3DPanLevel(panlevel), "m_FMODChannel->set3DPanLevel(panlevel)");
}

FMOD_RESULT SoundChannelInstance::set3DSpread(float spread)
{
    SoundCheckMainThread(kSoundSignatureSet3DSpread);
    m_Parameters.spread = spread;
    MORIX_BUFFER_OR_SEND(spread);
    // The spread is an angle in degrees, so 400 is sent as 360 and a negative value as 0.
    spread = std::clamp(spread, 0.0f, 360.0f);
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->set3DSpread(spread), "m_FMODChannel->set3DSpread(spread)");
}

FMOD_RESULT SoundChannelInstance::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    SoundCheckMainThread(kSoundSignatureSetCallback);
    m_Parameters.callback = callback;
    MORIX_BUFFER_OR_SEND(callback);
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setCallback(callback), "m_FMODChannel->setCallback(callback)");
}

FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup* group)
{
    SoundCheckMainThread(kSoundSignatureSetChannelGroup);
    // Only the pointer is kept, so a buffered group must stay alive until Apply hands it to the
    // channel.
    m_Parameters.group = group;
    MORIX_BUFFER_OR_SEND(group);
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setChannelGroup(group), "m_FMODChannel->setChannelGroup(group)");
}

FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo)
{
    SoundCheckMainThread(kSoundSignatureSetDelay);
    // The buffer holds types 0 to 3 only.
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    m_Parameters.delayhi[delaytype] = delayhi;
    m_Parameters.delaylo[delaytype] = delaylo;
    // The high and low words belong together, so both masks get the same bit: type 3 gives 1 << 3
    // = 8. Setting it with |= keeps delays of other types pending.
    const uint32_t bit = 1u << delaytype;
    if (m_FMODChannel == nullptr)
    {
        m_Parameters.flags.delayhi |= bit;
        m_Parameters.flags.delaylo |= bit;
        m_Parameters.flags.m_Pending = 1;
        return FMOD_OK;
    }
    m_Parameters.flags.delayhi &= ~bit;
    m_Parameters.flags.delaylo &= ~bit;
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setDelay(delaytype, delayhi, delaylo),
                                     "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo)
{
    SoundCheckMainThread(kSoundSignatureGetDelay);
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    // Answers from the buffer even when there is a channel, because setDelay records the value
    // there in both cases. A type that has not been set reads 0 from Reset. Either output may be
    // null.
    if (delayhi != nullptr)
        *delayhi = m_Parameters.delayhi[delaytype];
    if (delaylo != nullptr)
        *delaylo = m_Parameters.delaylo[delaytype];
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::setMute(bool mute)
{
    SoundCheckMainThread(kSoundSignatureSetMute);
    // The value is recorded even when it goes straight to FMOD. In that case the macro clears the
    // flag, so a later Apply does not send it a second time.
    m_Parameters.mute = mute;
    MORIX_BUFFER_OR_SEND(mute);
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setMute(mute), "m_FMODChannel->setMute(mute)");
}

FMOD_RESULT SoundChannelInstance::setPan(float pan)
{
    SoundCheckMainThread(kSoundSignatureSetPan);
    m_Parameters.pan = pan;
    MORIX_BUFFER_OR_SEND(pan);
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setPan(pan), "m_FMODChannel->setPan(pan)");
}

FMOD_RESULT SoundChannelInstance::setPriority(int priority)
{
    SoundCheckMainThread(kSoundSignatureSetPriority);
    m_Parameters.priority = priority;
    MORIX_BUFFER_OR_SEND(priority);
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setPriority(priority), "m_FMODChannel->setPriority(priority)");
}

FMOD_RESULT SoundChannelInstance::setReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    SoundCheckMainThread(kSoundSignatureSetReverbProperties);
    // The struct is copied, so the caller's own may go away after the call. Null raises no flag
    // and, without a channel, has no effect.
    if (reverbproperties != nullptr)
    {
        m_Parameters.reverbproperties = *reverbproperties;
        if (m_FMODChannel == nullptr)
        {
            m_Parameters.flags.reverbproperties = 1;
            m_Parameters.flags.m_Pending = 1;
        }
        else
            m_Parameters.flags.reverbproperties = 0;
    }
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setReverbProperties(reverbproperties),
                                     "m_FMODChannel->setReverbProperties(reverbproperties)");
}

FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties)
{
    SoundCheckMainThread(kSoundSignatureGetReverbProperties);
    // Works like get3DConeOrientation: the stored properties first, then FMOD's own when there is
    // a channel.
    if (reverbproperties != nullptr)
        *reverbproperties = m_Parameters.reverbproperties;
    if (m_FMODChannel == nullptr)
        return FMOD_OK;
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->getReverbProperties(reverbproperties),
                                     "m_FMODChannel->getReverbProperties(reverbproperties)");
}

FMOD_RESULT SoundChannelInstance::isPlaying(bool* playing)
{
    SoundCheckMainThread(kSoundSignatureIsPlaying);
    // Before a channel exists nothing can be heard, so this reports false while isVirtual reports
    // true; both return FMOD_OK.
    if (m_FMODChannel == nullptr)
    {
        if (playing != nullptr)
            *playing = false;
        return FMOD_OK;
    }
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->isPlaying(playing), "m_FMODChannel->isPlaying(playing)");
}

FMOD_RESULT SoundChannelInstance::isVirtual(bool* isVirtual)
{
    SoundCheckMainThread(kSoundSignatureIsVirtual);
    if (m_FMODChannel == nullptr)
    {
        if (isVirtual != nullptr)
            *isVirtual = true;
        return FMOD_OK;
    }
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->isVirtual(isVirtual), "m_FMODChannel->isVirtual(isVirtual)");
}

FMOD_RESULT SoundChannelInstance::GetPositionPCM(uint32_t* position_pcm)
{
    SoundCheckMainThread(kSoundSignatureGetPositionPCM);
    if (m_FMODChannel == nullptr)
    {
        // Gives the position asked for so far, or 0 if none was set. Once there is a channel
        // FMOD's own position is reported, even while a seek still waits for Update.
        if (position_pcm != nullptr)
            *position_pcm = m_Parameters.position_pcm;
        return FMOD_OK;
    }
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM),
                                     "m_FMODChannel->getPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
}

FMOD_RESULT SoundChannelInstance::GetPositionMS(uint32_t* position_ms)
{
    SoundCheckMainThread(kSoundSignatureGetPositionMS);
    if (m_FMODChannel != nullptr)
        return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS),
                                         "m_FMODChannel->getPosition(position_ms, FMOD_TIMEUNIT_MS)");
    uint32_t result = 0;
    FMOD_RESULT code = FMOD_OK;
    // With no buffered seek the sound would begin at its start, so the answer is 0 with FMOD_OK.
    if (m_Parameters.flags.position_pcm)
    {
        const float frequency = m_SoundHandle.IsValid() ? m_SoundHandle->GetFrequency() : 0.0f;
        // Samples times 1000 over Hz gives milliseconds, with the fraction cut off: 22050 at 44100
        // Hz is 500, and 100 is 2. An invalid handle or an unknown rate gives a frequency of 0,
        // which must not be divided by; the caller then gets 0 and FMOD_ERR_NOTREADY.
        if (frequency != 0.0f)
            result = static_cast<uint32_t>(static_cast<float>(m_Parameters.position_pcm) * 1000.0f / frequency);
        else
            code = FMOD_ERR_NOTREADY;
    }
    if (position_ms != nullptr)
        *position_ms = result;
    return code;
}

FMOD_RESULT SoundChannelInstance::SetPositionPCM(uint32_t position_pcm)
{
    SoundCheckMainThread(kSoundSignatureSetPositionPCM);
    m_Parameters.position_pcm = position_pcm;
    // With a channel the macro clears the flag, so an earlier seek still waiting for Update gives
    // way to this one.
    MORIX_BUFFER_OR_SEND(position_pcm);
    const FMOD_RESULT result = m_FMODChannel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM);
    if (result == FMOD_ERR_NOTREADY)
    {
        // Update retries it each frame until the stream takes it.
        m_Parameters.flags.position_pcm = 1;
        m_Parameters.flags.m_Pending = 1;
    }
    else
        MORIX_SOUND_CHANNEL_CHECK(result, "result");
    // To the caller a seek that is not ready counts as accepted, because it is still queued. Other
    // errors go only to the check macro, so the return value does not show them.
    return FMOD_OK;
}

FMOD_RESULT SoundChannelInstance::SetLoop(bool loop)
{
    SoundCheckMainThread(kSoundSignatureSetLoop);
    m_Parameters.loop = loop;
    // The bool is stored as it is and becomes an FMOD loop mode only when sent, either below or in
    // Apply.
    MORIX_BUFFER_OR_SEND(loop);
    return MORIX_SOUND_CHANNEL_CHECK(m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF),
                                     "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}
#undef MORIX_BUFFER_OR_SEND
} // namespace morix
