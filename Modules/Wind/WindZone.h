#pragma once
// WindZone (class 182): a directional zone blows along its game object's forward axis, a
// spherical one (any mode other than 0; scripts use 1) outward from its position within its
// radius, with a main strength that pulses over time. Every enabled zone on an active game object
// sits in the wind list (WindManager.h), appended when it becomes active and unlinked when it is
// disabled, deactivated or destroyed.
//
// Stored form (no version): Behaviour's fields, then "m_Mode" (int), "m_Radius", "m_WindMain",
// "m_WindTurbulence", "m_WindPulseMagnitude", "m_WindPulseFrequency" (floats).
//
// Main thread.

#include <cstdint>

#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"

namespace morix
{
class WindZone;

// A link of the wind list; the head's owner is null.
struct WindListNode
{
    WindListNode* previous = nullptr;
    WindListNode* next = nullptr;
    WindZone* owner = nullptr;

    bool IsLinked() const { return next != nullptr; }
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
