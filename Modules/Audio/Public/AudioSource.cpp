/*
 * Holds the data side of an audio source: defaults, limits, the stored form with its upgrades,
 * property setters, distance curves and extension properties. Loading runs through Transfer, which
 * converts version 1 and version 2 data as it reads; CheckConsistency then brings the fields into
 * range and fills empty curves, and Reset ends with the same step. Spatial blend, spread and
 * reverb zone mix have no fields of their own: each is the first key of its curve, so a setter
 * replaces the whole curve by one key. A new custom rolloff curve raises a version number in the
 * parameter cache to mark the effect chain as changed.
 */
#include "Modules/Audio/Public/AudioSource.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioSource);

namespace
{
// Clamps that keep a NaN as it came (only the comparisons that hold move a value).
float ClampSourceValue(float value, float minimum, float maximum)
{
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    return value;
}

int32_t ClampSourceValue(int32_t value, int32_t minimum, int32_t maximum)
{
    return value < minimum ? minimum : value > maximum ? maximum : value;
}

// Replaces all keys by one at time 0, which makes the curve a constant; a distance curve set
// earlier is lost.
void SetSourceCurveKey(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value);
    curve.Assign(&key, &key + 1);
}

void ClampSourceCurveKey(AnimationCurve& curve, float minimum, float maximum)
{
    // A single key stands for a plain property value and gets its limits; a curve with several
    // keys is left as drawn.
    if (curve.GetKeyCount() != 1)
        return;
    curve.GetKey(0).value = ClampSourceValue(curve.GetKey(0).value, minimum, maximum);
    // The key was changed through a reference, so the curve has to be told that its cached
    // evaluation is stale.
    curve.InvalidateCache();
}

// Full level at time 0, silence at time 1, where time 1 stands for the maximum distance.
void SetDefaultSourceRolloff(AnimationCurve& curve)
{
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
    curve.Assign(keys, keys + 2);
}

// Exact comparison, wrap modes and rotation order included. A NaN in a compared key value makes
// the curves differ, even when a curve is compared with itself.
bool SameSourceCurve(const AnimationCurve& a, const AnimationCurve& b)
{
    if (a.GetKeyCount() != b.GetKeyCount() || a.GetPreInfinity() != b.GetPreInfinity() || a.GetPostInfinity() != b.GetPostInfinity() ||
        a.GetRotationOrder() != b.GetRotationOrder())
        return false;
    for (int i = 0; i < a.GetKeyCount(); ++i)
    {
        const Keyframe& x = a.GetKey(i);
        const Keyframe& y = b.GetKey(i);
        if (x.time != y.time || x.value != y.value || x.inSlope != y.inSlope || x.outSlope != y.outSlope)
            return false;
    }
    return true;
}

// The stored form of the oldest sources: their rolloff in three numbers.
struct SourceVersion1Fields
{
    // These defaults matter when the old data lacks a field: level then follows 1 / d for a volume
    // of 1, capped at 1 below distance 1.
    float minVolume = 0.0f;
    float maxVolume = 1.0f;
    float rolloffFactor = 1.0f;
};

// A curve of the old conversion keeps at most this many keys.
constexpr int kMaxSourceVersion1RolloffKeys = 64;

void HandleSourceDidAddComponent(Object* receiver, int, const MessageData&)
{
    // The cast relies on InitializeClass registering this handler under AudioSource's own type
    // record.
    AudioSource& source = *static_cast<AudioSource*>(receiver);
    // Without a wet group there is nothing to hang a filter's unit on, so the new component needs
    // no work here.
    if (source.GetWetGroup() != nullptr)
        source.ApplyEffectChain();
}
} // namespace

double AudioPlayTimeNow() { return 0.0; }

// The sign carries the meaning: a delay of 0.5 s becomes -0.5, while a scheduled time stays
// positive. Zero, negative and NaN delays fail the comparison and mean now.
double AudioPlayTimeDelayed(double delaySeconds) { return delaySeconds > 0.0 ? -delaySeconds : 0.0; }

double AudioPlayTimeScheduled(double dspTime) { return dspTime > 0.0 ? dspTime : 0.0; }

// Counts at a fixed 44100 samples per second, whatever the output rate: 22050 samples give -0.5, a
// delay of half a second.
double AudioPlayTimeDelayedSamples(uint64_t samples) { return -static_cast<double>(samples) / 44100.0; }

