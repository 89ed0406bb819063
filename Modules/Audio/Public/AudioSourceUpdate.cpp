// AudioSource: the per-frame update. The parameter cache is computed from the transform, the
// active listener, the curves and the settings, then pushed to every live channel in a fixed
// order; the source's effects go inactive while all its channels are virtual, and a low-pass
// filter on the game object follows the distance curve.
#include "Modules/Audio/Public/AudioSource.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/VideoAudioProvider.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
namespace
{
// The speed of sound the Doppler shift is computed with, in world units per second.
constexpr float kSpeedOfSound = 340.0f;
// A spatializer whose definition carries this flag applies the distance attenuation itself.
constexpr uint64_t kSpatializerAppliesDistanceAttenuation = 0x8;

float Clamp01(float value) { return value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value; }

// One key, or no distance to normalise by: the first key; else the curve at distance / maximum.
float SourceCurveValue(AnimationCurve& curve, float distance, float maxDistance)
{
    // An empty curve reads as 0, so a source without pan keys gets a blend of 0, that is, plain 2D
    // sound.
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    // The negated test also catches a NaN maximum, which a plain "<= 0" would let through to the
    // division.
    if (curve.GetKeyCount() == 1 || !(maxDistance > 0.0f))
        return curve.GetKey(0).value;
    return curve.Evaluate(distance / maxDistance);
}

// The reference to an array keeps its size in the type, so sizeof(to) is the whole 64 bytes; a
// pointer parameter would copy just the size of a pointer.
void CopyMatrix(float (&to)[16], const Matrix4x4f& from) { std::memcpy(to, from.m_Data, sizeof(to)); }

// The plug-in's answer replaces the attenuation only when it succeeds with a usable gain.
float AskDistanceAttenuation(AudioEffectDistanceAttenuationCallback callback, FMOD::DSP* dsp, float distance, float attenuation)
{
    if (callback == nullptr || dsp == nullptr)
        return attenuation;
    void* userData = nullptr;
    // The DSP's user data is the effect state the callback expects, so without it the callback
    // can't be called.
    if (dsp->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return attenuation;
    // Starting from the given attenuation means a callback that succeeds without writing a result
    // changes nothing.
    float result = attenuation;
    if (callback(static_cast<AudioEffectState*>(userData), distance, attenuation, &result) != 0)
        return attenuation;
    // NaN, infinity and negative gains are refused because the result feeds volumes and mixes. A
    // gain above 1 is let through.
    return std::isfinite(result) && result >= 0.0f ? result : attenuation;
}

const TypeRecord* RigidbodyType()
{
    // Looked up once: the physics module registers the class when it is part of the player.
    static const TypeRecord* const rigidbody = FindTypeByName("Rigidbody");
    // A failed lookup is kept too: if the first call comes before the class is registered, this
    // stays null for the rest of the run and velocities come from positions.
    return rigidbody;
}
} // namespace

// Turns a distance into a gain from 0 to 1 by the source's rolloff mode. The spatializer, when
// there is one, gets this gain as its starting value.
float AudioSource::GetRolloffAttenuation(float distance)
{
    const float m = m_MinDistance;
    const float M = m_MaxDistance;
    float attenuation = 1.0f;
    switch (m_RolloffMode)
    {
        case kAudioRolloffLogarithmic:
        {
            const float scale = GetAudioManager().GetSettings().rolloffScale;
            // The scale stretches just the part beyond the minimum distance, so the curve still
            // starts at full gain there. With minimum 1, scale 2 and distance 3, the distance
            // becomes (3 - 1) * 2 + 1 = 5 and the gain 0.2 instead of 0.33.
            if (distance > m && scale != 1.0f)
                distance = (distance - m) * scale + m;
            // The floor avoids a division by zero at the listener's position. Inside the minimum
            // distance the quotient exceeds 1 and the final clamp brings it back to 1.
            attenuation = m / std::max(0.000001f, distance);
            break;
        }
        // With minimum 1 and maximum 5, distance 4 gives (5 - 4) / 4 = 0.25. An empty or reversed
        // range gives full gain at any distance rather than dividing by zero.
        case kAudioRolloffLinear: attenuation = M - m <= 0.0f ? 1.0f : (M - distance) / (M - m); break;
        case kAudioRolloffCustom:
            // An empty curve means no attenuation here, unlike SourceCurveValue, which reads an
            // empty curve as 0.
            attenuation = !(M > 0.0f) || m_RolloffCustomCurve.GetKeyCount() == 0 ? 1.0f : m_RolloffCustomCurve.Evaluate(distance / M);
            break;
        default: break;
    }
    return Clamp01(attenuation);
}

// Fills m_Cache for ApplyParametersToChannel. The order matters: several steps read what the
// previous computation left in the cache, or what an earlier step has just written, such as the
// blend the Doppler step uses.
void AudioSource::ComputeParameterCache()
{
    AudioManager& manager = GetAudioManager();
    GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;

    // 1. Position and motion.
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity(0.0f, 0.0f, 0.0f);
    Component* body = nullptr;
    if (gameObject != nullptr && RigidbodyType() != nullptr)
        body = gameObject->FindComponentOfType(RigidbodyType());
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    // A rigidbody's own velocity is preferred; otherwise the velocity is the movement since the
    // last computation over the frame time.
    if (body != nullptr && physics != nullptr && physics->GetRigidbodyVelocity != nullptr)
        velocity = physics->GetRigidbodyVelocity(*body);
    else
    {
        const TimeManager* time = TimeManagerInstance();
        const float inverseDelta = time != nullptr ? InverseDeltaTime(time->GetActiveTime().deltaTime) : 1.0f;
        // m_Cache.position still holds the previous position here. Storing the new one first would
        // make this velocity always zero.
        velocity = (position - m_Cache.position) * inverseDelta;
    }
    const AudioListener* listener = GetActiveAudioListener();
    m_Cache.position = position;
    m_Cache.velocity = velocity;
    if (listener != nullptr)
    {
        m_Cache.relativePosition = position - listener->GetLastPosition();
        m_Cache.relativeVelocity = velocity - listener->GetVelocity();
        m_Cache.distance = Magnitude(m_Cache.relativePosition);
    }
    else
    {
        // Without a listener the source counts as being at distance 0. The unit vector keeps the
        // direction non-zero, and the zero relative velocity leaves the Doppler pitch at 1.
        m_Cache.distance = 0.0f;
        m_Cache.relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        m_Cache.relativePosition = Vector3f(0.0f, 0.0f, 1.0f);
    }
    const float d = m_Cache.distance;
    const float D = m_MaxDistance;

    // 2-3. The curves by the distance, the stereo pan.
    m_Cache.spatialBlendLevel = Clamp01(SourceCurveValue(m_PanLevelCustomCurve, d, D));
    // The curve holds a fraction of the full circle: 0.25 becomes 90 degrees.
    m_Cache.spread = Clamp01(SourceCurveValue(m_SpreadCustomCurve, d, D)) * 360.0f;
    m_Cache.stereoPan = m_Pan2D < -1.0f ? -1.0f : m_Pan2D > 1.0f ? 1.0f : m_Pan2D;

    // 4.
    m_Cache.minDistance = m_MinDistance;
    m_Cache.maxDistance = m_MaxDistance;

    // 5. Reverb zone mix and the room level it gives, in millibels toward zero.
    if (m_BypassReverbZones)
    {
        m_Cache.reverbZoneMix = 0.0f;
        // -10000 millibels is -100 dB, the level used here for no reverb at all.
        m_Cache.reverbRoomLevel = -10000;
    }
    else
    {
        float x = SourceCurveValue(m_ReverbZoneMixCustomCurve, d, D);
        // Written as a negation so that a NaN from the curve also ends up as no reverb.
        if (!(x >= 0.0f))
        {
            m_Cache.reverbZoneMix = 0.0f;
            m_Cache.reverbRoomLevel = -10000;
        }
        else
        {
            // The cap limits the boost to (1.1 - 1) * 10000 = 1000 millibels, or +10 dB.
            if (x > 1.1f)
                x = 1.1f;
            m_Cache.reverbZoneMix = x;
            // A mix of exactly 0 keeps this value, since log10(0) is minus infinity and can't be
            // converted to an integer. Up to 1 the scale is logarithmic, so 0.5 gives -602; above
            // 1 it is linear, so 1.05 gives about 500.
            float level = -10000.0f;
            if (x > 1.0f)
                level = (x - 1.0f) * 10000.0f;
            else if (x > 0.0f)
                level = 2000.0f * std::log10(x);
            m_Cache.reverbRoomLevel = static_cast<int32_t>(level);
        }
    }

    // 6-7. Doppler, with the level of the previous computation.
    if (!(m_DopplerLevel > 0.0f) || !(m_Cache.spatialBlendLevel > 0.0f))
        m_Cache.dopplerPitch = 1.0f;
    else
    {
        const float r = Magnitude(m_Cache.relativePosition);
        // The part of the relative velocity along the line from listener to source, positive when
        // they move apart. A source exactly at the listener has no direction and gets 0.
        const float v = r > 0.0f ? Dot(m_Cache.relativeVelocity, m_Cache.relativePosition) / r : 0.0f;
        // Moving apart at 34 units per second, with factor and level both 1, gives (340 - 34) /
        // 340 = 0.9.
        const float a = (kSpeedOfSound - manager.GetSettings().dopplerFactor * m_Cache.dopplerLevel * v) / kSpeedOfSound;
        const float blend = m_Cache.spatialBlendLevel;
        // The blend fades the shift out for 2D sound: 0.9 at blend 0.5 becomes 0.95. The floor
        // keeps the shifted pitch positive when the two part at the speed of sound or faster.
        m_Cache.dopplerPitch = 1.0f - blend + std::max(0.000001f, a) * blend;
    }
    // Has to stay after the pitch computation, which reads the old level; a changed level
    // therefore takes effect one computation later.
    m_Cache.dopplerLevel = m_DopplerLevel;

    // 8. Matrices.
    if (transform != nullptr)
        CopyMatrix(m_Cache.sourceMatrix, transform->GetLocalToWorldMatrix());
    // With no listener, both matrices hold the source's transform.
    if (listener != nullptr)
        CopyMatrix(m_Cache.listenerMatrix, listener->GetWorldToLocal());
    else
        std::memcpy(m_Cache.listenerMatrix, m_Cache.sourceMatrix, sizeof(m_Cache.listenerMatrix));

    // 9.
    m_Cache.speakerChannelCount = manager.GetSpeakerModeChannels();

    // 10. Distance attenuation, which a spatializer may answer itself.
    float attenuation = GetRolloffAttenuation(d);
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
        attenuation = AskDistanceAttenuation(m_SpatializerData->distanceAttenuationCallback, m_SpatializerDSP, d, attenuation);
    m_Cache.distanceAttenuation = attenuation;

    // 11. Volume and audibility.
    float volume = m_Volume;
    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // Moves from 1 towards the attenuation as the blend grows: attenuation 0.2 at blend 0.5
        // gives 0.6. The blend is the one already stored in the spatializer data, because
        // ApplyParametersToChannel writes the new one after this.
        const float b = 1.0f + (attenuation - 1.0f) * m_SpatializerData->spatialBlend;
        const AudioEffectDefinition* definition = manager.GetSpatializerDefinition();
        // The gain b must be applied once, so one of three routes takes it: the plug-in itself,
        // the mix into the spatializer when it runs after the effects, or the volume. In the first
        // two the volume doesn't show the loss, so the dry group is told through its audibility
        // factor.
        float inputMix = 1.0f;
        float audibility = 1.0f;
        if (definition != nullptr && (definition->flags & kSpatializerAppliesDistanceAttenuation) != 0)
            audibility = b;
        else if (m_SpatializePostEffects && !m_BypassEffects)
            inputMix = audibility = b;
        else
            volume *= b;
        FMOD::DSPConnection* connection = nullptr;
        // A spatializer that has no input connected yet is skipped; the mix is set again on the
        // next update.
        if (m_SpatializerDSP->getInput(0, nullptr, &connection) == FMOD_OK && connection != nullptr)
            MORIX_AUDIO_SOURCE_CHECK(connection->setMix(inputMix));
        if (m_DryGroup != nullptr)
            MORIX_AUDIO_SOURCE_CHECK(m_DryGroup->setAudibilityFactor(audibility));
    }
    m_Cache.volume = volume;

