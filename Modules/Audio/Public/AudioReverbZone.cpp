/*
 * Drives one 3D reverb object of the sound system from a zone's fields. Changes to the preset,
 * fields or radii end in ApplyProperties, which sends the place and the property record; the
 * per-frame Update sends only the place and radii. The reverb is made when the zone joins the
 * manager or the sound system starts, is switched off but kept when the zone leaves, and is
 * released at cleanup. While m_Reverb3D is null the zone still holds and limits its values, and
 * CreateReverb sends them once the reverb exists.
 */
#include "Modules/Audio/Public/AudioReverbZone.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Audio/Public/ReverbPresetTable.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioReverbZone);

namespace
{
// GetReverbProperties copies a whole row over the engine's record with memcpy. This checks the
// size only; the order and types of the fields have to agree as well.
static_assert(sizeof(ReverbProperties) == sizeof(FMOD_REVERB_PROPERTIES), "a preset row is the sound engine's record");

// The preset of the zone's own fields.
constexpr int32_t kFieldsPreset = ReverbPresetTable::kUserPreset;

// All three arguments share one T, so integer levels need integer limits and float fields need
// limits with an f suffix, or the call does not compile.
template<class T>
T ClampZoneValue(T value, T minimum, T maximum)
{
    return value < minimum ? minimum : value > maximum ? maximum : value;
}
} // namespace

AudioReverbZone::AudioReverbZone(MemoryLabel label) : Behaviour(label)
{
    // The header's initialisers leave the property fields at 0 while m_ReverbPreset starts at 1;
    // copying row 1 makes the two agree.
    CopyPresetRow(1);
    ApplyProperties();
}

AudioReverbZone::~AudioReverbZone() = default;

template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Room, "m_Room", kMetaFlagNotAnimatable);
    transfer.Transfer(m_RoomHF, "m_RoomHF", kMetaFlagNotAnimatable);
    transfer.Transfer(m_DecayTime, "m_DecayTime", kMetaFlagNotAnimatable);
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Reflections, "m_Reflections", kMetaFlagNotAnimatable);
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Reverb, "m_Reverb", kMetaFlagNotAnimatable);
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay", kMetaFlagNotAnimatable);
    transfer.Transfer(m_HFReference, "m_HFReference", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Diffusion, "m_Diffusion", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Density, "m_Density", kMetaFlagNotAnimatable);
    transfer.Transfer(m_LFReference, "m_LFReference", kMetaFlagNotAnimatable);
    transfer.Transfer(m_RoomLF, "m_RoomLF", kMetaFlagNotAnimatable);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioReverbZone);

// Fills the fields from a row so that scripts read the values in effect. A preset without a row
// changes nothing, which keeps the last values for a user preset to start from.
void AudioReverbZone::CopyPresetRow(int32_t preset)
{
    const ReverbProperties* row = ReverbPresetTable::GetRow(preset);
    if (row == nullptr)
        return;
    m_Room = row->room;
    m_RoomHF = row->roomHF;
    m_RoomLF = row->roomLF;
    m_DecayTime = row->decayTime;
    m_DecayHFRatio = row->decayHFRatio;
    m_Reflections = row->reflections;
    m_ReflectionsDelay = row->reflectionsDelay;
    m_Reverb = row->reverb;
    m_ReverbDelay = row->reverbDelay;
    m_HFReference = row->hfReference;
    m_LFReference = row->lfReference;
    m_Diffusion = row->diffusion;
    m_Density = row->density;
}

void AudioReverbZone::Reset()
{
    Behaviour::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = 1;
    CopyPresetRow(1);
    ApplyProperties();
}

void AudioReverbZone::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    // For a preset with a row, the row replaces whatever property values were loaded. With a user
    // preset the loaded values stay.
    CopyPresetRow(m_ReverbPreset);
    ApplyProperties();
}

void AudioReverbZone::CheckConsistency()
{
    Behaviour::CheckConsistency();
    VerifyValues();
}