// Zeroes the whole structure, effectChainVersion included. This suits plain values; a member that
// owns memory would be overwritten without being released.
void AudioSourceParameterCache::Clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

AmbisonicDecoderData::AmbisonicDecoderData(MemoryLabel label) : parameters(label)
{
    std::memset(listenerMatrix, 0, sizeof(listenerMatrix));
    std::memset(sourceMatrix, 0, sizeof(sourceMatrix));
    // Indices 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so both matrices start as the
    // identity.
    for (int i = 0; i < 4; ++i)
    {
        listenerMatrix[i * 5] = 1.0f;
        sourceMatrix[i * 5] = 1.0f;
    }
}

AudioSource::AudioSource(MemoryLabel label)
    : AudioBehaviour(label)
    , m_PanLevelCustomCurve(kMemAudio)
    , m_ReverbZoneMixCustomCurve(kMemAudio)
    , m_SpreadCustomCurve(kMemAudio)
    , m_RolloffCustomCurve(kMemAudio)
    , m_LiveChannels(kMemAudio)
    , m_ExtensionProperties(kMemAudio)
{
    // The cache structure has no initialisers of its own and would hold garbage without this.
    m_Cache.Clear();
    // Starting values for loads that lack these curves: version 1 data has none of them and so
    // begins fully 3D. The rolloff curve stays empty until CheckConsistency or a load fills it.
    SetSourceCurveKey(m_PanLevelCustomCurve, 1.0f);
    SetSourceCurveKey(m_SpreadCustomCurve, 0.0f);
    SetSourceCurveKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

// The order of the calls is the stored layout, alignment included, so a field cannot be moved or
// inserted without a new version and a conversion. The upgrade branches are compiled just for the
// type tree reader, the one transfer here that meets older versions.
template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    Behaviour::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Remembered beyond the load because CheckConsistency needs it to treat the clip's old 3D
        // setting.
        if (!transfer.IsCurrentVersion())
            m_LoadedFromOlderVersion = true;
        if (transfer.IsStoredVersion(1))
        {
            // Fields the data lacks keep these values.
            SourceVersion1Fields old;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(old.minVolume, "m_MinVolume");
            transfer.Transfer(old.maxVolume, "m_MaxVolume");
            transfer.Transfer(old.rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            // Comes after the volume has been read, since the conversion works it into the curve.
            // The custom mode set next makes the source use that curve.
            ConvertVersion1Rolloff(old.minVolume, old.maxVolume, old.rolloffFactor);
            m_RolloffMode = kAudioRolloffCustom;
            // Version 1 has none of the fields below, so they keep the values they had.
            return;
        }
    }
    transfer.Transfer(m_OutputGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    // Goes through an integer because the field is an enum. Starting from the current mode lets
    // the same lines serve writing as well as reading.
    int32_t rolloffMode = m_RolloffMode;
    transfer.Transfer(rolloffMode, "rolloffMode");
    m_RolloffMode = static_cast<AudioRolloffMode>(rolloffMode);
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Has to wait until both the maximum distance and the curves are read.
        if (transfer.IsStoredVersion(2))
            ScaleCurvesToMaxDistance();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioSource);

void AudioSource::ScaleCurvesToMaxDistance()
{
    // Curves of this version ran over distance itself; a distance that cannot normalise them
    // leaves them as they are.
    if (!(m_MaxDistance > 0.0f) || !std::isfinite(m_MaxDistance))
        return;
    // With a maximum distance of 500, a key at 250 moves to 0.5 and one at 500 to 1.
    const float factor = 1.0f / m_MaxDistance;
    m_RolloffCustomCurve.ScaleTime(factor);
    m_PanLevelCustomCurve.ScaleTime(factor);
    m_SpreadCustomCurve.ScaleTime(factor);
}

// Samples the old formula volume / (1 + (d - 1) * rolloffFactor), held between the minimum and
// maximum volume, into curve keys. With volume and factor 1 and limits 0 and 1, distance 1.6 gives
// 0.625 and distance 0.1 gives 10, cut to 1. Minimum wins if the two limits cross.
void AudioSource::ConvertVersion1Rolloff(float minVolume, float maxVolume, float rolloffFactor)
{
    const float volume = m_Volume;
    const float distance = m_MaxDistance;
    auto level = [&](float d) {
        const float h = (d - 1.0f) * rolloffFactor + 1.0f;
        // A denominator at or below 0 would give an infinite or negative level; the factor falls
        // back to 1.
        const float r = h > 0.0f ? 1.0f / h : 1.0f;
        return std::max(minVolume, std::min(maxVolume, volume * r));
    };
    m_RolloffCustomCurve.ResizeKeys(0);
    // The same formula at distance 0, where the denominator is 1 - rolloffFactor; a factor of 1 or
    // more takes the fallback.
    const float s = 1.0f - rolloffFactor > 0.0f ? 1.0f / (1.0f - rolloffFactor) : 1.0f;
    m_RolloffCustomCurve.AddKey(Keyframe(0.0f, std::max(minVolume, std::min(maxVolume, volume * s))));
    // Without a usable distance the curve keeps just its first key, a constant level.
    if (!(distance > 0.0f) || !std::isfinite(distance))
        return;
    // Room for the key at the maximum distance.
    for (float d = 0.1f; d < distance && m_RolloffCustomCurve.GetKeyCount() < kMaxSourceVersion1RolloffKeys - 1; d *= 2.0f)
    {
        // The slopes are measured over a tenth of the distance on either side, so a bend at a
        // volume limit keeps different slopes in and out. In the example above, the key at 1.6
        // uses a step of 0.16 and gets about -0.43 in and -0.36 out.
        const float step = d / 10.0f;
        Keyframe key(d, level(d));
        key.inSlope = (level(d) - level(d - step)) / step;
        key.outSlope = (level(d + step) - level(d)) / step;
        m_RolloffCustomCurve.AddKey(key);
    }
    // Closes the curve at the maximum distance. For 500 the loop adds 13 keys, 0.1 doubling up to
    // 409.6, which makes 15 with the first and this one.
    m_RolloffCustomCurve.AddKey(Keyframe(distance, level(distance)));
}

void AudioSource::Reset()
{
    AudioBehaviour::Reset();
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Priority = 128;
    m_Loop = false;
    m_Pan2D = 0.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Mute = false;
    m_Spatialize = false;
    m_SpatializePostEffects = false;
    m_BypassEffects = false;
    m_BypassListenerEffects = false;
    m_BypassReverbZones = false;
    m_IgnoreListenerVolume = false;
    m_RolloffMode = kAudioRolloffLogarithmic;
    m_IgnoreListenerPause = false;
    m_PlayOnAwake = true;
    // Emptied so that CheckConsistency, called at the end, puts in its defaults: spatial blend 0,
    // reverb zone mix 1, spread 0 and the two-key rolloff.
    m_PanLevelCustomCurve.ResizeKeys(0);
    m_ReverbZoneMixCustomCurve.ResizeKeys(0);
    m_SpreadCustomCurve.ResizeKeys(0);
    m_RolloffCustomCurve.ResizeKeys(0);
    m_Cache.Clear();
    m_ExtensionProperties.clear();
    m_ExtensionProperties.shrink_to_fit();
    CheckConsistency();
}

void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    m_Volume = ClampSourceValue(m_Volume, 0.0f, 1.0f);
    m_Priority = ClampSourceValue(m_Priority, 0, 256);
    m_Pitch = ClampSourceValue(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = ClampSourceValue(m_DopplerLevel, 0.0f, 5.0f);
    // Done before the maximum distance, whose lower limit is derived from this value.
    if (m_MinDistance < 0.0f)
        m_MinDistance = 0.0f;
    // Keeps the range from being empty: with both distances at 1 the maximum becomes about
    // 1.000001.
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 0.000001f);

    // Empty curves are filled before the clamps and before the legacy step below, which read key
    // 0.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
        SetDefaultSourceRolloff(m_RolloffCustomCurve);
    ClampSourceCurveKey(m_RolloffCustomCurve, 0.0f, 1.0f);
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        SetSourceCurveKey(m_PanLevelCustomCurve, 0.0f);
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        SetSourceCurveKey(m_SpreadCustomCurve, 0.0f);
    if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0)
        SetSourceCurveKey(m_ReverbZoneMixCustomCurve, 1.0f);
    ClampSourceCurveKey(m_PanLevelCustomCurve, 0.0f, 1.0f);
    ClampSourceCurveKey(m_SpreadCustomCurve, 0.0f, 1.0f);
    // Reverb zone mix may go up to 1.1, the same limit as in SetReverbZoneMix.
    ClampSourceCurveKey(m_ReverbZoneMixCustomCurve, 0.0f, 1.1f);

    // An old clip that was not 3D made its source 2D.
    if (m_LoadedFromOlderVersion && m_PanLevelCustomCurve.GetKeyCount() == 1)
        if (const AudioClip* clip = m_AudioClip.Get(); clip != nullptr && !clip->m_Legacy3D)
        {
            m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
            m_PanLevelCustomCurve.InvalidateCache();
            // Key 0 exists even if nothing was loaded, because the empty curve was filled above.
            m_ReverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
            m_ReverbZoneMixCustomCurve.InvalidateCache();
        }
}

