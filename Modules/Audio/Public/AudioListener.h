#pragma once
// AudioListener (class 81, module "Audio"): the ear of the scene. While active and enabled it is
// in the audio manager's listener list; each frame (or fixed step, by its velocity update mode)
// it hands the sound system's listener 0 its position, velocity, forward and up, and it keeps the
// world-to-local matrix and velocity that sources read from the active listener (the one linked
// last). The units of the filter components on its game object are moved, in component order,
// to the head of the manager's "FX_IgnoreVol" group, so that they process everything routed
// through it; disabling the listener leaves them there.
//
// Stored form: Behaviour's fields only.
//
// Threads: main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioManager.h"

namespace morix
{
class AudioListener : public AudioBehaviour, public AudioFrameMember
{
public:
    explicit AudioListener(MemoryLabel label);
    ~AudioListener() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void Reset() override;
    // The velocity mode resolved once (1 under a Rigidbody, else 2); the attribute update in the
    // matching pass.
    void Update() override;
    void FixedUpdate() override;
    void AudioUpdate() override { Update(); }
    void AudioFixedUpdate() override { FixedUpdate(); }
    void AfterSoundSystemStart() override { ApplyFilters(); }
    void AddToManager() override;
    void RemoveFromManager() override;

    // Position, velocity (from the last position and the frame's inverse delta time), the
    // normalised forward and up to listener 0; the game object's low-pass gets its own cutoff.
    void UpdateAttributes();
    // The game object's filter units, in component order, to the head of "FX_IgnoreVol".
    void ApplyFilters();
    void ReleaseFilterDSPs();

    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocal() const { return m_WorldToLocal; }
    AudioVelocityUpdateMode GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    void SetVelocityUpdateMode(AudioVelocityUpdateMode mode) { m_VelocityUpdateMode = mode; }

    // Extension properties by name ids; reads outside the entries answer 0.
    int32_t GetNumExtensionProperties() const { return static_cast<int32_t>(m_ExtensionProperties.size()); }
    int32_t GetNumExtensionPropertiesForThisExtension(int32_t extension) const;
    int32_t ReadExtensionName(int32_t index) const;
    int32_t ReadExtensionPropertyName(int32_t index) const;
    float ReadExtensionPropertyValue(int32_t index) const;
    bool ReadExtensionProperty(int32_t extension, int32_t property, float& value) const;
    void WriteExtensionProperty(int32_t extension, int32_t property, float value);
    // Every entry of the extension goes, from the last entry to the first, the last entry taking
    // the freed place.
    void ClearExtensionProperties(int32_t extension);

private:
    void ResolveVelocityUpdateMode();

    struct ExtensionProperty
    {
        int32_t extension;
        int32_t property;
        float value;
    };

    Vector3f m_LastPosition;
    Vector3f m_Velocity;
    AudioVelocityUpdateMode m_VelocityUpdateMode = kAudioVelocityUpdateAuto;
    Matrix4x4f m_WorldToLocal;
    dynamic_array<ExtensionProperty> m_ExtensionProperties;
};

// The active listener (the one linked last into the audio manager's list), or null.
AudioListener* GetActiveAudioListener();

// Class 81. Main thread, before type indices are assigned.
void RegisterClass_AudioListener();
} // namespace morix