// The minimum distance is settled first because the maximum is then raised to it: -3 and -5 become
// 0 and 0, and 20 and 15 become 20 and 20. Nothing is sent from here; callers follow with
// ApplyProperties.
void AudioReverbZone::VerifyValues()
{
    if (m_MinDistance < 0.0f)
        m_MinDistance = 0.0f;
    if (m_MaxDistance < m_MinDistance)
        m_MaxDistance = m_MinDistance;
    m_Room = ClampZoneValue(m_Room, -10000, 0);
    m_RoomHF = ClampZoneValue(m_RoomHF, -10000, 0);
    m_RoomLF = ClampZoneValue(m_RoomLF, -10000, 0);
    m_DecayTime = ClampZoneValue(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = ClampZoneValue(m_DecayHFRatio, 0.1f, 2.0f);
    m_Reflections = ClampZoneValue(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = ClampZoneValue(m_ReflectionsDelay, 0.0f, 0.3f);
    m_Reverb = ClampZoneValue(m_Reverb, -10000, 2000);
    m_ReverbDelay = ClampZoneValue(m_ReverbDelay, 0.0f, 0.1f);
    m_HFReference = ClampZoneValue(m_HFReference, 1000.0f, 20000.0f);
    m_LFReference = ClampZoneValue(m_LFReference, 20.0f, 1000.0f);
    m_Diffusion = ClampZoneValue(m_Diffusion, 0.0f, 100.0f);
    m_Density = ClampZoneValue(m_Density, 0.0f, 100.0f);
}

FMOD_REVERB_PROPERTIES AudioReverbZone::GetReverbProperties() const
{
    FMOD_REVERB_PROPERTIES properties = {};
    // A preset below 0 indexes no row: the fields, as a user preset.
    if (const ReverbProperties* row = ReverbPresetTable::GetRow(m_ReverbPreset); row != nullptr && m_ReverbPreset < kFieldsPreset)
    {
        // The row goes out whole, so a script's edit of a field such as m_Room has no effect on
        // the reverb while a row preset is selected.
        std::memcpy(&properties, row, sizeof(properties));
        return properties;
    }
    // The zone has no fields for the instance, environment, environment diffusion, low-frequency
    // decay ratio, modulation and flags, so a user preset sends fixed values for them.
    properties.Instance = 0;
    properties.Environment = -1;
    properties.EnvDiffusion = 1.0f;
    properties.Room = m_Room;
    properties.RoomHF = m_RoomHF;
    properties.RoomLF = m_RoomLF;
    properties.DecayTime = m_DecayTime;
    properties.DecayHFRatio = m_DecayHFRatio;
    properties.DecayLFRatio = 1.0f;
    properties.Reflections = m_Reflections;
    properties.ReflectionsDelay = m_ReflectionsDelay;
    properties.Reverb = m_Reverb;
    properties.ReverbDelay = m_ReverbDelay;
    properties.ModulationTime = 0.25f;
    properties.ModulationDepth = 0.0f;
    properties.HFReference = m_HFReference;
    properties.LFReference = m_LFReference;
    properties.Diffusion = m_Diffusion;
    properties.Density = m_Density;
    properties.Flags = 0x33f;
    return properties;
}

// Uses m_Reverb3D without a test; both callers, ApplyProperties and Update, return before this
// when it is null. A zone without a game object or transform is placed at the origin.
void AudioReverbZone::Send3DAttributes()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const FMOD_VECTOR fmodPosition = {position.x, position.y, position.z};
    m_Reverb3D->set3DAttributes(&fmodPosition, m_MinDistance, m_MaxDistance);
}

void AudioReverbZone::ApplyProperties()
{
    if (m_Reverb3D == nullptr)
        return;
    Send3DAttributes();
    // The record is a local built afresh for each call, so the reverb gets the fields as they
    // stand now.
    const FMOD_REVERB_PROPERTIES properties = GetReverbProperties();
    m_Reverb3D->setProperties(&properties);
}

// A minimum above the maximum pushes the maximum up: with radii 10 and 15, setting 20 gives 20 and
// 20.
void AudioReverbZone::SetMinDistance(float distance)
{
    m_MinDistance = distance < 0.0f ? 0.0f : distance;
    if (m_MaxDistance < m_MinDistance)
        m_MaxDistance = m_MinDistance;
    VerifyValues();
    ApplyProperties();
}

// A maximum below the minimum is raised to it, and the minimum does not move: with a minimum of
// 10, setting 5 gives 10.
void AudioReverbZone::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    VerifyValues();
    ApplyProperties();
}

void AudioReverbZone::SetReverbPreset(int32_t preset)
{
    // Choosing the current preset again does not restore fields that a script has changed since;
    // the row is copied only on a real change.
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    CopyPresetRow(preset);
    ApplyProperties();
}

// May be called again for a zone that already has its reverb: the object is kept, made active and
// sent its values again. That is how a zone that left the manager comes back.
void AudioReverbZone::CreateReverb()
{
    AudioManager& manager = GetAudioManager();
    FMOD::System* system = manager.GetFMODSystem();
    if (manager.GetSettings().disableAudio || system == nullptr)
        return;
    if (m_Reverb3D == nullptr)
        if (FMOD_RESULT result = system->createReverb(&m_Reverb3D); result != FMOD_OK)
        {
            MORIX_LOG_ERROR("%s", FMOD_ErrorString(result));
            // The other methods take a non-null pointer to mean a usable reverb, so a failed
            // creation has to leave null.
            m_Reverb3D = nullptr;
        }
    // A reverb that could not be made leaves the calls below nothing to act on.
    if (m_Reverb3D != nullptr)
        m_Reverb3D->setActive(true);
    manager.RerouteSFXReverb();
    ApplyProperties();
    system->update();
}

void AudioReverbZone::ReleaseReverb()
{
    if (m_Reverb3D == nullptr)
        return;
    m_Reverb3D->release();
    // Null marks the reverb as gone, so a second call returns at once and CreateReverb makes a new
    // one.
    m_Reverb3D = nullptr;
}

// Sends the place each time because the transform may have moved. The property record is left out,
// as each setter sends it on change.
void AudioReverbZone::Update()
{
    if (GetAudioManager().GetSettings().disableAudio || m_Reverb3D == nullptr)
        return;
    Send3DAttributes();
}

void AudioReverbZone::AddToManager()
{
    if (!GetAudioManager().GetSettings().disableAudio)
        CreateReverb();
    // The zone is listed even with audio disabled or when no reverb could be made.
    GetAudioManager().AddReverbZone(*this);
}

void AudioReverbZone::RemoveFromManager()
{
    // Only switched off, not released, so that adding the zone again can reuse the object.
    if (m_Reverb3D != nullptr)
        m_Reverb3D->setActive(false);
    GetAudioManager().RemoveReverbZone(*this);
}

void AudioReverbZone::CleanupBeforeDestroy()
{
    ReleaseReverb();
    // RemoveFromManager may have taken the zone out already; the test avoids a second removal.
    if (m_FrameNode.IsLinked())
        GetAudioManager().RemoveReverbZone(*this);
    Behaviour::CleanupBeforeDestroy();
}

void RegisterClass_AudioReverbZone()
{
    RegisterClass<AudioReverbZone>({.className = "AudioReverbZone", .module = "Audio", .classID = 167, .base = &Behaviour::s_TypeRecord});
}
} // namespace morix
