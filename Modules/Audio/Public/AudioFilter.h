#pragma once
// AudioFilter (class 181, abstract, module "Audio"): the base of the built-in filter components.
// Each filter owns one sound-engine unit of a fixed built-in type and keeps the unit's
// parameters as its serialized fields. The filter never places its unit in a network: the
// game object's AudioSource or AudioListener does (GetOrCreateDSP). Enabling and disabling
// switch the unit's bypass; the unit is never taken out for it.
//
// Parameters are pushed at the awake, at activation and by every script setter (Update); the
// owner pushes the low-pass cutoff. Results of the engine's calls are not examined and nothing
// is logged: a unit that could not be made stays null and every later call skips it.
//
// Threads: main thread only (the engine's mixer thread runs the units).

#include <cstdint>

#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace FMOD
{
class DSP;
}

namespace morix
{
class Component;
class GameObject;

// The unit type of a filter that makes no unit.
inline constexpr int32_t kAudioFilterNoUnit = 0x10000;

// A clamp that leaves a NaN as it is.
float ClampFilterValue(float value, float minimum, float maximum);

class AudioFilter : public Behaviour, public AudioFilterUnitHolder
{
public:
    explicit AudioFilter(MemoryLabel label);
    ~AudioFilter() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Creates the unit when missing (bypassed while the component is disabled), pushes the
    // parameters, then turns the bypass off. Nothing while audio is disabled.
    void AddToManager() override;
    void RemoveFromManager() override;
    // Pushes the parameters to the unit; nothing without one.
    void Update() override = 0;

    // The unit, made when missing; an existing unit's parameters and bypass are left as they are.
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    void ReleaseDSP();
    int32_t GetDSPType() const { return m_DSPType; }
    // The sound system closes: the unit goes; the next activation or owner's request makes it again.
    void ReleaseUnitBeforeClose() override { ReleaseDSP(); }

protected:
    AudioFilter(MemoryLabel label, int32_t dspType);
    // One parameter on the unit when there is one.
    void SetDSPParameter(int32_t index, float value);

    int32_t m_DSPType;
    FMOD::DSP* m_DSP = nullptr;

private:
    void CreateDSPIfMissing();
};

// The unit of a filter component: a built-in filter's, or a behaviour's script filter unit (its
// OnAudioFilterRead), made when missing if asked. Null for any other component.
FMOD::DSP* GetFilterComponentDSP(Component& component, bool create);
// Releases the unit of every filter on the game object: the built-in filters' and the script
// filters' (a behaviour's OnAudioFilterRead unit). The next owner's request makes them again.
void ReleaseFilterDSPsOf(GameObject& gameObject);

// Main thread, before type indices are assigned.
void RegisterClass_AudioFilter();
} // namespace morix