void AudioSource::SetVolume(float volume) { m_Volume = ClampSourceValue(volume, 0.0f, 1.0f); }

void AudioSource::SetPriority(int32_t priority) { m_Priority = ClampSourceValue(priority, 0, 256); }

void AudioSource::SetDopplerLevel(float level) { m_DopplerLevel = ClampSourceValue(level, 0.0f, 5.0f); }

// The maximum is not moved here: with a maximum of 500, a minimum of 600 stands above it until
// CheckConsistency raises the maximum.
void AudioSource::SetMinDistance(float distance) { m_MinDistance = distance < 0.0f ? 0.0f : distance; }

// The argument order matters for NaN: the comparison fails and the minimum distance is stored.
void AudioSource::SetMaxDistance(float distance) { m_MaxDistance = std::max(m_MinDistance, distance); }

void AudioSource::SetPanStereo(float pan) { m_Pan2D = ClampSourceValue(pan, -1.0f, 1.0f); }

float AudioSource::GetSpatialBlend() const
{
    return m_PanLevelCustomCurve.GetKeyCount() > 0 ? m_PanLevelCustomCurve.GetKey(0).value : 0.0f;
}

void AudioSource::SetSpatialBlend(float blend) { SetSourceCurveKey(m_PanLevelCustomCurve, ClampSourceValue(blend, 0.0f, 1.0f)); }

