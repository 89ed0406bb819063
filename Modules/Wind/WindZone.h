#pragma once
// WindZone (class 182): a directional zone blows along its game object's forward axis, a
// spherical one (any mode other than 0; scripts use 1) outward from its position within its
// radius, with a main strength that pulses over time. Every enabled zone on an active game object
// sits in the wind list (WindList.h), appended when it becomes active and unlinked when it is
// disabled, deactivated or destroyed.
//
// GetState gives the zone's read-only record that the wind queries and the particles' external
// forces read: the world position, the third column of the local-to-world matrix (scale
// included, not normalised) and the fields.
//
// Stored form (no version): Behaviour's fields, then "m_Mode" (int), "m_Radius", "m_WindMain",
// "m_WindTurbulence", "m_WindPulseMagnitude", "m_WindPulseFrequency" (floats).
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Modules/Wind/WindList.h"

namespace morix
{
// One zone as the queries see it. A zone on no game object (never listed) reads as standing at
// the origin facing +z.
struct WindZoneState
{
    int32_t mode = 0;
    Vector3f position = Vector3f::zero;
    Vector3f forward = Vector3f::zAxis;
    float radius = 0.0f;
    float windMain = 0.0f;
    float windTurbulence = 0.0f;
    float pulseMagnitude = 0.0f;
    float pulseFrequency = 0.0f;
};

class WindZone final : public Behaviour
{
public:
    enum Mode : int32_t
    {
        kDirectional = 0,
        kSpherical = 1,
    };

    explicit WindZone(MemoryLabel label);
    ~WindZone() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    bool IsInWindList() const { return m_Node.IsLinked(); }
    WindZoneState GetState() const;

    int32_t m_Mode = kDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;

private:
    WindListNode m_Node;
};

void RegisterClass_WindZone();
} // namespace morix
