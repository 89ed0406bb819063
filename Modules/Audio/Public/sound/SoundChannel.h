#pragma once
// Playing channels. A SoundChannelInstance wraps one engine channel from the moment something
// asks to play a sound, which may be before the engine has a channel for it: until then every
// parameter goes into its ParameterBuffer, which SetFMODChannel replays in a fixed order before
// volume, pitch and pause. The instance dies when the engine reports the channel's end, or at
// once when stopped without a channel. Others hold SoundChannels, counted handles to a record
// whose target turns null when the instance dies.
//
// Threads: main thread (each operation checks and logs, and goes on); the record's count and
// the user-data tag are the only shared state.

#include <cstdint>

#include "Foundation/Memory/RefCountedObject.h"
#include "Modules/Audio/Public/sound/SoundCommon.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"

namespace morix
{
class SoundChannelRecord : public RefCountedObject
{
public:
    explicit SoundChannelRecord(SoundChannelInstance* target) : RefCountedObject(kMemAudio), m_Target(target) {}
    virtual SoundChannelInstance* GetTarget() const { return m_Target; }
    void ClearTarget() { m_Target = nullptr; }

private:
    SoundChannelInstance* m_Target;
};

class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelRecord* record);
    SoundChannel(const SoundChannel& other);
    ~SoundChannel();
    SoundChannel& operator=(const SoundChannel& other);

    static SoundChannel Create(SoundHandle sound, bool paused);
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const { return m_Record != nullptr ? m_Record->GetTarget() : nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }

private:
    SoundChannelRecord* m_Record = nullptr;
};

// Bits of SoundChannelInstance::m_ChannelFlags.
inline constexpr uint32_t kSoundChannelOneShot = 1u;
inline constexpr uint32_t kSoundChannelSpatialized = 2u;

class SoundChannelInstance
{
public:
    struct ParameterBuffer
    {
        FMOD_VECTOR pos;
        FMOD_VECTOR vel;
        FMOD_VECTOR orientation;
        float insideconeangle;
        float outsideconeangle;
        float outsidevolume;
        float minDist;
        float maxDist;
        float panlevel;
        float spread;
        FMOD_CHANNEL_CALLBACK callback;
        FMOD::ChannelGroup* group;
        uint32_t delayhi[FMOD_DELAYTYPE_MAX];
        uint32_t delaylo[FMOD_DELAYTYPE_MAX];
        float pan;
        uint32_t position_pcm;
        int32_t priority;
        FMOD_REVERB_CHANNELPROPERTIES reverbproperties;
        bool mute;
        bool loop;
        struct Flags
        {
            uint32_t pos : 1;
            uint32_t vel : 1;
            uint32_t orientation : 1;
            uint32_t insideconeangle : 1;
            uint32_t outsideconeangle : 1;
            uint32_t outsidevolume : 1;
            uint32_t minDist : 1;
            uint32_t maxDist : 1;
            uint32_t panlevel : 1;
            uint32_t spread : 1;
            uint32_t callback : 1;
            uint32_t group : 1;
            uint32_t delayhi : 4;
            uint32_t delaylo : 4;
            uint32_t pan : 1;
            uint32_t position_pcm : 1;
            uint32_t priority : 1;
            uint32_t reverbproperties : 1;
            uint32_t mute : 1;
            uint32_t loop : 1;
            uint32_t m_Pending : 1;
        } flags;

        void Reset();
        void Apply(FMOD::Channel* channel);
    };

    SoundChannelInstance(SoundHandle sound, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    void SetFMODChannel(FMOD::Channel* channel);
    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Update();
    // Whether Update has anything to do: a refused position waiting for an attached channel.
    bool NeedsUpdate() const { return m_FMODChannel != nullptr && m_Parameters.flags.position_pcm; }
    // Ends the channel; the instance must not be used afterwards.
    void Stop();
    static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2);
    // The distance attenuation the 3D rolloff callback answers for this channel (the owning
    // component writes it each frame; 1 until then).
    float GetRolloffGain() const { return m_RolloffGain; }
    void SetRolloffGain(float gain) { m_RolloffGain = gain; }
    void Set3DSettingsRevision(int32_t revision);
    FMOD::DSP* CreateAmbisonicDecoder(int32_t kindFlags, void* effectUserData);
    void ReleaseAmbisonicDecoder();
    bool IsPending() const { return m_PendingLink.IsInList(); }
    SoundChannelRecord* GetRecord() const { return m_Record; }

    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    FMOD_RESULT set3DPanLevel(float panlevel);
    FMOD_RESULT set3DSpread(float spread);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT setReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* reverbproperties);
    FMOD_RESULT isPlaying(bool* playing);
    FMOD_RESULT isVirtual(bool* isVirtual);
    FMOD_RESULT GetPositionPCM(uint32_t* position_pcm);
    FMOD_RESULT GetPositionMS(uint32_t* position_ms);
    FMOD_RESULT SetPositionPCM(uint32_t position_pcm);
    FMOD_RESULT SetLoop(bool loop);

    ParameterBuffer m_Parameters;
    SoundUserDataRecord m_UserData;
    FMOD::Channel* m_FMODChannel = nullptr;
    SoundHandle m_SoundHandle;
    SoundListNode<SoundChannelInstance> m_SoundLink;
    SoundListNode<SoundChannelInstance> m_PendingLink;
    SoundListNode<SoundChannelInstance> m_ManagerLink;
    float m_Volume = 1.0f;
    float m_OneShotVolumeScale = 1.0f;
    float m_Pitch = 1.0f;
    float m_DopplerPitch = 1.0f;
    float m_BaseFrequency = 1.0f;
    float m_RolloffGain = 1.0f;
    int32_t m_3DSettingsRevision = 0;
    bool m_Paused = false;
    // What an audio playable sets on its channel beside what a source applies to it: its weight
    // (a factor of the pushed volume) and its pause (or-ed into the pushed pause).
    float m_PlayableVolume = 1.0f;
    bool m_PlayablePaused = false;
    FMOD::DSP* m_AmbisonicDecoderDSP = nullptr;
    float m_AmbisonicGain = 1.0f;
    uint32_t m_ChannelFlags = 0;

private:
    SoundChannelRecord* m_Record = nullptr;
};

// Destroys and frees an instance (the end callback, Stop without a channel, a sound's teardown).
void DestroySoundChannelInstance(SoundChannelInstance* instance);
} // namespace morix