float AudioSource::GetReverbZoneMix() const
{
    return m_ReverbZoneMixCustomCurve.GetKeyCount() > 0 ? m_ReverbZoneMixCustomCurve.GetKey(0).value : 0.0f;
}

void AudioSource::SetReverbZoneMix(float mix) { SetSourceCurveKey(m_ReverbZoneMixCustomCurve, ClampSourceValue(mix, 0.0f, 1.1f)); }

// The key holds a fraction of the full circle: SetSpread(90) stores 0.25 and this returns 90
// again.
float AudioSource::GetSpread() const { return m_SpreadCustomCurve.GetKeyCount() > 0 ? 360.0f * m_SpreadCustomCurve.GetKey(0).value : 0.0f; }

void AudioSource::SetSpread(float spread) { SetSourceCurveKey(m_SpreadCustomCurve, ClampSourceValue(spread, 0.0f, 360.0f) / 360.0f); }

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(loop);
    // Forces looping off on the valid one-shot channels, whatever the flag passed in.
    m_OneShots.ForEach<OneShot>([](OneShot* shot) {
        if (shot->channel.IsValid())
            shot->channel->SetLoop(false);
    });
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    // An unchanged flag skips the work of applying the pause state to the channels.
    if (m_IgnoreListenerPause == ignore)
        return;
    m_IgnoreListenerPause = ignore;
    ApplyPauseState();
}

// An unknown type falls to the rolloff curve. GetCustomCurve and SetCustomCurve refuse such types
// before they get here; GetCurve does not.
AnimationCurve& AudioSource::CurveOf(AudioSourceCurveType type)
{
    switch (type)
    {
        case kAudioSourceCurveSpatialBlend: return m_PanLevelCustomCurve;
        case kAudioSourceCurveReverbZoneMix: return m_ReverbZoneMixCustomCurve;
        case kAudioSourceCurveSpread: return m_SpreadCustomCurve;
        case kAudioSourceCurveCustomRolloff:
        default: return m_RolloffCustomCurve;
    }
}

// The cast avoids a second switch; CurveOf changes nothing, and the result is const again.
const AnimationCurve& AudioSource::GetCurve(AudioSourceCurveType type) const { return const_cast<AudioSource*>(this)->CurveOf(type); }