    // 12.
    m_Cache.mute = m_Mute;
    m_Cache.priority = m_Priority;
}

// Pushes the cache to one channel and returns whether that channel is virtual.
// ComputeParameterCache must have run first in the same update.
bool AudioSource::ApplyParametersToChannel(SoundChannelInstance& channel, bool isOneShot)
{
    (void)isOneShot; // the one-shot flag on the channel applies its own volume scale
    // A spatialized source gets a rolloff gain of 1 below, because its attenuation is already in
    // the volume, in the input mix or in the plug-in; passing it again would attenuate twice.
    const bool spatialized = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    const bool ambisonic = channel.m_AmbisonicDecoderDSP != nullptr && m_AmbisonicData != nullptr;

    // 1-2. Attenuations the rolloff callback and the volume read.
    channel.SetRolloffGain(spatialized ? 1.0f : m_Cache.distanceAttenuation);
    if (ambisonic)
    {
        const float att =
            AskDistanceAttenuation(reinterpret_cast<AudioEffectDistanceAttenuationCallback>(m_AmbisonicData->distanceAttenuationCallback),
                                   channel.m_AmbisonicDecoderDSP, m_Cache.distance, m_Cache.distanceAttenuation);
        // Uses the blend stored by an earlier push, since the ambisonic data is refreshed further
        // down. The gain is kept on the channel, as each channel has its own decoder.
        channel.m_AmbisonicGain = 1.0f + (att - 1.0f) * m_AmbisonicData->spatialBlend;
    }

    // 3.
    const FMOD_VECTOR position = {m_Cache.position.x, m_Cache.position.y, m_Cache.position.z};
    const FMOD_VECTOR velocity = {m_Cache.velocity.x, m_Cache.velocity.y, m_Cache.velocity.z};
    MORIX_AUDIO_SOURCE_CHECK(channel.set3DAttributes(&position, &velocity));

    // 4. Panning, which a spatializer or decoder does itself.
    if (m_SpatializerDSP != nullptr || channel.m_AmbisonicDecoderDSP != nullptr)
    {
        // A pan level of 0 makes the channel 2D for FMOD, so its own panning isn't added on top of
        // the plug-in's.
        MORIX_AUDIO_SOURCE_CHECK(channel.set3DPanLevel(0.0f));
        MORIX_AUDIO_SOURCE_CHECK(channel.setPan(0.0f));
    }
    else
    {
        if (FMOD_RESULT result = channel.set3DPanLevel(m_Cache.spatialBlendLevel); result != FMOD_OK)
            LogAudioSourceCallError(result, __LINE__, "channel.set3DPanLevel(cache.spatialBlendLevel)");
        if (FMOD_RESULT result = channel.set3DSpread(m_Cache.spread); result != FMOD_OK)
            LogAudioSourceCallError(result, __LINE__, "channel.set3DSpread(cache.spread)");
        if (FMOD_RESULT result = channel.setPan(m_Cache.stereoPan); result != FMOD_OK)
            LogAudioSourceCallError(result, __LINE__, "channel.setPan(cache.stereoPan)");
    }
    if (m_SpatializerData != nullptr)
    {
        // The data belongs to the source, not the channel, so with several channels the same
        // cached values are simply stored again.
        m_SpatializerData->spatialBlend = m_Cache.spatialBlendLevel;
        m_SpatializerData->spread = m_Cache.spread;
        m_SpatializerData->stereoPan = m_Cache.stereoPan;
    }
    if (m_AmbisonicData != nullptr)
    {
        m_AmbisonicData->spatialBlend = m_Cache.spatialBlendLevel;
        m_AmbisonicData->spread = m_Cache.spread;
        m_AmbisonicData->stereoPan = m_Cache.stereoPan;
    }

    // 5.
    if (FMOD_RESULT result = channel.set3DMinMaxDistance(m_Cache.minDistance, m_Cache.maxDistance); result != FMOD_OK)
        LogAudioSourceCallError(result, __LINE__, "channel.set3DMinMaxDistance(cache.minDistance, cache.maxDistance)");

    // 6. Reverb: a spatializer or decoder takes the zone mix; the channel's room then stays out.
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    // The properties are read first so that just Room changes and the channel's other reverb
    // settings are written back as they were.
    if (FMOD_RESULT result = channel.getReverbProperties(&props); result != FMOD_OK)
        LogAudioSourceCallError(result, __LINE__, "channel.getReverbProperties(&props)");
    if (m_SpatializerData != nullptr || m_AmbisonicData != nullptr)
    {
        if (m_SpatializerData != nullptr)
            m_SpatializerData->reverbZoneMix = m_Cache.reverbZoneMix;
        if (m_AmbisonicData != nullptr)
            m_AmbisonicData->reverbZoneMix = m_Cache.reverbZoneMix;
        props.Room = -10000;
    }
    else
        props.Room = m_Cache.reverbRoomLevel;
    if (FMOD_RESULT result = channel.setReverbProperties(&props); result != FMOD_OK)
        LogAudioSourceCallError(result, __LINE__, "channel.setReverbProperties(&props)");

    // 7-8. The layer multiplies the pitch and re-applies the cone when the version moves.
    channel.m_DopplerPitch = m_Cache.dopplerPitch;
    // UpdatePitch comes after the Doppler factor is stored, just as UpdateVolume further down
    // follows the new volume; swapped, the channel would run on the previous values.
    channel.UpdatePitch();
    channel.Set3DSettingsRevision(m_Cache.effectChainVersion);

    // 9.
    channel.m_Volume = m_Cache.volume * (ambisonic ? channel.m_AmbisonicGain : 1.0f);
    channel.UpdateVolume();

    // 10-11.
    MORIX_AUDIO_SOURCE_CHECK(channel.setMute(m_Cache.mute));
    if (FMOD_RESULT result = channel.setPriority(m_Cache.priority); result != FMOD_OK)
        LogAudioSourceCallError(result, __LINE__, "channel.setPriority(cache.priority)");
    // The flag is set and cleared on each push, so a channel follows a spatializer that is added
    // or removed while it plays.
    if (m_SpatializerDSP != nullptr)
        channel.m_ChannelFlags |= kSoundChannelSpatialized;
    else
        channel.m_ChannelFlags &= ~kSoundChannelSpatialized;

    // 12. A channel that cannot say counts as virtual.
    bool isVirtual = true;
    if (FMOD_RESULT result = channel.isVirtual(&isVirtual); result != FMOD_OK)
    {
        LogAudioSourceCallError(result, __LINE__, "channel->isVirtual(&isVirtual)");
        // Set again because the failed call may have written to the variable.
        isVirtual = true;
    }
    return isVirtual;
}

