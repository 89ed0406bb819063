#pragma once
// AudioReverbFilter (class 164, module "Audio"): the engine's SFX reverb unit (type 17) with its
// fourteen parameters (PlatformLayers/SoundEngine/SoundEngine.h, FMOD_DSP_SFXREVERB), pushed
// p 0 to 13 in memory order. A preset of 0 to 26 overwrites every field but the dry level and
// the reflections delay from its row of the ReverbPresetTable before each push, so a script's
// change of a covered field is undone at that push; 27 or more, and any preset below 0, keep
// the fields as they stand. "m_ReflectionsDelay" is serialized after "m_LFReference" although
// it follows the reflections level in memory; "m_ReverbPreset" comes last.
//
// Threads: main thread only.

#include <cstdint>

#include "Modules/Audio/Public/AudioFilter.h"

namespace morix
{
class AudioReverbFilter : public AudioFilter
{
public:
    explicit AudioReverbFilter(MemoryLabel label);
    ~AudioReverbFilter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void CheckConsistency() override;
    // The preset, then the fourteen parameters when there is a unit.
    void Update() override;
    void SetReverbPreset(int32_t preset);
    int32_t GetReverbPreset() const { return m_ReverbPreset; }

#define MORIX_REVERB_FILTER_FIELD(name)     \
    float Get##name() const { return m_##name; } \
    void Set##name(float value)             \
    {                                       \
        m_##name = value;                   \
        Update();                           \
    }
    MORIX_REVERB_FILTER_FIELD(DryLevel)
    MORIX_REVERB_FILTER_FIELD(Room)
    MORIX_REVERB_FILTER_FIELD(RoomHF)
    MORIX_REVERB_FILTER_FIELD(DecayTime)
    MORIX_REVERB_FILTER_FIELD(DecayHFRatio)
    MORIX_REVERB_FILTER_FIELD(ReflectionsLevel)
    MORIX_REVERB_FILTER_FIELD(ReflectionsDelay)
    MORIX_REVERB_FILTER_FIELD(ReverbLevel)
    MORIX_REVERB_FILTER_FIELD(ReverbDelay)
    MORIX_REVERB_FILTER_FIELD(Diffusion)
    MORIX_REVERB_FILTER_FIELD(Density)
    MORIX_REVERB_FILTER_FIELD(HFReference)
    MORIX_REVERB_FILTER_FIELD(RoomLF)
    MORIX_REVERB_FILTER_FIELD(LFReference)
#undef MORIX_REVERB_FILTER_FIELD

private:
    void ApplyPreset();

    float m_DryLevel = 0.0f;
    float m_Room = 0.0f;
    float m_RoomHF = 0.0f;
    float m_DecayTime = 1.0f;
    float m_DecayHFRatio = 0.5f;
    float m_ReflectionsLevel = -10000.0f;
    float m_ReflectionsDelay = 0.0f;
    float m_ReverbLevel = 0.0f;
    float m_ReverbDelay = 0.04f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_HFReference = 5000.0f;
    float m_RoomLF = 0.0f;
    float m_LFReference = 250.0f;
    int32_t m_ReverbPreset = 27;
};

// Main thread, before type indices are assigned.
void RegisterClass_AudioReverbFilter();
} // namespace morix
