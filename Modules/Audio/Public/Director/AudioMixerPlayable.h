#pragma once
// AudioMixerPlayable: the audio playable that mixes its inputs. It owns one mixer unit, placed
// at the head of its channel group on every refresh of the group, and applies its own weight as
// the mix of that unit's connection to its first output. The mixing itself comes from the
// wiring: with more than one input each input plays into a group of its own under the mixer's
// and applies its input weight; a single input plays straight into the mixer's group.
//
// Threads: main thread only.

#include "Modules/Audio/Public/Director/AudioPlayable.h"

namespace FMOD
{
class DSP;
class DSPConnection;
} // namespace FMOD

namespace morix
{
class AudioMixerPlayable : public AudioPlayable
{
public:
    AudioMixerPlayable() = default;

    PlayableManagedClass GetScriptClass() const override { return PlayableManagedClass::AudioMixerPlayable; }
    bool IsOfClass(PlayableManagedClass managedClass) const override
    {
        return managedClass == PlayableManagedClass::AudioMixerPlayable || AudioPlayable::IsOfClass(managedClass);
    }
    // Gives the unit back, then the base hook.
    void OnDestroy() override;

    // Makes the unit when missing, takes it out of wherever it was and adds it at the group's head.
    void AttachToChannelGroup(FMOD::System* system) override;
    void UpdateDSPConnection(FMOD::System* system) override;
    void InvalidateDSPConnection(FMOD::System* system) override;
    // The unit leaves the network and stays alive for a later attach.
    void DetachFromChannelGroup(FMOD::System* system) override;
    // The mix of the unit's output connection; no check for a missing one (the failure is logged).
    void SetAttenuation(float attenuation) override;
    void ReleaseUnitBeforeClose() override;

    // Only while the audio manager has its sound system.
    void ReleaseDSP();

    FMOD::DSP* GetDSP() const { return m_DSP; }
    FMOD::DSPConnection* GetDSPConnection() const { return m_DSPConnection; }
    bool GetCreationFlag() const { return m_CreationFlag; }
    void SetCreationFlag(bool flag) { m_CreationFlag = flag; }

private:
    FMOD::DSP* m_DSP = nullptr;
    FMOD::DSPConnection* m_DSPConnection = nullptr;
    bool m_CreationFlag = false;
};
} // namespace morix
