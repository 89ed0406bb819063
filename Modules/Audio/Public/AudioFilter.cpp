/*
 * Creates the sound-engine unit behind a filter component on demand, either at activation or when
 * an owner asks for it, and releases it again. CreateDSPIfMissing makes the unit and enters the
 * filter in the manager's holder list, and ReleaseDSP undoes both, so m_DSP and the list entry
 * change together. Two free functions give owners one way to reach and release the units of
 * built-in filters and script filters alike.
 */
#include "Modules/Audio/Public/AudioFilter.h"

#include "PlatformLayers/SoundEngine/SoundEngine.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(AudioFilter);

float ClampFilterValue(float value, float minimum, float maximum)
{
    if (value < minimum)
        return minimum;
    if (value > maximum)
        return maximum;
    // A NaN fails both comparisons and arrives here unchanged; 5 in the range 10 to 22000 has
    // already returned 10.
    return value;
}

AudioFilter::AudioFilter(MemoryLabel label) : AudioFilter(label, kAudioFilterNoUnit) {}

AudioFilter::AudioFilter(MemoryLabel label, int32_t dspType) : Behaviour(label), m_DSPType(dspType) {}

AudioFilter::~AudioFilter() = default;

template<class TransferFunction>
void AudioFilter::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioFilter);

void AudioFilter::CleanupBeforeDestroy()
{
    // The destructor does not release m_DSP, so the unit has to go here.
    ReleaseDSP();
    Behaviour::CleanupBeforeDestroy();
}

void AudioFilter::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    // Usually a filter has no unit yet at its first awake; SetDSPParameter then drops the values,
    // and AddToManager pushes them again once the unit exists.
    Update();
}

void AudioFilter::CreateDSPIfMissing()
{
    if (m_DSP != nullptr || m_DSPType == kAudioFilterNoUnit)
        return;
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    if (system == nullptr)
        return;
    system->createDSPByType(static_cast<FMOD_DSP_TYPE>(m_DSPType), &m_DSP);
    if (m_DSP == nullptr)
        return;
    // An owner can request the unit while the component is disabled, so it must start bypassed or
    // a disabled filter would be heard.
    m_DSP->setBypass(!GetEnabled());
    GetAudioManager().AddFilterUnitHolder(*this);
}

void AudioFilter::AddToManager()
{
    if (GetAudioManager().GetSettings().disableAudio)
        return;
    CreateDSPIfMissing();
    // Parameters go in before the bypass is lifted, so the unit does not start filtering with the
    // engine's default values.
    Update();
    if (m_DSP != nullptr)
        m_DSP->setBypass(false);
}

void AudioFilter::RemoveFromManager()
{
    if (m_DSP != nullptr)
        m_DSP->setBypass(true);
}

FMOD::DSP* AudioFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr && !GetAudioManager().GetSettings().disableAudio)
        CreateDSPIfMissing();
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    m_DSP->release();
    m_DSP = nullptr;
    m_UnitNode.Unlink();
}

FMOD::DSP* GetFilterComponentDSP(Component& component, bool create)
{
    if (component.IsDerivedFrom(AudioFilter::GetStaticTypeRecord()))
    {
        AudioFilter& filter = static_cast<AudioFilter&>(component);
        return create ? filter.GetOrCreateDSP() : filter.GetDSP();
    }
    if (component.IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        return static_cast<FMOD::DSP*>(create ? behaviour.GetOrCreateAudioFilterDSP() : behaviour.GetAudioFilterDSP());
    }
    return nullptr;
}

void ReleaseFilterDSPsOf(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        if (component->IsDerivedFrom(AudioFilter::GetStaticTypeRecord()))
            static_cast<AudioFilter*>(component)->ReleaseDSP();
        else if (component->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
        {
            // A script filter's unit belongs to the AudioCustomFilter kept in its user data, so
            // the release goes through that object, not straight to the unit. The getter without
            // create is used so that no unit is made just to be released.
            void* userData = nullptr;
            if (FMOD::DSP* dsp = static_cast<FMOD::DSP*>(static_cast<MonoBehaviour*>(component)->GetAudioFilterDSP());
                dsp != nullptr && dsp->getUserData(&userData) == FMOD_OK && userData != nullptr)
                static_cast<AudioCustomFilter*>(userData)->ReleaseDSP();
        }
    }
}

void AudioFilter::SetDSPParameter(int32_t index, float value)
{
    if (m_DSP != nullptr)
        m_DSP->setParameter(index, value);
}

void RegisterClass_AudioFilter()
{
    RegisterClass<AudioFilter>({.className = "AudioFilter", .module = "Audio", .classID = 181, .base = &Behaviour::s_TypeRecord,
                                .flags = kClassAbstract});
}
} // namespace morix