// Channels added here last for one update: UpdateParameters empties the list at its end, so they
// must be appended again before the next one.
void AudioSource::AppendLiveChannel(const SoundChannel& channel)
{
    if (channel.IsValid())
        m_LiveChannels.push_back(channel);
}

// Runs one whole update: computes the cache, gathers the live channels, pushes the cache to each,
// then settles the virtual state, the effects, the plug-in data and the low-pass.
void AudioSource::UpdateParameters()
{
    ComputeParameterCache();

    // The source's own channels after those the playables appended.
    if (m_Channel.IsValid())
        m_LiveChannels.push_back(m_Channel);
    else
    {
        // With the channel gone, its schedule and its place among the pending sources are dropped
        // too, so they can't carry over to a later playback.
        m_HasScheduledStart = false;
        m_HasScheduledEnd = false;
        AudioManager& manager = GetAudioManager();
        // The node is unlinked only if it is in the pending list, as it may not be linked there at
        // all.
        if (m_PendingNode.IsIn(manager.GetPendingSources()))
            m_PendingNode.Unlink();
    }
    m_OneShots.ForEach<OneShot>([&](OneShot* shot) {
        if (shot->channel.IsValid())
        {
            m_LiveChannels.push_back(shot->channel);
            return;
        }
        // A finished one-shot is unlinked before it is deleted, or the list would keep a freed
        // node. This happens inside the loop, so ForEach has to cope with the current node being
        // removed.
        shot->node.Unlink();
        MORIX_DELETE(shot, kMemAudio);
    });
    // Providers without a valid channel are just skipped; unlike one-shots they stay in the list.
    m_VideoProviders.ForEach<VideoAudioProvider>([&](VideoAudioProvider* provider) {
        if (provider->GetChannel().IsValid())
            m_LiveChannels.push_back(provider->GetChannel());
    });

    bool allVirtual = true;
    bool anyChannel = false;
    for (const SoundChannel& channel : m_LiveChannels)
        if (SoundChannelInstance* instance = channel.GetInstance())
        {
            // The call stands to the left of && on purpose: the other way round, the first audible
            // channel would stop the remaining ones from getting their parameters.
            allVirtual = ApplyParametersToChannel(*instance, (instance->m_ChannelFlags & 1u) != 0) && allVirtual;
            anyChannel = true;
        }
    // A source with no channels is not virtual, though allVirtual is still true then and can
    // switch its effects off below.
    m_IsVirtual = anyChannel && allVirtual;
    m_LiveChannels.clear();
    m_LiveChannels.shrink_to_fit();

    // With the setting off this is false, so effects that were virtualised become active again.
    allVirtual = allVirtual && GetAudioManager().GetSettings().virtualizeEffects;
    // Acts on a change only, so the effects aren't switched on every update.
    if (allVirtual != m_EffectsVirtualised)
    {
        SetEffectsActive(!allVirtual);
        m_EffectsVirtualised = allVirtual;
    }

    if (m_SpatializerDSP != nullptr && m_SpatializerData != nullptr)
    {
        // ComputeParameterCache has already filled these matrices. They are the same for all
        // channels, so one copy per update is enough.
        std::memcpy(m_SpatializerData->listenerMatrix, m_Cache.listenerMatrix, sizeof(m_Cache.listenerMatrix));
        std::memcpy(m_SpatializerData->sourceMatrix, m_Cache.sourceMatrix, sizeof(m_Cache.sourceMatrix));
    }
    if (m_AmbisonicData != nullptr)
    {
        std::memcpy(m_AmbisonicData->listenerMatrix, m_Cache.listenerMatrix, sizeof(m_Cache.listenerMatrix));
        std::memcpy(m_AmbisonicData->sourceMatrix, m_Cache.sourceMatrix, sizeof(m_Cache.sourceMatrix));
        m_AmbisonicData->speakerChannelCount = m_Cache.speakerChannelCount;
    }

    // The distance low-pass.
    if (GameObject* gameObject = GetGameObjectPtr())
        if (AudioLowPassFilter* lowPass = gameObject->QueryComponent<AudioLowPassFilter>())
        {
            // The cutoff runs from 10 Hz at curve value 0 to 22000 Hz at 1, with 0.5 giving 11005
            // Hz. The distance is normalised by the source's maximum, not by anything on the
            // filter.
            const float value = Clamp01(SourceCurveValue(lowPass->GetCutoffCurve(), m_Cache.distance, m_MaxDistance));
            lowPass->SetDSPCutoff(value * 21990.0f + 10.0f);
        }
}

void AudioSource::ResolveVelocityUpdateMode()
{
    // The answer replaces the automatic setting, so later calls keep the resolved mode instead of
    // asking again.
    if (m_VelocityUpdateMode == kAudioVelocityUpdateAuto)
        m_VelocityUpdateMode = static_cast<AudioVelocityUpdateMode>(AudioManager::GetAutomaticUpdateMode(GetGameObjectPtr()));
}

void AudioSource::FixedUpdate()
{
    // Must come before the test below, since an unresolved automatic mode would not match the
    // fixed one and the update would be skipped.
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == kAudioVelocityUpdateFixed && IsAddedToManager())
        UpdateParameters();
}
} // namespace morix