AnimationCurve* AudioSource::GetCustomCurve(AudioSourceCurveType type) const
{
    if (type < kAudioSourceCurveCustomRolloff || type > kAudioSourceCurveSpread)
        return nullptr;
    const AnimationCurve& stored = GetCurve(type);
    AnimationCurve* copy = MORIX_NEW(AnimationCurve, kMemAudio, kMemAudio);
    // Just the keys are taken from the stored curve; wrap modes and rotation order are set to
    // fixed values below.
    copy->Assign(stored.GetKeys().begin(), stored.GetKeys().end());
    copy->SetPreInfinity(kCurveWrapClamp);
    copy->SetPostInfinity(kCurveWrapClamp);
    copy->SetRotationOrder(kRotationOrderDefault);
    return copy;
}

void AudioSource::SetCustomCurve(AudioSourceCurveType type, const AnimationCurve& curve)
{
    if (type < kAudioSourceCurveCustomRolloff || type > kAudioSourceCurveSpread)
        return;
    AnimationCurve& stored = CurveOf(type);
    // Compares with the stored, already normalised keys. Passing times 0, 5, 10 twice therefore
    // counts as a change both times, since the first call stored 0, 0.5, 1.
    if (SameSourceCurve(stored, curve))
        return;
    stored = curve;
    const int count = stored.GetKeyCount();
    const float last = count > 0 ? stored.GetKey(count - 1).time : 0.0f;
    // A last key at or before 0 (or NaN) has no span to normalise by.
    if (last > 0.0f)
        stored.ScaleTime(1.0f / last);
    stored.InvalidateCache();
    if (type == kAudioSourceCurveCustomRolloff)
        ++m_Cache.effectChainVersion;
}

int32_t AudioSource::GetExtensionPropertyCount(PropertyName extension) const
{
    int32_t count = 0;
    for (const ExtensionProperty& entry : m_ExtensionProperties)
        count += entry.extension == extension ? 1 : 0;
    return count;
}

PropertyName AudioSource::GetExtensionName(int32_t index) const
{
    // The index runs over the entries of all extensions together, not over those of one; outside
    // the range the answer is an empty name.
    return index >= 0 && index < GetExtensionPropertyCount() ? m_ExtensionProperties[index].extension : PropertyName();
}

PropertyName AudioSource::GetExtensionPropertyName(int32_t index) const
{
    return index >= 0 && index < GetExtensionPropertyCount() ? m_ExtensionProperties[index].property : PropertyName();
}

float AudioSource::GetExtensionPropertyValue(int32_t index) const
{
    return index >= 0 && index < GetExtensionPropertyCount() ? m_ExtensionProperties[index].value : 0.0f;
}

bool AudioSource::ReadExtensionProperty(PropertyName extension, PropertyName property, float& value) const
{
    for (const ExtensionProperty& entry : m_ExtensionProperties)
        if (entry.extension == extension && entry.property == property)
        {
            value = entry.value;
            return true;
        }
    // Not found: value is left as the caller set it.
    return false;
}

// Overwrites an existing pair and appends otherwise, so a pair of names has at most one entry and
// the search in ReadExtensionProperty can stop at the first hit.
void AudioSource::WriteExtensionProperty(PropertyName extension, PropertyName property, float value)
{
    for (ExtensionProperty& entry : m_ExtensionProperties)
        if (entry.extension == extension && entry.property == property)
        {
            entry.value = value;
            return;
        }
    m_ExtensionProperties.push_back(ExtensionProperty{extension, property, value});
}

void AudioSource::ClearExtensionProperties(PropertyName extension)
{
    for (size_t i = 0; i < m_ExtensionProperties.size();)
    {
        if (m_ExtensionProperties[i].extension == extension)
        {
            // The last entry fills the gap, so nothing is shifted but the order changes: clearing
            // A from A, B, A, C leaves C, B. The index stays put because the moved entry has yet
            // to be tested. Indices a caller holds are no longer valid.
            m_ExtensionProperties[i] = m_ExtensionProperties.back();
            m_ExtensionProperties.pop_back();
        }
        else
            ++i;
    }
}

// Listens for components added to the game object, so that a filter added later joins an effect
// chain that already exists.
void AudioSource::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(&AudioSource::s_TypeRecord, kOnDidAddComponentMessage, &HandleSourceDidAddComponent,
                                             &Component::s_TypeRecord);
}

void RegisterClass_AudioSource()
{
    // The initializeClass entry matters: through it the component-added handler above gets
    // registered.
    RegisterClass<AudioSource>({.className = "AudioSource",
                                .module = "Audio",
                                .classID = 82,
                                .base = &AudioBehaviour::s_TypeRecord,
                                .initializeClass = &AudioSource::InitializeClass});
}
} // namespace morix
