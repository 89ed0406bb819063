/*
 * Holds the reverb's settings and sends them to the sound engine's unit. Loading, Reset and the
 * setters only change the fields; Update is the one step here that sends them, after the preset's
 * row has been copied over them. A setter's value for a field the row covers therefore lasts only
 * while the preset has no row.
 */
#include "Modules/Audio/Public/AudioReverbFilter.h"

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Audio/Public/ReverbPresetTable.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioReverbFilter);

AudioReverbFilter::AudioReverbFilter(MemoryLabel label) : AudioFilter(label, FMOD_DSP_TYPE_SFXREVERB) {}

AudioReverbFilter::~AudioReverbFilter() = default;

// The stored order here and the parameter order in Update are separate: m_ReflectionsDelay is
// stored near the end but sent as parameter 6. A new field needs its place in each.
template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    AudioFilter::Transfer(transfer);
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset", kMetaFlagNotAnimatable);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioReverbFilter);

// The numbers repeat the member initialisers in the header, so a changed default has to be changed
// in both. The user preset has no row, so the next Update leaves these values alone.
void AudioReverbFilter::Reset()
{
    AudioFilter::Reset();
    m_DryLevel = 0.0f;
    m_Room = 0.0f;
    m_RoomHF = 0.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReflectionsDelay = 0.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = 100.0f;
    m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    m_ReverbPreset = ReverbPresetTable::kUserPreset;
}

// Limits fields one by one and sends nothing itself. A decay time of 0 becomes 0.1, for example,
// and reaches the unit at the next Update.
void AudioReverbFilter::CheckConsistency()
{
    AudioFilter::CheckConsistency();
    m_DryLevel = ClampFilterValue(m_DryLevel, -10000.0f, 0.0f);
    m_Room = ClampFilterValue(m_Room, -10000.0f, 0.0f);
    m_RoomHF = ClampFilterValue(m_RoomHF, -10000.0f, 0.0f);
    m_DecayTime = ClampFilterValue(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = ClampFilterValue(m_DecayHFRatio, 0.1f, 2.0f);
    m_ReflectionsLevel = ClampFilterValue(m_ReflectionsLevel, -10000.0f, 1000.0f);
    m_ReverbLevel = ClampFilterValue(m_ReverbLevel, -10000.0f, 2000.0f);
    m_ReverbDelay = ClampFilterValue(m_ReverbDelay, 0.0f, 0.1f);
    m_Diffusion = ClampFilterValue(m_Diffusion, 0.0f, 100.0f);
    m_Density = ClampFilterValue(m_Density, 0.0f, 100.0f);
    m_HFReference = ClampFilterValue(m_HFReference, 20.0f, 20000.0f);
    m_RoomLF = ClampFilterValue(m_RoomLF, -10000.0f, 0.0f);
    m_LFReference = ClampFilterValue(m_LFReference, 20.0f, 10000.0f);
}

void AudioReverbFilter::ApplyPreset()
{
    // Presets below 0 select no row, as 27 and above do.
    const ReverbProperties* row = ReverbPresetTable::GetRow(m_ReverbPreset);
    if (row == nullptr)
        return;
    // The level fields are floats here, so the row's levels are converted; the times, ratios and
    // references below are copied as they are.
    m_Room = static_cast<float>(row->room);
    m_RoomHF = static_cast<float>(row->roomHF);
    m_RoomLF = static_cast<float>(row->roomLF);
    m_ReflectionsLevel = static_cast<float>(row->reflections);
    m_ReverbLevel = static_cast<float>(row->reverb);
    m_DecayTime = row->decayTime;
    m_DecayHFRatio = row->decayHFRatio;
    m_ReverbDelay = row->reverbDelay;
    m_HFReference = row->hfReference;
    m_LFReference = row->lfReference;
    m_Diffusion = row->diffusion;
    m_Density = row->density;
}

void AudioReverbFilter::Update()
{
    // Runs before the test for a unit, so the getters answer the preset's values even while no
    // unit exists.
    ApplyPreset();
    if (m_DSP == nullptr)
        return;
    // The position in this array is the parameter number: m_DecayTime is 3, m_RoomLF 12 and
    // m_LFReference 13. Moving an entry sends its value to another parameter.
    const float values[] = {m_DryLevel,   m_Room,        m_RoomHF,    m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay,
                            m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density,   m_HFReference,  m_RoomLF,           m_LFReference};
    for (int32_t p = 0; p < static_cast<int32_t>(sizeof(values) / sizeof(values[0])); ++p)
        SetDSPParameter(p, values[p]);
}

// The preset is stored without a range check, so 100 reads back as 100 and acts as a user preset.
// Going from 5 to 27 leaves row 5's values in the fields as the starting point for edits.
void AudioReverbFilter::SetReverbPreset(int32_t preset)
{
    m_ReverbPreset = preset;
    ApplyPreset();
    Update();
}

void RegisterClass_AudioReverbFilter()
{
    RegisterClass<AudioReverbFilter>({.className = "AudioReverbFilter", .module = "Audio", .classID = 164, .base = &AudioFilter::s_TypeRecord});
}
} // namespace morix
