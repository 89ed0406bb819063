#pragma once
// AudioReverbZone (class 167, module "Audio"): one 3D reverb of the sound system, a sphere
// around the game object with an inner radius (full effect) and an outer one (none). The sound
// system blends the zones by the listener's place; the zone only makes its reverb, keeps its
// position and radii current each frame and hands it a property record, the preset's row of the
// reverb preset table (presets 0 to 26) or the zone's own fields (27 and up, and below 0). The
// properties are sent when they change, never each frame.
//
// Stored form, after Behaviour's: "m_MinDistance", "m_MaxDistance", then, each not animatable,
// "m_ReverbPreset", "m_Room", "m_RoomHF", "m_DecayTime", "m_DecayHFRatio", "m_Reflections",
// "m_ReflectionsDelay", "m_Reverb", "m_ReverbDelay", "m_HFReference", "m_Diffusion",
// "m_Density", "m_LFReference", "m_RoomLF".
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix
{
class AudioReverbZone : public Behaviour, public AudioFrameMember
{
public:
    explicit AudioReverbZone(MemoryLabel label);
    ~AudioReverbZone() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    // The position and radii to the reverb each frame.
    void Update() override;
    void AudioUpdate() override { Update(); }
    void AfterSoundSystemStart() override { CreateReverb(); }
    void AddToManager() override;
    void RemoveFromManager() override;

    // The clamps, the distances first.
    void VerifyValues();
    // Position and radii, then the properties, to the reverb when there is one.
    void ApplyProperties();
    void CreateReverb();
    void ReleaseReverb();
    // The record the reverb is given.
    FMOD_REVERB_PROPERTIES GetReverbProperties() const;

    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance);
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance);
    int32_t GetReverbPreset() const { return m_ReverbPreset; }
    // The same preset again does nothing; a row preset copies its row into the fields.
    void SetReverbPreset(int32_t preset);
    FMOD::Reverb* GetReverb() const { return m_Reverb3D; }

    // The fields the scripts set directly; they then call VerifyValues and ApplyProperties.
    int32_t m_Room = 0;
    int32_t m_RoomHF = 0;
    int32_t m_RoomLF = 0;
    float m_DecayTime = 0.0f;
    float m_DecayHFRatio = 0.0f;
    int32_t m_Reflections = 0;
    float m_ReflectionsDelay = 0.0f;
    int32_t m_Reverb = 0;
    float m_ReverbDelay = 0.0f;
    float m_HFReference = 0.0f;
    float m_LFReference = 0.0f;
    float m_Diffusion = 0.0f;
    float m_Density = 0.0f;

private:
    void CopyPresetRow(int32_t preset);
    void Send3DAttributes();

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int32_t m_ReverbPreset = 1;
    FMOD::Reverb* m_Reverb3D = nullptr;
};

// Class 167. Main thread, before type indices are assigned.
void RegisterClass_AudioReverbZone();
} // namespace morix
